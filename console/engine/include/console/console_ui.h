#pragma once
// What the engine shows goes through this: Console's windows implement it with widgets, tests
// answer it themselves. The engine never includes a widget.
#include <functional>
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "win/dialog_codes.h"
#include "win/types.h"

class CBLFGroups;
class CCastrelDoc;
class CTAPILine;
struct OPTIONCHANGES;

// The phone-book table a contact is saved into: a new one by name, or one of those listed.
struct SAVECONTACTCHOICE {
  BOOL bNew = FALSE;
  std::string strNewName;
  std::string strSelected;
};

// What the operator asked of the call-back or message-waiting list, for the engine to send.
enum class NumberListAction { None, Dial, Clear };
struct NUMBERLISTCHOICE {
  NumberListAction action = NumberListAction::None;
  std::string number;  // Clear with an empty number: every number of the list

  bool operator==(const NUMBERLISTCHOICE&) const = default;
};

class IConsoleUi {
 public:
  virtual ~IConsoleUi() = default;

  // A message box over the main window, captioned with the application title; type takes the
  // MB_ styles. The button chosen (IDOK, IDYES, ...), 0 when nothing could be shown.
  virtual int MessageBox(UINT textId, UINT type) = 0;
  virtual int MessageBox(const std::string& text, UINT type) = 0;
  // A modal dialog by its template id (IDD_...): what it ended with, -1 when there is no such
  // dialog or it could not be made.
  virtual INT_PTR ShowDialog(UINT dialogId) = 0;
  // The operator's extension chooser over the lines of tapi; after IDOK, *chosenLine is the
  // line index picked. bringToFront raises it above other programs.
  virtual INT_PTR SelectExtension(const CTAPILine& tapi, BOOL bringToFront, int* chosenLine) = 0;
  // The dialogs below answer -1, as for a dialog there is not, until a user interface has them.
  // New BLF Group over the document's groups: after IDOK the name has been handed over with
  // CBLFGroups::SetNewGroupName.
  virtual INT_PTR NewGroup(CBLFGroups&) { return ShowDialog(IDD_GROUP_NEW); }
  // The Save Contact table chooser over the phone-book tables; *choice is filled after IDOK.
  virtual INT_PTR SaveContact(const std::vector<std::string>&, SAVECONTACTCHOICE*) { return -1; }
  // The station passcode prompt: after IDOK the passcode has been stored as Option "Stn
  // Password" (or the failure was shown), to be read again with ReadStationPassword.
  virtual INT_PTR StationPassword() { return -1; }
  // The warning with the text of textId and its "do not show again" box, which clears System
  // "Cofra Feature".
  virtual INT_PTR Warning(UINT) { return -1; }
  // The File menu's Log In: IDOK once the operator confirmed; nothing is sent to the exchange.
  virtual INT_PTR LogIn() { return -1; }
  // Call Back Set On and Messages Waiting over the station's numbers: both end with IDCANCEL,
  // having set *choice. Dial is asked for only while canMakeCall() allows a call.
  virtual INT_PTR CallBackList(const std::vector<std::string>&, NUMBERLISTCHOICE*) { return -1; }
  virtual INT_PTR MessageWaiting(const std::vector<std::string>&, const std::function<BOOL()>&,
                                 NUMBERLISTCHOICE*) {
    return -1;
  }
  // The number calls go to while the operator is unavailable; *number is set after IDOK.
  virtual INT_PTR ForwardNumber(std::string*) { return -1; }
  // The ring plan to switch to; after IDOK *plan is the character code of '0' (clear) to '6'.
  virtual INT_PTR RingPlan(DWORD*) { return -1; }
  // The option dialog over the document's settings, behind the option password while Option
  // "Option Limit" is set. After IDOK every page has saved its values and *changes says which
  // pages changed; anything else changed nothing.
  virtual INT_PTR Options(CCastrelDoc&, OPTIONCHANGES*) { return -1; }
  // Send Message, modeless: made when it is not open, shown and brought to the top. FALSE when
  // it could not be shown.
  virtual BOOL ShowSendMessage() { return FALSE; }
  // A message received from a station, added to the open Send Message dialog's history; FALSE
  // when the dialog is not open.
  virtual BOOL AddReceivedMessage(const std::string&) { return FALSE; }
  // The system's alert sound for the MB_ icon type (0xFFFFFFFF: the simple beep).
  virtual void MessageBeep(UINT) {}
  // The text of the status bar's message pane.
  virtual void SetStatusText(const std::string&) {}
  // The string-table text of the id; empty when there is none.
  virtual std::string LoadString(UINT id) = 0;

  // The reply wait (CTAPILine::WaitForLineReply) keeps the windows alive through these, on the
  // GUI thread. One turn of the window system: the events that came (input, paints, timers, and
  // the session's own through the loop's watch of its descriptor), or a wait of up to timeoutMs
  // for the first. FALSE when there are no windows to keep alive: the wait then waits on TAPI
  // alone.
  virtual BOOL ProcessWindowEvents(DWORD /*timeoutMs*/) { return FALSE; }
  // Around the outermost reply wait: the wait cursor, and the operator's input answered with a
  // beep, as nothing may be sent while the engine waits.
  virtual void BeginReplyWait() {}
  virtual void EndReplyWait() {}

  // The start-up progress window. Called from the start-up thread, which must never wait for the
  // GUI: each call is handed to the GUI thread and returns at once.
  virtual void ShowInitMessage() = 0;
  virtual void SetInitMessageText(UINT textId) = 0;
  virtual void CloseInitMessage() = 0;
};
