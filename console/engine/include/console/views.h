#pragma once
// The windows as the engine reaches them: the main frame, its views and the document behind
// them. Console's windows implement these; tests put recording stand-ins in their place. The
// engine finds the frame through the application (SetMainFrame), as it would through its main
// window, and everything else from there.
#include <string>

#include "win/types.h"

class CCallInfoRecord;
class CTAPILine;
struct CALLENTRY;

// A window that takes the engine's messages (console/messages.h).
class IConsoleWindow {
 public:
  virtual ~IConsoleWindow() = default;
  // FALSE while the object has no window of its own yet.
  virtual BOOL HasWindow() const = 0;
  // Queued for the window's thread.
  virtual BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Handled before the call returns.
  virtual LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The document's side the engine needs: its TAPI session and what the call handling asks of it.
// The defaults stand for a document without the list or database asked about.
class IConsoleDocument {
 public:
  virtual ~IConsoleDocument() = default;
  virtual CTAPILine* GetTapiLine() = 0;
  // Writes the call-log row of a call whose entry is being freed.
  virtual void InsertCallLog(const CALLENTRY&) {}
  // The caller-number pattern lists.
  virtual BOOL IsBlockedNumber(const std::string&) { return FALSE; }
  virtual BOOL IsUrgentNumber(const std::string&) { return FALSE; }
  // A station's instant message: TRUE when the document took it; otherwise it goes straight to
  // the Send Message dialog.
  virtual BOOL OnInstantMessageReceived(const std::string&) { return FALSE; }
  // The caller-information records of calls (console/call_info.h), kept by the document: the
  // phone-book contact of a caller with its name, null when none was found; a record carrying a
  // name only; the end of a call's record (saved when changed); a new party holding the call.
  virtual CCallInfoRecord* SearchContactRecord(const std::string& /*number*/, DWORD /*origin*/,
                                               std::string* /*name*/) {
    return nullptr;
  }
  virtual CCallInfoRecord* AddCallInfoRecord(const std::string& /*name*/) { return nullptr; }
  virtual void ReleaseCallInfo(CCallInfoRecord*) {}
  virtual void UpdateTransferChain(CCallInfoRecord*, const std::string& /*number*/,
                                   const std::string& /*name*/) {}
  // What the operator last did with this caller: the action kind (0 none, 1 hold, 2 transfer,
  // 3 other, 4 and 5 park) and its target.
  virtual int GetDiversionAction(const std::string& /*number*/, std::string* /*target*/) {
    return 0;
  }
  // Records what the operator just did with a caller (kind as above; trunk as decimal text,
  // empty without one).
  virtual void AddDiversion(const std::string& /*number*/, BYTE /*kind*/,
                            const std::string& /*trunk*/, const std::string& /*target*/) {}
  // The exchange gave the operator's line a new number.
  virtual void OnOperatorNumberChanged() {}
};

// The views of the main frame, by their classes.
enum class ConsoleView { Incoming, Active, Held, BLF, Groups, Queue, Find, Buttons, InfoBoard };

class IConsoleView : public IConsoleWindow {
 public:
  virtual ConsoleView Kind() const = 0;
  // Null when the view belongs to no document.
  virtual IConsoleDocument* GetDocument() = 0;
  // The call lists (incoming, active, held): insert or update the row of a call, or remove it.
  virtual void SetListItem(int /*callIndex*/, BOOL /*select*/) {}
  virtual void DeleteItem(int /*callIndex*/) {}
};

class IConsoleFrame : public IConsoleWindow {
 public:
  // Null while no view is active.
  virtual IConsoleView* GetActiveView() = 0;
  // The first of the frame's views of that kind; null when there is none.
  virtual IConsoleView* FindView(ConsoleView kind) = 0;
};

// The incoming view as the engine drives it (CCastrelDoc::GetIncomingView).
class IIncomingView {
 public:
  virtual ~IIncomingView() = default;
  // Adds the row of the call or refreshes it.
  virtual void SetListItem(int nIndex) = 0;
  // Removes the call's row; a call without a row is ignored.
  virtual void DeleteItem(int nIndex) = 0;
  // With bFirstRow and rows present, row 0's call; otherwise the selected row's call, or a
  // negative value when none is selected.
  virtual int GetSelectedCallIndex(BOOL bFirstRow) = 0;
};

// The console's colours as the document keeps them, in the order it reads them.
enum class ConsoleColour {
  TitleBk,
  TitleText,
  TitleFs,
  DNDBk,
  ForwardAllBk,
  OfferingBk,
  OnHoldBk,
  BusyBk,
  BusyExtBk,
  ExtInBk,
  ExtOutBk
};

// What the call views ask of the document beyond its call table (GetTapiLine()->m_Calls).
class ICallViewDocument {
 public:
  virtual ~ICallViewDocument() = default;
  virtual BOOL IsUrgentCall(int nIndex) = 0;
  // 1 internal incoming, 2 external incoming, 3 outgoing internal, 4 outgoing on a trunk; 0 free.
  virtual DWORD GetCallOrigin(int nIndex) = 0;
  // Calls in state OFFERING on the operator's line.
  virtual int GetOfferingCallCount() = 0;
  // Registers this console with the PBX link; called once from the incoming view's first update.
  virtual void RegisterWithLink() = 0;
  // CTAPILine::ClearGarbageCall: TRUE keeps a call the exchange still lists for the view (its
  // id); FALSE after the call was released.
  virtual BOOL ClearGarbageCall(int nIndex, UINT viewId) = 0;
  // 0x00BBGGRR.
  virtual DWORD GetColour(ConsoleColour colour) = 0;
};

// The application's main frame, null while there is none. Set and read on the GUI thread.
void SetMainFrame(IConsoleFrame* frame);
IConsoleFrame* GetMainFrame();
