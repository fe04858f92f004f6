// The document's menu commands, the Call menu's enabling rules and the status bar's panes.
#include <algorithm>
#include <vector>

#include "console/call_control.h"
#include "console/castrel_doc.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"
#include "win/registry.h"

namespace {

// Ties a menu command to its request: scope and kind are passed on unchanged, and failureText is
// shown if the request fails.
struct DeallocateCommand {
  UINT id;
  int scope;  // 0 every open line, 1 the operator's
  char kind;  // '0' all calls, '1' disconnected ones
  UINT failureText;
};

constexpr DeallocateCommand kDeallocateCommands[] = {
    {ID_CALL_DEALLOC_ALL, 0, '0', IDS_DEALLOCATE_ALL_FAILED},
    {ID_CALL_DEALLOC_DISCONNECTED, 0, '1', IDS_DEALLOCATE_DISCONNECTED_FAILED},
    {ID_CALL_DEALLOC_ALL_OP, 1, '0', IDS_DEALLOCATE_OPERATOR_FAILED},
    {ID_CALL_DEALLOC_DISCONNECTED_OP, 1, '1', IDS_DEALLOCATE_OPERATOR_DISCONNECTED_FAILED},
};

// An invalid index gives an empty text, so titles and questions can be built without checking the
// line first.
std::string LineAddress(const CTAPILine& tapi, int line) {
  return tapi.IsValidLine(line) ? tapi.m_pLines[static_cast<std::size_t>(line)].strAddress
                                : std::string();
}

}  // namespace

// The return value says whether the id belongs to the Call menu; whether the command may be used
// goes to *enabled. For a foreign id *enabled is not touched.
BOOL CallCommandEnabled(CTAPILine& t, UINT id, BOOL* enabled) {
  // A connected call while ConfCallFlag is -1. Commands that use this go off as soon as the flag
  // has another value, whereas the conference command accepts either condition.
  const bool connectedAlone = t.HasConnectedCall() && t.ConfCallFlag == -1;
  const auto hasRow = [&t](ConsoleView kind) { return t.SelectedCall(kind, FALSE) >= 0; };
  bool on = false;
  switch (id) {
    case ID_CALL_DIAL:
    case ID_CALL_LEAVE_VOICE_MESSAGE: on = t.CanMakeCall(-1); break;
    case ID_CALL_MY_VOICE_MAIL: {
      const int line = t.GetOperatorLineIndex();
      const BYTE type =
          t.IsValidLine(line) ? t.m_pLines[static_cast<std::size_t>(line)].devType : 0;
      // The operator line's device type decides which ability is needed: type 2 must be able to
      // make a call, type 1 to page. Any other type, including the 0 used for an invalid line,
      // leaves the command off.
      on = (type == 2 && t.CanMakeCall(-1)) || (type == 1 && t.CanPage());
      break;
    }
    case ID_CALL_ANSWER:
    case ID_CALL_REDIRECT: on = hasRow(ConsoleView::Incoming); break;
    case ID_CALL_DROP: on = hasRow(ConsoleView::Active) || hasRow(ConsoleView::Held); break;
    case ID_CALL_HOLD: on = t.CanHold(); break;
    case ID_CALL_UNHOLD: on = hasRow(ConsoleView::Held); break;
    case ID_CALL_TRANSFER_TOGGLE: on = connectedAlone || t.CanToggle(); break;
    case ID_CALL_STATION_PARK: on = t.CanPark(); break;
    case ID_CALL_VM_TRANSFER:
    case ID_CALL_RECORD_WITH_VM: on = connectedAlone; break;
    case ID_CALL_CALLBACK: on = t.CanCallback(); break;
    case ID_CALL_CAMP_ON:
    case ID_CALL_OHVA: on = t.CanCampOn(); break;
    case ID_CALL_LEAVE_MESSAGE: on = t.CanLeaveMessage(); break;
    case ID_CALL_PAGE: on = t.CanPage(); break;
    case ID_CALL_CONFERENCE: on = t.HasConnectedCall() || t.ConfCallFlag != -1; break;
    // Needs m_bHeldPark besides one of the two park conditions; without it the command stays off
    // even when the call could be parked.
    case ID_CALL_ORBIT_PARK: on = t.m_bHeldPark && (t.CanPark() || t.CanOrbitPark(-1)); break;
    case ID_CALL_COMPLETE_TRANSFER: on = t.CanCompleteTransfer(); break;
    case ID_CALL_REDIAL: on = t.CanRedial(); break;
    case ID_CALL_REPEAT_LAST_ACTION: on = t.IsRecalledCall(); break;
    default: return FALSE;
  }
  *enabled = on ? TRUE : FALSE;
  return TRUE;
}

// The state is cleared first, so a field that a command does not set reads as off. Ids not handled
// here fall through to the Call menu's rules, whose FALSE means that the id is unknown to both.
BOOL CCastrelDoc::OnUpdateCommand(UINT id, COMMANDSTATE* state) {
  *state = {};
  switch (id) {
    case ID_FILE_LOGIN: state->bEnabled = CanLogIn(); return TRUE;
    case ID_FILE_LOGOUT: state->bEnabled = CanLogOut(); return TRUE;
    case ID_TOOLS_ENABLE_MESSAGE:
      TraceLog("[CCastrelDoc::OnUpdateMessageEnable]");
      state->bChecked = m_bMessageEnabled ? TRUE : FALSE;
      return TRUE;
    default: return CallCommandEnabled(m_tapi, id, &state->bEnabled);
  }
}

// TRUE means that the id was taken, not that the action succeeded; the handlers report their own
// failures. Some ids that have an enabling rule, such as ID_CALL_HOLD, are not carried out here
// and return FALSE.
BOOL CCastrelDoc::OnCommand(UINT id) {
  switch (id) {
    case ID_OPTIONS: OnOptions(); return TRUE;
    case ID_TOOLS_SEND_MESSAGE: OnSendMessage(); return TRUE;
    case ID_FILE_LOGIN: OnLogIn(); return TRUE;
    case ID_FILE_LOGOUT: OnLogOut(); return TRUE;
    case ID_TOOLS_ENABLE_MESSAGE: OnMessageEnable(); return TRUE;
    case ID_PHONE_LINES: OnPhoneLines(); return TRUE;
    case ID_GROUP_NEW: m_BLFGroups.OnNewGroup(); return TRUE;
    case ID_CALL_DEALLOC_ALL:
    case ID_CALL_DEALLOC_DISCONNECTED:
    case ID_CALL_DEALLOC_ALL_OP:
    case ID_CALL_DEALLOC_DISCONNECTED_OP: OnDeallocateCalls(id); return TRUE;
    case ID_CALL_MY_VOICE_MAIL: OnMyVoiceMail(); return TRUE;
    case ID_CALL_LEAVE_VOICE_MESSAGE: OnLeaveVoiceMessage(); return TRUE;
    default: return FALSE;
  }
}

// With messages off, the console logs in to them first, and a refused log-in ends the command
// before the dialog opens. This switches messages on for the running console only; unlike
// OnMessageEnable, it does not write the option.
void CCastrelDoc::OnSendMessage() {
  if (!m_bMessageEnabled) {
    if (m_tapi.ReqDevSpecificIMLogin('0') != 0) return;
    m_bMessageEnabled = 1;
  }
  if (!m_ui.ShowSendMessage())
    TraceLog("[CCastrelDoc::OnSendMessage] the Send Message dialog could not be shown");
}

void CCastrelDoc::OnMessageEnable() {
  // Holds the state before the switch, so the later choices read the other way round: true sends
  // '1', stores 0 and logs the off-mode text.
  const bool enabled = m_bMessageEnabled != 0;
  // '1' logs the console out of the messages, '0' in.
  if (m_tapi.ReqDevSpecificIMLogin(enabled ? '1' : '0') != 0) return;
  // Changed only after the request returned 0, so a refused request leaves flag and option alone.
  // If writing the option fails, the new state still holds while the console runs.
  m_bMessageEnabled = enabled ? 0 : 1;
  if (WriteOptionDword(OPT_IM_AUTO_LOGIN, m_bMessageEnabled) != 0)
    TraceLog("[CCastrelDoc::OnMessageEnable] failed to write IMAutoLogin");
  TraceLog(enabled ? "IM Auto Login Value is written as off-mode"
                   : "IM Auto Login Value is written as on-mode");
}

// While messages are off the text is dropped, yet the result is still TRUE. Otherwise it is
// recorded first and then passed to the info board, if that view exists.
BOOL CCastrelDoc::OnInstantMessageReceived(const std::string& text) {
  if (!m_bMessageEnabled) return TRUE;
  m_ui.AddReceivedMessage(text);
  if (IDocCommandView* board = CommandView(ConsoleView::InfoBoard)) board->OnMessageReceived(text);
  return TRUE;
}

LRESULT CCastrelDoc::SendInstantMessage(WORD station, const std::string& text) {
  return m_tapi.ReqDevSpecificIMSend(station, text);
}

// A name is added in brackets directly after the formatted address, for example "[Front Desk]"; an
// empty name adds nothing.
std::string CCastrelDoc::OperatorTitle(const std::string& name) {
  std::string title = FormatText(m_ui.LoadString(IDS_TITLE_FORMAT),
                                 {LineAddress(m_tapi, m_tapi.GetOperatorLineIndex())});
  if (!name.empty()) title += "[" + name + "]";
  return title;
}

// Nothing changes until the user has picked a different valid line, confirmed it, and
// ChangeOperatorLine has returned 0. The steps after that move the rest of the console over to the
// new line.
void CCastrelDoc::OnPhoneLines() {
  const int current = m_tapi.GetOperatorLineIndex();
  int chosen = -1;
  if (m_ui.SelectExtension(m_tapi, FALSE, &chosen) != IDOK || chosen == current ||
      !IsValidLineIndex(chosen))
    return;
  const std::string question =
      FormatText(m_ui.LoadString(IDS_CHANGE_OPERATOR_CONFIRM),
                 {LineAddress(m_tapi, current), LineAddress(m_tapi, chosen)});
  if (m_ui.MessageBox(question, MB_YESNO) != IDYES) return;
  if (m_tapi.ChangeOperatorLine(chosen) != 0) return;
  m_tapi.RegisterApp('1');
  // Empties the three call views so that no row of the former line stays on show.
  for (ConsoleView kind : {ConsoleView::Active, ConsoleView::Incoming, ConsoleView::Held})
    if (IDocCommandView* view = CommandView(kind)) view->DeleteAllItems();
  // The new line's station needs the programming service's log-in again.
  m_tapi.m_bLoggedIn = 0;
  // GetOperatorLineIndex is asked again because the operator line has changed by now. The name
  // must be fetched before the titles are built from it.
  m_strOperatorName =
      TrimBlanks(m_tapi.ReqDevSpecificStationInfo(m_tapi.GetOperatorLineIndex(), ""));
  const std::string title = OperatorTitle(m_strOperatorName);
  SetDocumentTitle(title);
  SetFrameTitle(title);
}

// Builds both titles from the line's present address. The stored name is used for the frame, so no
// request to the provider is needed.
void CCastrelDoc::OnOperatorNumberChanged() {
  SetDocumentTitle(OperatorTitle(""));
  SetFrameTitle(OperatorTitle(m_strOperatorName));
}

// The first row with this id decides. An id without a row sends nothing and shows nothing.
void CCastrelDoc::OnDeallocateCalls(UINT id) {
  for (const DeallocateCommand& command : kDeallocateCommands) {
    if (command.id != id) continue;
    if (m_tapi.ReqDevSpecificDeallocateCalls(command.scope, command.kind, -1) != 0)
      MessageBoxFromIds(m_ui, GetMainFrame(), command.failureText, MB_ICONHAND);
    return;
  }
}

void CCastrelDoc::OnMyVoiceMail() { m_tapi.ReqDevSpecificPlayVM(); }

void CCastrelDoc::OnLeaveVoiceMessage() {
  auto* buttons = dynamic_cast<IButtonsView*>(GetButtonsView());
  std::string number;
  if (buttons) buttons->GetDestination(&number);
  number = TrimBlanks(number);
  // This also covers a missing buttons view: the number then stays empty, so buttons cannot be
  // null after this check.
  if (number.empty()) {
    m_ui.MessageBeep(static_cast<UINT>(-1));
    return;
  }
  m_tapi.ReqDevSpecificLeaveVM(number);
  buttons->SetDestination("");
}

void CCastrelDoc::OnDblClkStatusPane(UINT paneId) {
  switch (paneId) {
    case ID_INDICATOR_DND: OnDblClkDND(); break;
    case ID_INDICATOR_CBK: OnDblClkCBK(); break;
    case ID_INDICATOR_MSG: OnDblClkMSG(); break;
    case ID_INDICATOR_AVAIL: OnDblClkAVAIL(); break;
    case ID_INDICATOR_CRL: OnDblClkCRL(); break;
    default: break;
  }
}

// Serves both number lists, which offer the same actions; messageWaiting only decides which kind
// of entry Clear removes at the provider.
void CCastrelDoc::RunNumberListChoice(const NUMBERLISTCHOICE& choice, bool messageWaiting) {
  switch (choice.action) {
    case NumberListAction::Dial: m_tapi.MakeCall(-1, choice.number, TRUE); break;
    case NumberListAction::Clear:
      if (messageWaiting)
        m_tapi.ReqDevSpecificClearMessageWaiting(choice.number);
      else
        m_tapi.ReqDevSpecificClearCallback(choice.number);
      break;
    case NumberListAction::None: break;
  }
}

void CCastrelDoc::OnDblClkMSG() {
  // The count is kept apart from the numbers, so it is capped before it serves as the end of a
  // range.
  const DWORD count = std::min<DWORD>(m_tapi.m_nMsgWaitingCount, KTR_MSG_WAITING);
  if (count == 0) return;
  // A copy, so the list on show stays the same if m_strMsgWaiting changes while the dialog is
  // open.
  const std::vector<std::string> numbers(m_tapi.m_strMsgWaiting.begin(),
                                         m_tapi.m_strMsgWaiting.begin() + count);
  NUMBERLISTCHOICE choice;
  // The dialog gets a function and not a fixed answer, so it can ask again whether a call is
  // possible as the line's state changes.
  m_ui.MessageWaiting(
      numbers, [this] { return m_tapi.CanMakeCall(-1); }, &choice);
  RunNumberListChoice(choice, true);
}

void CCastrelDoc::OnDblClkCBK() {
  const DWORD count = std::min<DWORD>(m_tapi.m_nCallbackCount, KTR_CALLBACKS);
  if (count > 0) {
    // Copied for the same reason as the message-waiting numbers. With an empty list no dialog
    // opens and only the trace line is written.
    const std::vector<std::string> numbers(m_tapi.m_strCallback.begin(),
                                           m_tapi.m_strCallback.begin() + count);
    NUMBERLISTCHOICE choice;
    m_ui.CallBackList(numbers, &choice);
    RunNumberListChoice(choice, false);
  }
  TraceLog("[CCastrelDoc] OnDblClkCBK called");
}

void CCastrelDoc::OnDblClkDND() { m_tapi.Forward(0, -1); }

// Switches availability, which needs a forward number. The first use asks for one and keeps it in
// the registry and in m_strForwardTel, so later double-clicks switch at once. Cancelling the
// dialog changes nothing.
void CCastrelDoc::OnDblClkAVAIL() {
  if (m_tapi.m_strForwardTel.empty()) {
    std::string number;
    if (m_ui.ForwardNumber(&number) != IDOK) return;
    number = TrimBlanks(number);
    HKEY key = nullptr;
    LONG result = RegOpenKeyEx(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, 0, KEY_ALL_ACCESS, &key);
    if (result == ERROR_SUCCESS) {
      // The size of a REG_SZ value includes the closing null: the number "123" is written as 4
      // bytes.
      result = RegSetValueEx(key, OPT_FORWARD_TEL, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(number.c_str()),
                             static_cast<DWORD>(number.size() + 1));
      RegCloseKey(key);
    }
    // A failed write is only logged; the number entered still applies while the console runs.
    if (result != ERROR_SUCCESS)
      TraceLog("[CCastrelDoc::OnDblClkAVAIL] failed to update regsz Forward Tel");
    m_tapi.m_strForwardTel = number;
  }
  // Not a repeat of the first test: the user may have confirmed a blank number, and then
  // availability must not change.
  if (m_tapi.m_strForwardTel.empty()) return;
  m_tapi.m_bAvailable = m_tapi.m_bAvailable ? 0 : 1;
  if (IConsoleFrame* frame = GetMainFrame())
    frame->PostMessage(WMUSER_UPDATE_STATUSBAR, ID_INDICATOR_AVAIL, m_tapi.m_bAvailable);
}

// Closing the dialog without OK sends no request, so the provider's ring plan stays as it is.
void CCastrelDoc::OnDblClkCRL() {
  DWORD plan = 0;
  if (m_ui.RingPlan(&plan) != IDOK) return;
  if (m_tapi.ReqDevSpecificRingPlan(plan) != 0)
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_RING_PLAN_FAILED, MB_ICONHAND);
}

int CCastrelDoc::GetLineStateBitmap(const std::string& tel, int* lineIndex) {
  return LineStateBitmap(m_tapi, tel, lineIndex);
}

// lineIndex works both ways. A value of 0 or more is used in place of tel, and on return it holds
// the line found or -1, so a caller can keep it and skip the search next time. If a kept index is
// no longer valid, this call gives the idle lamp and writes -1; the next call then searches by tel
// again. A null pointer always searches.
int LineStateBitmap(const CTAPILine& tapi, const std::string& tel, int* lineIndex) {
  int line = lineIndex && *lineIndex >= 0 ? *lineIndex : tapi.FindLineByTel(tel);
  if (!tapi.IsValidLine(line)) line = -1;
  if (lineIndex) *lineIndex = line;
  if (line < 0) return IDI_LAMP_IDLE;
  const LINERECORD& record = tapi.m_pLines[static_cast<std::size_t>(line)];
  switch (record.dwLampState) {
    case LINECALLSTATE_IDLE:
      // The order sets the precedence: a line that is both locked and forwarded shows the locked
      // lamp. These marks appear only on an idle line, since any call state replaces them.
      if (record.bLocked) return IDI_LAMP_LOCKED;
      if (record.dwForwardState) return IDI_LAMP_FORWARDED;
      return record.forwardType == 1 ? IDI_LAMP_FORWARD_TYPE_1 : IDI_LAMP_IDLE;
    case LINECALLSTATE_OFFERING:
    case LINECALLSTATE_ACCEPTED: return IDI_LAMP_OFFERING;
    case LINECALLSTATE_DIALTONE:
    case LINECALLSTATE_DIALING:
    case LINECALLSTATE_PROCEEDING: return IDI_LAMP_DIALING;
    case LINECALLSTATE_RINGBACK: return IDI_LAMP_RINGBACK;
    case LINECALLSTATE_BUSY: return IDI_LAMP_BUSY;
    case LINECALLSTATE_CONNECTED: return IDI_LAMP_CONNECTED;
    case LINECALLSTATE_ONHOLD:
    case LINECALLSTATE_ONHOLDPENDCONF:
    case LINECALLSTATE_ONHOLDPENDTRANSFER: return IDI_LAMP_HELD;
    case LINECALLSTATE_CONFERENCED: return IDI_LAMP_CONFERENCED;
    case LINECALLSTATE_DISCONNECTED: return IDI_LAMP_DISCONNECTED;
    // These two share the field with TAPI's LINECALLSTATE values, so their numbers must differ
    // from all of those used above.
    case LINE_LAMP_OUT_OF_SERVICE:
    case LINE_LAMP_CLOSED: return IDI_LAMP_OUT_OF_SERVICE;
    default: return IDI_LAMP_OTHER;
  }
}

// Views that do not exist at the moment are skipped, so this can be called whatever the window
// layout.
void CCastrelDoc::RedrawCallViews() {
  for (ConsoleView kind : {ConsoleView::Incoming, ConsoleView::Active, ConsoleView::Held,
                           ConsoleView::Queue, ConsoleView::Find})
    if (IDocCommandView* view = CommandView(kind)) view->RedrawWhole();
}
