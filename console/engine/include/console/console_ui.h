#pragma once
// What the engine shows goes through this: Console's windows implement it with widgets, tests
// answer it themselves. The engine never includes a widget.
#include <string>

#include "win/dialog_codes.h"
#include "win/types.h"

class IConsoleUi {
 public:
  virtual ~IConsoleUi() = default;

  // A message box over the main window, captioned with the application title; type takes the
  // MB_ styles. The button chosen (IDOK, IDYES, ...), 0 when nothing could be shown.
  virtual int MessageBox(UINT textId, UINT type) = 0;
  virtual int MessageBox(const std::string& text, UINT type) = 0;
  // A modal dialog by its template id (IDD_...): what it ended with, -1 when there is no such
  // dialog or it could not be made.
  virtual INT_PTR ShowDialog(UINT dialogId) = 0;

  // The start-up progress window. Called from the start-up thread, which must never wait for the
  // GUI: each call is handed to the GUI thread and returns at once.
  virtual void ShowInitMessage() = 0;
  virtual void SetInitMessageText(UINT textId) = 0;
  virtual void CloseInitMessage() = 0;
};
