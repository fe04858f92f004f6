/*
 * Shows a message box by string id, but returns 0 without asking the UI when the owner has no
 * window.
 */
#include "console/message_boxes.h"

int MessageBoxFromIds(IConsoleUi& ui, IConsoleWindow* owner, UINT textId, UINT type) {
  if (!owner || !owner->HasWindow()) return 0;
  return ui.MessageBox(textId, type);
}
