#pragma once
// Answers Console's modal dialogs in place of the operator: the script types and presses in the
// dialog, which then ends as it would; the message boxes it shows are kept and answered OK.
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <vector>

#include "testing/gui_app.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "windows/dialogs/console_dialog.h"

namespace dialog_test {

class DialogAnswers {
 public:
  using Script = std::function<void(CConsoleDialog&)>;
  explicit DialogAnswers(Script script) {
    ui_test::GuiApp();
    ui::SetModalDialogHandler([this, script](CDialog& dialog) -> INT_PTR {
      auto& console = dynamic_cast<CConsoleDialog&>(dialog);
      script(console);
      // Still open: the operator gives up.
      return console.EndedWith().value_or(IDCANCEL);
    });
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request);
      return IDOK;
    });
  }
  ~DialogAnswers() {
    ui::SetModalDialogHandler(nullptr);
    ui::SetMessageBoxHandler(nullptr);
  }
  DialogAnswers(const DialogAnswers&) = delete;
  DialogAnswers& operator=(const DialogAnswers&) = delete;

  std::vector<ui::MessageBoxRequest> boxes;
};

// Key presses into the widget one character at a time, '\b' for backspace, as typed.
inline void Type(QWidget* widget, const QString& keys) {
  for (QChar c : keys) {
    const int key = c == u'\b' ? int{Qt::Key_Backspace} : int{c.toUpper().unicode()};
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == u'\b' ? QString() : QString(c));
    QApplication::sendEvent(widget, &press);
  }
}

inline void PressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

inline void Press(CDialog& dialog, int id) {
  dialog.SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
}

}  // namespace dialog_test
