/*
 * Decides where keys go without touching a window: the functions return actions and ordered steps
 * for the caller to carry out. FilterPaneKey judges a key at the pane; characters it gives to the
 * frame fit RouteUserChar, and virtual keys fit RouteVirtualKey. Function keys are looked up by
 * command instead. The only state that changes is in CFocusRecord; routes that depend on the focus
 * take the focused id as an argument.
 */
#include "windows/frame/focus_keys.h"

#include <Qt>
#include <array>

#include "console/messages.h"
#include "ui/window.h"

namespace {

using Step = FrameKeyStep;

// Backspace belongs here because PaneKeyOf delivers it as a character, so it follows the digits to
// the buttons view.
bool IsDialChar(WPARAM c) { return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == VK_BACK; }

// The keys every standard filter hands to the frame as virtual keys.
bool IsFrameVirtualKey(WPARAM key) {
  // Keep this set in step with the cases of RouteVirtualKey: a key listed here without a route
  // there would be consumed and do nothing.
  return key == VK_RETURN || key == VK_DELETE || key == VK_INSERT || key == VK_HANGUL ||
         key == VK_PROCESSKEY;
}

struct FunctionKey {
  UINT command;
  ConsoleView pane;
  UINT message;
  const char* log;
};

// One row feeds both the route and the log line. The size is fixed: a sixth row needs a larger
// count, and a missing row would leave an entry with command 0 and a null log.
constexpr std::array<FunctionKey, 5> kFunctionKeys = {{
    {ID_VIEW_F2, ConsoleView::Incoming, WMUSER_F2,
     "[CMainFrame::OnF2()] sent WMUSER_F2 to Incoming Calls Window"},
    {ID_VIEW_F3, ConsoleView::Active, WMUSER_F3,
     "[CMainFrame::OnF3()] sent WMUSER_F3 to Active Calls Window"},
    {ID_VIEW_F4, ConsoleView::Held, WMUSER_F4,
     "[CMainFrame::OnF4()] sent WMUSER_F4 to Held Calls Window"},
    {ID_VIEW_F5, ConsoleView::Find, WMUSER_F5,
     "[CMainFrame::OnF5()] sent WMUSER_F5 to m_hBLFSplitter.GetPane(0, 0)"},
    {ID_VIEW_F6, ConsoleView::Groups, WMUSER_F6,
     "[CMainFrame::OnF6()] sent WMUSER_F6 to m_vBLFSplitter.GetPane(0, 0)"},
}};

const FunctionKey* FindFunctionKey(UINT command) {
  for (const FunctionKey& key : kFunctionKeys)
    if (key.command == command) return &key;
  return nullptr;
}

constexpr int kShift = Qt::ShiftModifier;
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kAlt = Qt::AltModifier;

// F7 to F12 are bound but have no row in kFunctionKeys, so RouteFunctionKey gives an empty route
// for their commands.
constexpr std::array<Accelerator, 24> kAccelerators = {{
    {Qt::Key_F2, 0, ID_VIEW_F2, true}, {Qt::Key_F3, 0, ID_VIEW_F3, true},
    {Qt::Key_F4, 0, ID_VIEW_F4, true}, {Qt::Key_F5, 0, ID_VIEW_F5, true},
    {Qt::Key_F6, 0, ID_VIEW_F6, true}, {Qt::Key_F7, 0, 32799, true},
    {Qt::Key_F8, 0, 32800, true},      {Qt::Key_F9, 0, 32801, true},
    {Qt::Key_F10, 0, 32802, true},     {Qt::Key_F11, 0, 32803, true},
    {Qt::Key_F12, 0, 32804, true},     {Qt::Key_S, kShift | kAlt, 32836, true},
    {Qt::Key_C, kCtrl, 57634, false},  {Qt::Key_Insert, kCtrl, 57634, false},
    {Qt::Key_V, kCtrl, 57637, false},  {Qt::Key_Insert, kShift, 57637, false},
    {Qt::Key_X, kCtrl, 57635, false},  {Qt::Key_Delete, kShift, 57635, false},
    {Qt::Key_Z, kCtrl, 57643, false},  {Qt::Key_Backspace, kAlt, 57643, false},
    {Qt::Key_N, kCtrl, 57600, true},   {Qt::Key_O, kCtrl, 57601, true},
    {Qt::Key_S, kCtrl, 57603, false},  {Qt::Key_Left, kShift, 32833, false},
}};

PaneKeyAction Standard(PaneKey key) {
  if (key.isChar) return {PaneKeyAction::ToFrame};
  return {IsFrameVirtualKey(key.code) ? PaneKeyAction::ToFrame : PaneKeyAction::Pass};
}

}  // namespace

FrameKeyRoute RouteUserChar(WPARAM c, LPARAM keyData) {
  // There is no Activate step, so dialling leaves the focus where it is.
  if (IsDialChar(c)) return {{Step::Post, ConsoleView::Buttons, WMUSER_CHAR, c, keyData}};
  switch (c) {
    case KTR_ANSWER_KEY:
      // The incoming view selects its first row before the Answer command looks for it.
      return {{Step::Activate, ConsoleView::Incoming},
              {Step::Send, ConsoleView::Incoming, WMUSER_F2},
              {Step::Post, ConsoleView::Buttons, WM_COMMAND, IDC_BTN_ANS}};
    case KTR_HOLD_KEY: return {{Step::Post, ConsoleView::Buttons, WM_COMMAND, IDC_BTN_HOLD}};
    // Shares WMUSER_KEY_INPUT with Return; wParam tells the two apart.
    case KTR_RETURN_KEY:
      return {{Step::Post, ConsoleView::Buttons, WMUSER_KEY_INPUT, KTR_RETURN_KEY}};
    // Other characters, '&' included, go to the find pane, which is activated first so that it is
    // the active pane when the posted character arrives.
    default:
      return {{Step::Activate, ConsoleView::Find},
              {Step::Post, ConsoleView::Find, WMUSER_CHAR, c, keyData}};
  }
}

FrameKeyRoute RouteVirtualKey(WPARAM key, LPARAM keyData, UINT focusedId) {
  switch (key) {
    // Return depends on the focus: it answers from the incoming view, retrieves from the held
    // view, and otherwise goes to the buttons view as a key.
    case VK_RETURN:
      if (focusedId == IDD_INCOMING)
        return {{Step::Post, ConsoleView::Buttons, WM_COMMAND, IDC_BTN_ANS}};
      if (focusedId == IDD_HELD)
        return {{Step::Post, ConsoleView::Buttons, WM_COMMAND, IDC_BTN_RETRIEVE}};
      return {{Step::Post, ConsoleView::Buttons, WMUSER_KEY_INPUT, VK_RETURN}};
    case VK_DELETE: return {{Step::Post, ConsoleView::Buttons, WMUSER_DELETE_KEY}};
    // This step addresses no pane; its pane field merely keeps the default.
    case VK_INSERT: return {{Step::RedoDiversion}};
    case VK_HANGUL:
      return {{Step::Activate, ConsoleView::Find}, {Step::Post, ConsoleView::Find, WMUSER_F5}};
    case VK_PROCESSKEY:
      return {{Step::Activate, ConsoleView::Find},
              {Step::Post, ConsoleView::Find, WMUSER_VIRTUAL_KEY, VK_PROCESSKEY, keyData}};
    default: return {};
  }
}

FrameKeyRoute RouteFunctionKey(UINT command) {
  const FunctionKey* key = FindFunctionKey(command);
  if (!key) return {};
  return {{Step::Activate, key->pane}, {Step::Post, key->pane, key->message}};
}

const char* FunctionKeyLog(UINT command) {
  const FunctionKey* key = FindFunctionKey(command);
  return key ? key->log : nullptr;
}

FrameKeyRoute RouteMoveFocus(UINT id, UINT focusedId) {
  if (id == focusedId) return {};
  switch (id) {
    // The active view also gets WMUSER_F3 by this route, while the incoming and held views are
    // only activated.
    case IDD_ACTIVE: return RouteFunctionKey(ID_VIEW_F3);
    case IDD_INCOMING: return {{Step::Activate, ConsoleView::Incoming}};
    case IDD_HELD: return {{Step::Activate, ConsoleView::Held}};
    default: return {};
  }
}

CFocusRecord::Change CFocusRecord::OnChildViewFocused(UINT id) {
  if (id == m_nId) return {true, std::nullopt};
  Change change;
  // Read before the switch replaces m_view: going from Incoming to Held names Incoming here, then
  // records Held. The buttons and the info board never take over the record, so the earlier pane
  // is not told to drop its focus.
  if (id != IDD_BUTTONS && id != IDD_INFOBOARD && m_view) change.killFocus = m_view;
  switch (id) {
    case IDD_ACTIVE: m_view = ConsoleView::Active; break;
    case IDD_INCOMING: m_view = ConsoleView::Incoming; break;
    case IDD_HELD: m_view = ConsoleView::Held; break;
    case IDD_Q: m_view = ConsoleView::Queue; break;
    case IDD_FIND:
    case IDD_BLF:
    case IDD_GROUPS:
      m_view = ConsoleView::Find;
      // The id is rewritten before it is stored, so GetId gives IDD_FIND for all three lamp-area
      // views.
      id = IDD_FIND;
      break;
    default: return change;
  }
  m_nId = id;
  return change;
}

std::span<const Accelerator> AcceleratorTable() { return kAccelerators; }

PaneKeyAction FilterPaneKey(KeyPane pane, PaneKey key, PaneKeyContext context) {
  // Codes mean nothing without isChar: '-' is 0x2D, the same as VK_INSERT, and 'q' is 0x71, the
  // same as VK_F2. Each test on a code must check it too.
  const bool isReturn = !key.isChar && key.code == VK_RETURN;
  switch (pane) {
    case KeyPane::Incoming:
    case KeyPane::Queue: return Standard(key);
    case KeyPane::Held:
      if (isReturn && context.onOrbitButton) return {PaneKeyAction::Own};
      return Standard(key);
    // Even while a field is edited, Return and Insert go to the frame.
    case KeyPane::Active:
      // The caller fields keep what is typed into them; function keys reach the frame anyway.
      if (context.editing && (key.isChar || key.code == VK_DELETE)) return {PaneKeyAction::Pass};
      return Standard(key);
    case KeyPane::BLF:
      // The view posts the selected lamp first, then hands Return on.
      if (isReturn) return {PaneKeyAction::Own};
      return Standard(key);
    case KeyPane::Groups:
      // A name being edited keeps its characters, Delete, Insert and Return; the two input-method
      // keys still go to the frame.
      if (context.editing) {
        if (key.isChar || key.code == VK_DELETE || key.code == VK_INSERT || key.code == VK_RETURN)
          return {PaneKeyAction::Pass};
        return Standard(key);
      }
      if (isReturn) return {PaneKeyAction::Own};
      return Standard(key);
    case KeyPane::InfoBoard:
      if (!key.isChar && key.code == VK_DELETE) return {PaneKeyAction::Own};
      return Standard(key);
    case KeyPane::LampCard:
      if (!key.isChar && key.code >= VK_F2 && key.code <= VK_F6) {
        static constexpr UINT kCommands[] = {ID_VIEW_F2, ID_VIEW_F3, ID_VIEW_F4, ID_VIEW_F5,
                                             ID_VIEW_F6};
        // The range test above bounds the index: VK_F4 is 0x73, less 0x71 gives 2, which picks
        // ID_VIEW_F4.
        return {PaneKeyAction::ToFrameCommand, kCommands[key.code - VK_F2]};
      }
      if (!key.isChar && key.code >= VK_LEFT && key.code <= VK_DOWN) return {PaneKeyAction::Own};
      if (!key.isChar && key.code == VK_ESCAPE) return {PaneKeyAction::Swallow};
      return Standard(key);
    case KeyPane::Buttons:
      if (key.isChar && IsDialChar(key.code))
        return {context.editing ? PaneKeyAction::Pass : PaneKeyAction::Own};
      // '+' is not in this list, so it goes to the frame, whose route activates the incoming view
      // before answering.
      if (key.isChar && (key.code == KTR_VMXFER_COMMAND || key.code == KTR_HOLD_KEY ||
                         key.code == KTR_RETURN_KEY))
        return {PaneKeyAction::Own};
      return Standard(key);
  }
  return {PaneKeyAction::Pass};
}

WPARAM VirtualKeyOfQtKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Hangul: return VK_HANGUL;
    case Qt::Key_Hangul_Hanja: return VK_PROCESSKEY;
    case Qt::Key_Left: return VK_LEFT;
    // The arrow codes run left, up, right, down from 0x25 to 0x28, which the lamp card's range
    // test relies on.
    case Qt::Key_Up: return VK_LEFT + 1;
    case Qt::Key_Right: return VK_LEFT + 2;
    case Qt::Key_Down: return VK_DOWN;
    default:
      // Qt numbers its function keys in sequence, so F4 is 2 past F2 and becomes 0x73.
      if (qtKey >= Qt::Key_F2 && qtKey <= Qt::Key_F6)
        return VK_F2 + static_cast<WPARAM>(qtKey - Qt::Key_F2);
      return 0;
  }
}
