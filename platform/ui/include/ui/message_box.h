#pragma once
// Message boxes. Texts are UTF-8. A test installs a handler that answers in place of the user,
// so that no box blocks a test.
#include <functional>
#include <string>

#include "ui/window.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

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

}  // namespace ui
