/*
 * Turns key presses into messages posted to the main frame. PaneVirtualKey picks out the keys sent
 * by code, and PostPaneKey sends that code or, when it is 0, falls back to the typed text.
 */
#include "windows/calllist/pane_keys.h"

#include <QString>

#include "console/messages.h"
#include "console/trace_log.h"
#include "console/views.h"

WPARAM PaneVirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return PANE_VK_RETURN;
    case Qt::Key_Delete: return PANE_VK_DELETE;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Hangul: return 0x15;
    case Qt::Key_Hangul_Hanja: return PANE_VK_PROCESSKEY;
    default: return 0;
  }
}

bool PostPaneChars(const char* viewName, const std::string& text) {
  const QString typed = QString::fromStdString(text);
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  TraceLog("%s - WM_CHAR", viewName);
  if (typed.at(0) == QLatin1Char('-')) TraceLog("%s - KTR_RETURN_KEY", viewName);
  for (QChar character : typed) PostToMainFrame(WMUSER_CHAR, character.unicode(), 1);
  return true;
}

bool PostPaneKey(const char* viewName, WPARAM vk, const std::string& text) {
  if (!vk) return PostPaneChars(viewName, text);
  // The text is ignored once there is a virtual key, and the result is true even when
  // PostToMainFrame finds no frame.
  PostToMainFrame(WMUSER_VIRTUAL_KEY, vk, 1);
  return true;
}

void PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}
