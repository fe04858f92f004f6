#pragma once
// Message boxes. Texts are UTF-8. A test installs a handler that answers in place of the user,
// so that no box blocks a test.
#include <functional>
#include <string>

#include "ui/window.h"
#include "win/dialog_codes.h"

// The string id of the application title, the caption of Console's message boxes.
inline constexpr UINT IDS_APP_TITLE = 57344;

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
// Text and caption from the string table. 0, with nothing shown, when the owner is not a window.
int MessageBoxFromIds(HWND owner, UINT textId, UINT type, UINT captionId = IDS_APP_TITLE);

namespace ui {

struct MessageBoxRequest {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Replaces showing boxes for the whole process (an empty handler restores showing them).
void SetMessageBoxHandler(MessageBoxHandler handler);

// The system's default beep.
void Beep();
// Hears every beep in place of the speaker, for the whole process (empty: the speaker again).
void SetBeepHandler(std::function<void()> handler);

}  // namespace ui
