#pragma once
// The keyboard path of Console: which pane the operator worked in last, the frame's accelerator
// table, where the frame sends each character and special key, and what each pane's key filter
// hands to the frame. All plain tables; the frame and the panes carry out what they say.
#include <optional>
#include <span>
#include <vector>

#include "console/views.h"
#include "win/types.h"
#include "windows/frame/button_ids.h"

// The virtual keys that pass between the panes and the frame.
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_HANGUL = 0x15;  // input-language toggle
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_INSERT = 0x2D;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_PROCESSKEY = 0xE5;  // IME composition
inline constexpr WPARAM VK_F2 = 0x71;
inline constexpr WPARAM VK_F6 = 0x75;

// One thing the frame does for a key, in order.
struct FrameKeyStep {
  enum Kind {
    Activate,       // make the pane the active one, which gives it the focus
    Post,           // post message (wParam, lParam) to the pane
    Send,           // send it: handled before the next step
    RedoDiversion,  // CCastrelDoc::RedoDiversion(-1)
  };
  Kind kind;
  ConsoleView pane = ConsoleView::Buttons;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool operator==(const FrameKeyStep&) const = default;
};
using FrameKeyRoute = std::vector<FrameKeyStep>;

// CMainFrame::OnUserChar: character c with the key data of its WM_CHAR.
FrameKeyRoute RouteUserChar(WPARAM c, LPARAM keyData);
// CMainFrame::OnUserVirtualKey, by the focused pane's identity.
FrameKeyRoute RouteVirtualKey(WPARAM key, LPARAM keyData, UINT focusedId);
// CMainFrame::OnF2 to OnF6 by their commands (32780 to 32782, 32797, 32798); empty for others.
FrameKeyRoute RouteFunctionKey(UINT command);
// The log line of a function key's handler; null for others.
const char* FunctionKeyLog(UINT command);
// CMainFrame::OnMoveFocus with the identity to focus.
FrameKeyRoute RouteMoveFocus(UINT id, UINT focusedId);

// The pane the operator had the focus in last: its identity and view (0 and none at start).
// The BLF and groups views count as the find bar, so the lamp area is one pane.
class CFocusRecord {
 public:
  struct Change {
    bool same = false;                     // the identity was already held: nothing changes
    std::optional<ConsoleView> killFocus;  // the pane that gets WMUSER_KILL_FOCUS
  };
  // CMainFrame::OnChildViewFocused.
  Change OnChildViewFocused(UINT id);
  UINT GetId() const { return m_nId; }
  std::optional<ConsoleView> GetView() const { return m_view; }

 private:
  UINT m_nId = 0;
  std::optional<ConsoleView> m_view;
};

// Accelerator table 128. Commands without a handler are listed but not bound, so that the
// edit fields keep their own copy, paste, cut and undo.
struct Accelerator {
  int qtKey;
  int qtModifiers;  // Qt::KeyboardModifiers as int
  UINT command;
  bool bound;
};
std::span<const Accelerator> AcceleratorTable();

// The panes' key filters. Keys reach them as a WM_CHAR (a character) or a WM_KEYDOWN (a
// virtual key).
enum class KeyPane { Incoming, Queue, Held, Active, BLF, Groups, InfoBoard, LampCard, Buttons };
struct PaneKey {
  bool isChar;
  WPARAM code;
};
// What the pane is doing as the key comes.
struct PaneKeyContext {
  bool editing = false;        // groups: a name is edited; active: a caller field has the focus
  bool onOrbitButton = false;  // held view: an orbit button has the focus
};
struct PaneKeyAction {
  enum Kind {
    Pass,            // normal processing
    ToFrame,         // post WMUSER_CHAR or WMUSER_VIRTUAL_KEY to the frame, consumed
    ToFrameCommand,  // post WM_COMMAND (command) to the frame, consumed
    Own,             // the pane acts on it itself (its view's job), consumed
    Swallow,         // consumed, nothing done
  };
  Kind kind;
  UINT command = 0;
  bool operator==(const PaneKeyAction&) const = default;
};
PaneKeyAction FilterPaneKey(KeyPane pane, PaneKey key, PaneKeyContext context = {});

// The Windows virtual key of a Qt key, 0 when the filters have no use for it.
WPARAM VirtualKeyOfQtKey(int qtKey);
