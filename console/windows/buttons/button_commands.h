#pragma once
// The call-control buttons without their widgets: the destination and the lamp that filled it,
// which of the twenty buttons are shown and where, the Transfer/Toggle and Record states, and
// what each button, key and message does. The engine is reached through IButtonsEngine and the
// widgets through IButtonsHost, so tests drive the whole table with stand-ins for both.
#include <array>
#include <optional>
#include <string>

#include "console/string_ids.h"
#include "win/types.h"
#include "windows/frame/button_ids.h"

inline constexpr int BUTTON_COUNT = 20;

inline constexpr UINT IDC_DESTINATION_LABEL = 1025;
inline constexpr UINT IDC_DESTINATION = 1026;
inline constexpr UINT IDC_DESTINATION_ICON = 1156;
inline constexpr UINT IDI_BLANK_STATE = 285;
inline constexpr int DESTINATION_MAX_CHARS = 20;
inline constexpr int BUTTONS_INITIAL_WIDTH = 240;
// A button's faces: its first bitmap for normal and focused, +30 pressed, +60 disabled.
inline constexpr UINT BUTTON_FACE_FIRST = 600;
inline constexpr UINT BUTTON_FACE_PRESSED = 30;
inline constexpr UINT BUTTON_FACE_DISABLED = 60;

inline constexpr WPARAM KTR_KEY_RETURN = 13;
inline constexpr WPARAM KTR_KEY_BACKSPACE = 8;

// The caption each button is made with.
const char* ButtonCaption(UINT id);
// The tooltip's string id of a button (505 by its Toggle state); 0 for any other id.
UINT ButtonTooltipId(UINT id, bool toggle);

// What the buttons ask of the engine: its predicates and operations on the operator's line, the
// Repeat Last Action of the diversion history, and the lines' and speed dials' numbers.
class IButtonsEngine {
 public:
  virtual ~IButtonsEngine() = default;
  // An engine reply wait is running its nested loop: no command may start meanwhile.
  virtual bool IsWaitingForReply() const = 0;
  virtual BOOL HasConnectedCall() const = 0;
  virtual BOOL CanHold() const = 0;
  virtual BOOL CanMakeCall(int line) const = 0;
  virtual BOOL CanRedial() const = 0;
  virtual BOOL CanCompleteTransfer() const = 0;
  virtual BOOL CanToggle() const = 0;
  virtual BOOL IsNewConfMemberAddingPhase() const = 0;
  virtual BOOL CanPark() const = 0;
  virtual BOOL CanOrbitPark(int slot) const = 0;
  virtual BOOL CanCampOn() const = 0;
  virtual BOOL CanCallback() const = 0;
  virtual BOOL CanLeaveMessage() const = 0;
  virtual BOOL CanPage() const = 0;

  virtual LONG Answer(int callIndex) = 0;
  virtual LONG Drop(int callIndex) = 0;
  virtual LONG Hold(const std::string& target) = 0;
  virtual LONG Unhold(int callIndex) = 0;
  virtual LONG SwapHold() = 0;
  virtual LONG MakeCall(int line, const std::string& number, BOOL useNumber) = 0;
  virtual LONG SetupTransfer(int line, const std::string& target) = 0;
  virtual LONG CompleteTransfer(int mode) = 0;
  virtual LONG Conference(const std::string& number) = 0;
  virtual LONG Park(const std::string& target, int line) = 0;
  virtual LONG ToggleOrbitPark(int slot, const std::string& orbit) = 0;
  virtual LONG Redirect(const std::string& destination) = 0;
  virtual LONG CampOn() = 0;
  virtual LONG Callback() = 0;
  virtual LONG LeaveMessage() = 0;
  virtual LONG ReqDevSpecificPage(BYTE zone) = 0;
  virtual LONG ReqDevSpecificVMTransfer(const std::string& number) = 0;
  virtual LONG ReqDevSpecificCallRecordingWithVM(const std::string& number) = 0;
  virtual LONG ReqDevSpecificOHVA() = 0;
  virtual std::string GetLastDialled() const = 0;
  // 0 when there was nothing to repeat.
  virtual int RedoDiversion() = 0;

  virtual BOOL IsValidLineIndex(int line) const = 0;
  virtual std::string GetLineTel(int line) const = 0;
  // The icon of the number's line (looked up by number while *line is negative, and stored
  // there); IDI_BLANK_STATE with *line -1 when it is no line.
  virtual UINT GetLineStateBitmap(const std::string& number, int* line) const = 0;
  // The number of the speed dial with that key; none once the record has gone.
  virtual std::optional<std::string> GetSpeedDialTel(DWORD key) const = 0;
};

// What the buttons do to their widgets and the windows around them.
class IButtonsHost {
 public:
  virtual ~IButtonsHost() = default;
  // The system's default beep: a refused command.
  virtual void Beep() = 0;
  // The field's text, set from here (not an edit of the operator's).
  virtual void ShowDestination(const std::string& text) = 0;
  virtual void ShowDestinationIcon(UINT iconId) = 0;
  virtual void PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void PostToSelf(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void FocusField() = 0;
  // Types the character into the field as a key of the field's own.
  virtual void TypeIntoField(WPARAM c) = 0;
};

// Where a button goes; a shown button that is not moved keeps its place.
struct CButtonPlace {
  bool shown = false;
  bool moved = false;
  int x = 0;
  int y = 0;
};
// The destination's row: the field at (75, 1) and the icon at (iconX, 1).
struct CDestinationPlace {
  int fieldWidth = 0;
  int iconX = 0;
};

class CButtonCommands {
 public:
  CButtonCommands(IButtonsEngine& engine, IButtonsHost& host) : m_engine(engine), m_host(host) {}

  // The destination as the engine and the call views read and set it.
  std::string GetDestination();
  void SetDestination(const std::string& text);
  int GetSelectedLamp() const { return m_nSelectedLamp; }
  // The operator edited the field.
  void UpdateDestinationIcon(const std::string& fieldText);
  void RefreshDestinationIcon();
  void ClearDestination();
  // WMUSER_LAMP_SELECTED.
  void OnLampSelected(WPARAM kind, LPARAM value);

  // A button's command (500 to 519), from its click or posted by the frame; other ids are not
  // the view's and return false.
  bool OnCommand(UINT id);
  // WMUSER_CHAR and WMUSER_KEY_INPUT as they arrive at the view.
  void OnUserChar(WPARAM c);
  void OnUserKeyInput(WPARAM key);
  // The key filter: a character typed in the view or one of its controls. True when consumed.
  bool PreTranslateChar(WPARAM c, bool fieldHasFocus);
  // A key that goes to the frame as a virtual key (Return, Delete, Insert, 0x15, 0xE5): posted
  // and consumed. False for any other key.
  bool PreTranslateVirtualKey(WPARAM vk);

  // The caption messages: the state follows them whether or not the button is shown.
  void OnXferCaption(UINT stringId, UINT firstFace);
  void OnRecordCaption(UINT stringId, UINT firstFace);
  bool IsToggle() const { return m_bToggle; }
  // The caption's string id and first face of 505 and 512; 0 while never changed.
  UINT XferCaptionId() const { return m_nXferCaption; }
  UINT XferFace() const { return m_nXferFace; }
  UINT RecordCaptionId() const { return m_nRecordCaption; }
  UINT RecordFace() const { return m_nRecordFace; }

  // The ToolBar values (missing or unreadable: hidden) and the Held "Park" value (none while
  // missing).
  void ReadShownFlags();
  static std::optional<bool> ReadParkOrbitEnabled();
  bool IsShown(UINT id) const;
  void SetShownFlags(const std::array<DWORD, BUTTON_COUNT>& flags) { m_shown = flags; }
  // The buttons laid out in rows for the width, from (1, 30).
  std::array<CButtonPlace, BUTTON_COUNT> LayoutButtons(int width) const;
  static CDestinationPlace InitialPlace(int width);
  static CDestinationPlace ResizedPlace(int width);
  // The width last laid out; a resize to it changes nothing.
  int GetViewWidth() const { return m_nViewWidth; }
  void SetViewWidth(int width) { m_nViewWidth = width; }

  // The commands by button.
  void OnBtnDial();
  void OnBtnAnswer();
  void OnBtnRelease();
  void OnBtnHold();
  void OnBtnRetrieve();
  void OnBtnTransfer();
  void OnBtnPark();
  void OnBtnParkOrbit();
  void OnBtnConference();
  void OnBtnPage();
  void OnBtnCampOn();
  void OnBtnVMTransfer();
  void OnBtnRecord();
  void OnBtnCallback();
  void OnBtnLeaveMessage();
  void OnBtnRedirect();
  void OnBtnOHVA();
  void OnBtnCompleteTransfer();
  void OnBtnRedial();
  void OnBtnRepeatLastAction();

 private:
  // The field's text, trimmed; the selected lamp stays.
  const std::string& TakeDestination();
  void ShowStateIcon();
  // False (with a beep) while an engine wait runs: a command then would re-enter it.
  bool MayRun();
  void RunIf(BOOL allowed, LONG (IButtonsEngine::*operation)());

  IButtonsEngine& m_engine;
  IButtonsHost& m_host;
  std::string m_strDestination;
  int m_nSelectedLamp = -1;
  std::array<DWORD, BUTTON_COUNT> m_shown{};
  int m_nViewWidth = BUTTONS_INITIAL_WIDTH;
  bool m_bToggle = false;
  UINT m_nXferCaption = 0, m_nXferFace = 0, m_nRecordCaption = 0, m_nRecordFace = 0;
};
