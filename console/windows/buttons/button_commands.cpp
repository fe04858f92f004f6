/*
 * Turns button presses, typed keys and lamp selections into telephone operations for one shared
 * destination number. A button id leads through a handler table to a method that first asks MayRun
 * whether a reply is pending, then usually checks that the engine allows the operation, and
 * finally calls it. m_strDestination and m_nSelectedLamp are the state these paths share; the host
 * interface shows them, beeps and posts messages. Most operations that use the number clear it
 * once they have been requested. The rest decides which buttons are shown and where they and the
 * destination field go.
 */
#include "windows/buttons/button_commands.h"

#include <cstdio>

#include "console/blf_context.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "win/registry.h"
#include "windows/options/list_pages.h"

namespace {

// Indexed by the button id less IDC_BTN_DIAL. kHandlers and TOOLBAR_ROWS are indexed the same way,
// so a button added or moved here must be added or moved there too.
constexpr std::array<const char*, BUTTON_COUNT> kCaptions = {
    "Dial", "Ans", "Rls", "Hold", "Rtv", "Xfer",     "Park", "Orbit",    "Conf",   "Page",
    "Camp", "Vmt", "Rec", "CB",   "LvM", "Redirect", "OHVA", "XferComp", "Redial", "Reest"};

constexpr int kButtonSize = 33;
constexpr int kFirstRow = 30;
// At this width or below the buttons are not wrapped.
constexpr int kNarrowWidth = 35;
constexpr int kFieldMinWidth = 158;
constexpr int kIconMinX = 234;
constexpr int kWideFrom = 251;
constexpr LONG kActiveViewId = 130;  // the active view's form id, for WMUSER_MOVE_FOCUS

// Gives -1 for an id outside the button range. Callers must test for it before the cast to
// std::size_t.
int IndexOf(UINT id) {
  return id >= IDC_BTN_DIAL && id < IDC_BTN_DIAL + BUTTON_COUNT
             ? static_cast<int>(id - IDC_BTN_DIAL)
             : -1;
}

// Backspace belongs here so that correcting a number takes the same path as typing one.
bool IsFieldChar(WPARAM c) {
  return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == KTR_KEY_BACKSPACE;
}

}  // namespace

const char* ButtonCaption(UINT id) {
  const int index = IndexOf(id);
  return index < 0 ? "" : kCaptions[static_cast<std::size_t>(index)];
}

// The transfer button has a second tooltip for the time it acts as the toggle. An unknown id gives
// 0.
UINT ButtonTooltipId(UINT id, bool toggle) {
  const int index = IndexOf(id);
  if (index < 0) return 0;
  if (id == IDC_BTN_XFER && toggle) return IDS_TOGGLE;
  return TOOLBAR_ROWS[static_cast<std::size_t>(index)].textId;
}

std::string CButtonCommands::GetDestination() { return TakeDestination(); }

// Trims the stored number in place and returns a reference to it, so handlers can test the result
// and then pass m_strDestination. ClearDestination empties what the reference shows, so code that
// changes the text or needs it later takes a copy.
const std::string& CButtonCommands::TakeDestination() {
  m_strDestination = TrimBlanks(m_strDestination);
  return m_strDestination;
}

void CButtonCommands::SetDestination(const std::string& text) {
  m_strDestination = TrimBlanks(text).substr(0, DESTINATION_MAX_CHARS);
  // The lamp belonged to the previous number. It is forgotten here, and UpdateDestinationIcon may
  // find a new one.
  m_nSelectedLamp = -1;
  m_host.ShowDestination(m_strDestination);
  if (m_strDestination.empty()) {
    m_host.ShowDestinationIcon(IDI_BLANK_STATE);
  } else {
    UpdateDestinationIcon(m_strDestination);
  }
}

// Takes over the field's text without writing it back to the field. Only 1 to 4 characters are
// looked up as a line: "201" is, while "5551234" gets the blank icon and leaves no lamp selected.
void CButtonCommands::UpdateDestinationIcon(const std::string& fieldText) {
  m_nSelectedLamp = -1;
  m_strDestination = fieldText.substr(0, DESTINATION_MAX_CHARS);
  if (m_strDestination.size() >= 1 && m_strDestination.size() <= 4) {
    // Only the low 16 bits of the engine's result are used as the icon id. The engine also
    // receives the address of m_nSelectedLamp.
    m_host.ShowDestinationIcon(m_engine.GetLineStateBitmap(m_strDestination, &m_nSelectedLamp) &
                               0xFFFF);
  } else {
    m_host.ShowDestinationIcon(IDI_BLANK_STATE);
  }
}

// Does not reset m_nSelectedLamp first, unlike UpdateDestinationIcon, so the engine is handed the
// line that OnLampSelected has just stored.
void CButtonCommands::ShowStateIcon() {
  m_host.ShowDestinationIcon(m_engine.GetLineStateBitmap(m_strDestination, &m_nSelectedLamp) &
                             0xFFFF);
}

void CButtonCommands::RefreshDestinationIcon() {
  if (m_strDestination.empty()) return m_host.ShowDestinationIcon(IDI_BLANK_STATE);
  ShowStateIcon();
}

void CButtonCommands::ClearDestination() {
  m_strDestination.clear();
  m_nSelectedLamp = -1;
  m_host.ShowDestination(m_strDestination);
  m_host.ShowDestinationIcon(IDI_BLANK_STATE);
}

void CButtonCommands::OnLampSelected(WPARAM kind, LPARAM value) {
  if (kind == BLF_LAMP_LINE) {
    const int line = static_cast<int>(value);
    // An index that is no longer valid leaves the present destination alone.
    if (!m_engine.IsValidLineIndex(line)) return;
    m_strDestination = m_engine.GetLineTel(line).substr(0, DESTINATION_MAX_CHARS);
    TraceLog("[CViewButtons::OnLampSelected] Selected Lamp[%d]-Tel[%s]", line,
             m_strDestination.c_str());
    m_nSelectedLamp = line;
    m_host.ShowDestination(m_strDestination);
    ShowStateIcon();
    return;
  }
  if (kind == BLF_LAMP_SPEED) {
    // The lamp carries the record's key: a record a reload freed since is found missing.
    const std::optional<std::string> tel = m_engine.GetSpeedDialTel(static_cast<DWORD>(value));
    if (!tel) {
      TraceLog("[CViewButtons::OnLampSelected] SPD-Lamp[%d] has gone", static_cast<int>(value));
      return;
    }
    TraceLog("[CViewButtons::OnLampSelected] Selected SPD-Lamp[%d]-Tel[%s]",
             static_cast<int>(value), tel->c_str());
    m_host.ShowDestination(tel->substr(0, DESTINATION_MAX_CHARS));
    UpdateDestinationIcon(*tel);
    return;
  }
  // Any other kind means that no lamp is selected.
  ClearDestination();
}

// The gate at the start of the handlers. While the engine waits for a reply the command is dropped
// with a beep; it is not queued.
bool CButtonCommands::MayRun() {
  if (!m_engine.IsWaitingForReply()) return true;
  TraceLog("[CViewButtons] command refused while a reply is awaited");
  m_host.Beep();
  return false;
}

// Returns false for ids that are not buttons, so the caller can handle them elsewhere. True says
// that a handler ran, not that the operation succeeded.
bool CButtonCommands::OnCommand(UINT id) {
  using Handler = void (CButtonCommands::*)();
  static constexpr std::array<Handler, BUTTON_COUNT> kHandlers = {
      &CButtonCommands::OnBtnDial,         &CButtonCommands::OnBtnAnswer,
      &CButtonCommands::OnBtnRelease,      &CButtonCommands::OnBtnHold,
      &CButtonCommands::OnBtnRetrieve,     &CButtonCommands::OnBtnTransfer,
      &CButtonCommands::OnBtnPark,         &CButtonCommands::OnBtnParkOrbit,
      &CButtonCommands::OnBtnConference,   &CButtonCommands::OnBtnPage,
      &CButtonCommands::OnBtnCampOn,       &CButtonCommands::OnBtnVMTransfer,
      &CButtonCommands::OnBtnRecord,       &CButtonCommands::OnBtnCallback,
      &CButtonCommands::OnBtnLeaveMessage, &CButtonCommands::OnBtnRedirect,
      &CButtonCommands::OnBtnOHVA,         &CButtonCommands::OnBtnCompleteTransfer,
      &CButtonCommands::OnBtnRedial,       &CButtonCommands::OnBtnRepeatLastAction,
  };
  const int index = IndexOf(id);
  if (index < 0) return false;
  (this->*kHandlers[static_cast<std::size_t>(index)])();
  return true;
}

// For operations without a destination. The caller evaluates allowed before MayRun is asked, so
// the engine's check runs even when the command is then refused. The operation's result is not
// used.
void CButtonCommands::RunIf(BOOL allowed, LONG (IButtonsEngine::*operation)()) {
  if (!MayRun()) return;
  if (!allowed) return m_host.Beep();
  (m_engine.*operation)();
}

void CButtonCommands::OnBtnDial() {
  if (!MayRun()) return;
  if (!m_engine.CanMakeCall(-1)) return m_host.Beep();
  // Trims the number first, so a destination of blanks counts as empty. The call below can then
  // use m_strDestination directly.
  if (TakeDestination().empty()) return m_host.Beep();
  m_engine.MakeCall(-1, m_strDestination, 2);
  ClearDestination();
}

void CButtonCommands::OnBtnAnswer() {
  if (!MayRun()) return;
  // Result 0 moves the focus to the active view. Other results leave it where it is, without a
  // beep. OnBtnRetrieve does the same.
  if (m_engine.Answer(-1) == 0) m_host.PostToFrame(WMUSER_MOVE_FOCUS, 0, kActiveViewId);
}

void CButtonCommands::OnBtnRelease() {
  if (!MayRun()) return;
  m_engine.Drop(-1);
}

void CButtonCommands::OnBtnHold() {
  if (!MayRun()) return;
  if (!m_engine.CanHold()) return m_host.Beep();
  // The destination may be empty here. Hold receives it as it is, and the field is cleared in
  // either case.
  m_engine.Hold(TakeDestination());
  ClearDestination();
}

void CButtonCommands::OnBtnRetrieve() {
  if (!MayRun()) return;
  if (m_engine.Unhold(-1) == 0) m_host.PostToFrame(WMUSER_MOVE_FOCUS, 0, kActiveViewId);
}

void CButtonCommands::OnBtnTransfer() {
  if (!MayRun()) return;
  // While the button carries the toggle caption, a press swaps the held call and leaves the
  // destination untouched. OnXferCaption switches this state.
  if (m_bToggle) {
    if (m_engine.CanToggle()) m_engine.SwapHold();
    return;
  }
  if (TakeDestination().empty()) return;
  m_engine.SetupTransfer(-1, m_strDestination);
  ClearDestination();
}

void CButtonCommands::OnBtnPark() {
  if (!MayRun()) return;
  if (!m_engine.CanPark()) return m_host.Beep();
  if (TakeDestination().empty()) return m_host.Beep();
  m_engine.Park(m_strDestination, -1);
  ClearDestination();
}

// Accepts a number of at most three digits whose value is 0 to 9. "7" and "007" both give orbit 7
// and the name "007"; "12", "0007", "7a" and an empty field beep.
void CButtonCommands::OnBtnParkOrbit() {
  if (!MayRun()) return;
  if (!m_engine.CanPark() && !m_engine.CanOrbitPark(-1)) return m_host.Beep();
  const std::string& text = TakeDestination();
  // A whole decimal number of an orbit, 0 to 9.
  unsigned orbit = 0;
  // The length limit keeps the value at 999 or less, so the sum cannot overflow.
  bool whole = !text.empty() && text.size() <= 3;
  for (char c : text) {
    if (c < '0' || c > '9') whole = false;
    if (whole) orbit = orbit * 10 + static_cast<unsigned>(c - '0');
  }
  if (!whole || orbit > 9) return m_host.Beep();
  // Three digits and the terminating zero, which is enough because orbit is at most 9 here.
  char name[4];
  std::snprintf(name, sizeof name, "%03u", orbit);
  m_engine.ToggleOrbitPark(static_cast<int>(orbit), name);
  ClearDestination();
}

void CButtonCommands::OnBtnConference() {
  if (!MayRun()) return;
  m_engine.Conference(TakeDestination());
  ClearDestination();
}

void CButtonCommands::OnBtnPage() {
  if (!MayRun()) return;
  // A copy, because the stored default zone may replace it. Just the first character is sent, so
  // "25" pages zone character '2'.
  std::string zone = TakeDestination();
  if (zone.empty()) zone = TrimBlanks(ReadOptionString(OPT_DEFAULT_PAGE));
  // Without a zone there is nothing to page: never a zone of code 0.
  if (zone.empty() || !m_engine.CanPage()) return m_host.Beep();
  m_engine.ReqDevSpecificPage(static_cast<BYTE>(zone[0]));
  ClearDestination();
}

void CButtonCommands::OnBtnCampOn() { RunIf(m_engine.CanCampOn(), &IButtonsEngine::CampOn); }

void CButtonCommands::OnBtnVMTransfer() {
  if (!MayRun()) return;
  // Works on a copy, since trailing command characters are cut off. What remains must be 1 to 4
  // characters long, and a connected call must exist.
  std::string number = TakeDestination();
  while (!number.empty() && number.back() == KTR_VMXFER_COMMAND) number.pop_back();
  if (number.empty() || number.size() > 4 || !m_engine.HasConnectedCall()) return m_host.Beep();
  m_engine.ReqDevSpecificVMTransfer(number);
  ClearDestination();
}

void CButtonCommands::OnBtnRecord() {
  if (!MayRun()) return;
  if (!m_engine.HasConnectedCall()) return m_host.Beep();
  m_engine.ReqDevSpecificCallRecordingWithVM(std::string());
}

void CButtonCommands::OnBtnCallback() { RunIf(m_engine.CanCallback(), &IButtonsEngine::Callback); }

void CButtonCommands::OnBtnLeaveMessage() {
  RunIf(m_engine.CanLeaveMessage(), &IButtonsEngine::LeaveMessage);
}

void CButtonCommands::OnBtnRedirect() {
  if (!MayRun()) return;
  if (TakeDestination().empty()) return m_host.Beep();
  m_engine.Redirect(m_strDestination);
  ClearDestination();
}

void CButtonCommands::OnBtnOHVA() {
  RunIf(m_engine.CanCampOn(), &IButtonsEngine::ReqDevSpecificOHVA);
}

void CButtonCommands::OnBtnCompleteTransfer() {
  if (!MayRun()) return;
  if (!m_engine.CanCompleteTransfer()) return m_host.Beep();
  m_engine.CompleteTransfer(1);
}

void CButtonCommands::OnBtnRedial() {
  if (!MayRun()) return;
  if (!m_engine.CanRedial()) return m_host.Beep();
  m_engine.MakeCall(-1, m_engine.GetLastDialled(), 2);
}

void CButtonCommands::OnBtnRepeatLastAction() {
  if (!MayRun()) return;
  // Here 0 leads to the beep, whereas for Answer and Unhold 0 is the result that moves the focus.
  if (m_engine.RedoDiversion() == 0) m_host.Beep();
}

void CButtonCommands::OnUserChar(WPARAM c) {
  if (IsFieldChar(c)) return m_host.TypeIntoField(c);
  if (c == KTR_VMXFER_COMMAND) OnBtnVMTransfer();
}

// Return does the first thing that fits: dial if a call can be made, set up a transfer or toggle
// if no transfer can be completed, and otherwise complete the transfer. OnBtnDial and
// OnBtnTransfer ask MayRun themselves, so only the last case asks here.
void CButtonCommands::OnUserKeyInput(WPARAM key) {
  if (key == KTR_KEY_RETURN) {
    TraceLog("CViewButtons::OnUserKeyInput - VK_RETURN");
    if (m_engine.CanMakeCall(-1)) return OnBtnDial();
    if (!m_engine.CanCompleteTransfer()) return OnBtnTransfer();
    if (MayRun()) m_engine.CompleteTransfer(1);
    return;
  }
  if (key == KTR_RETURN_KEY) {
    if (!MayRun()) return;
    // With a call to toggle or a conference member being added, the connected call is dropped by
    // its own index. Otherwise -1 is passed, as OnBtnRelease does.
    const bool connected = m_engine.CanToggle() || m_engine.IsNewConfMemberAddingPhase();
    m_engine.Drop(connected ? KTR_INDEX_CONNECTED : -1);
  }
}

// True means the character has been used up. A field character is left to the field when that has
// the focus; otherwise the field gets the focus and the character is posted back, to be handled
// after this call has returned.
bool CButtonCommands::PreTranslateChar(WPARAM c, bool fieldHasFocus) {
  if (IsFieldChar(c)) {
    if (fieldHasFocus) return false;
    m_host.FocusField();
    m_host.PostToSelf(WMUSER_CHAR, c, 0);
    return true;
  }
  switch (c) {
    case KTR_ANSWER_KEY:
      TraceLog("CViewButtons::PreTranslateMessage - KTR_ANSWER_KEY");
      m_host.PostToFrame(WMUSER_CHAR, c, 0);
      break;
    case KTR_VMXFER_COMMAND: OnBtnVMTransfer(); break;
    case KTR_HOLD_KEY: OnBtnHold(); break;
    case KTR_RETURN_KEY: OnUserKeyInput(KTR_RETURN_KEY); break;
    default: m_host.PostToFrame(WMUSER_CHAR, c, 0); break;
  }
  return true;
}

// These keys are handed to the frame and used up here. Others return false and go on as usual.
bool CButtonCommands::PreTranslateVirtualKey(WPARAM vk) {
  switch (vk) {
    case 0x0D:  // Return
    case 0x2E:  // Delete
    case 0x2D:  // Insert
    case 0x15:  // Hangul
    case 0xE5:  // an input method's key
      m_host.PostToFrame(WMUSER_VIRTUAL_KEY, vk, 0);
      return true;
    default: return false;
  }
}

// The caption decides the behaviour as well as the text: IDS_TOGGLE makes OnBtnTransfer swap
// calls, and another id restores the transfer.
void CButtonCommands::OnXferCaption(UINT stringId, UINT firstFace) {
  m_bToggle = stringId == IDS_TOGGLE;
  m_nXferCaption = stringId;
  m_nXferFace = firstFace;
}

void CButtonCommands::OnRecordCaption(UINT stringId, UINT firstFace) {
  m_nRecordCaption = stringId;
  m_nRecordFace = firstFace;
}

// A value that cannot be read counts as 0, so its button stays hidden.
void CButtonCommands::ReadShownFlags() {
  const std::string key = ORLEN_TOOLBAR_KEY;
  for (std::size_t i = 0; i < m_shown.size(); ++i) {
    DWORD value = 0;
    m_shown[i] =
        win::RegReadDword(HKEY_LOCAL_MACHINE, key, TOOLBAR_ROWS[i].value, &value) ? value : 0;
  }
}

// An empty result means the setting could not be read, which the caller can tell apart from a
// stored 0.
std::optional<bool> CButtonCommands::ReadParkOrbitEnabled() {
  DWORD value = 0;
  if (!win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_HELD_KEY, HELD_PARK, &value))
    return std::nullopt;
  return value != 0;
}

bool CButtonCommands::IsShown(UINT id) const {
  const int index = IndexOf(id);
  return index >= 0 && m_shown[static_cast<std::size_t>(index)] != 0;
}

// Places the shown buttons from left to right in rows, with hidden ones taking no space. At width
// 100 the first three get x 1, 34 and 67 at y 30, because 67 + 33 just fits; the fourth starts a
// new row at x 1, y 63.
std::array<CButtonPlace, BUTTON_COUNT> CButtonCommands::LayoutButtons(int width) const {
  std::array<CButtonPlace, BUTTON_COUNT> places{};
  int x = 1;
  int y = kFirstRow;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!m_shown[i]) continue;
    places[i].shown = true;
    // The button is reported as shown but gets no position.
    if (width <= kNarrowWidth) continue;
    if (x + kButtonSize > width) {
      x = 1;
      y += kButtonSize;
    }
    places[i] = {true, true, x, y};
    x += kButtonSize;
  }
  return places;
}

CDestinationPlace CButtonCommands::InitialPlace(int width) { return {width - 96, width - 21}; }

// From width 251 the field and icon follow the right edge: 300 gives 204 and 279. Below that both
// keep their fixed values, 158 and 234, however narrow the window becomes.
CDestinationPlace CButtonCommands::ResizedPlace(int width) {
  return {width < kWideFrom ? kFieldMinWidth : width - 96,
          width >= kWideFrom ? width - 21 : kIconMinX};
}
