/*
 * Shows message boxes and beeps, either of which a handler can take over. The type packs several
 * choices: the low four bits pick the buttons, the next four the icon, and MB_DEFBUTTON2 makes the
 * second button the default. MessageBoxFromIds loads its texts and calls MessageBox, which asks
 * the handler when one is set and otherwise runs a Qt box and translates the pressed button into
 * its id. One mutex guards both handlers.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <mutex>

#include "ui/strings.h"

namespace {

std::mutex g_handlerMutex;
ui::MessageBoxHandler g_handler;
std::function<void()> g_beepHandler;

QMessageBox::Icon IconOf(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // A null result, as for a window of another process, gives a box without a parent.
  CWnd* window = FromHandle(owner);
  QMessageBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, window ? window->GetWidget() : nullptr);
  struct Choice {
    QMessageBox::StandardButton button;
    int result;
  };
  std::vector<Choice> choices;
  switch (type & 0x0F) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNOCANCEL:
      choices = {
          {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  for (const Choice& choice : choices) box.addButton(choice.button);
  if ((type & MB_DEFBUTTON2) && choices.size() > 1) box.setDefaultButton(choices[1].button);
  // exec runs its own event loop, so posted messages and timers are still handled while the box is
  // open.
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Choice& choice : choices) {
    if (choice.button == pressed) return choice.result;
  }
  // Closed without a button: the box's cancel answer.
  return (type & 0x0F) == MB_YESNO ? IDNO : (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
}

}  // namespace

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  ui::MessageBoxHandler handler;
  {
    std::lock_guard lock(g_handlerMutex);
    handler = g_handler;
  }
  // Called after the lock is released, so the handler may show another box or replace itself.
  if (handler) return handler(ui::MessageBoxRequest{owner, text, caption, type});
  return Show(owner, text, caption, type);
}

int MessageBoxFromIds(HWND owner, UINT textId, UINT type, UINT captionId) {
  // An owner that is no window gives 0 and no box, whereas MessageBox would show one without a
  // parent.
  if (!IsWindow(owner)) return 0;
  return MessageBox(owner, ui::LoadString(textId), ui::LoadString(captionId), type);
}

namespace ui {

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_handlerMutex);
  g_handler = std::move(handler);
}

void Beep() {
  std::function<void()> handler;
  {
    std::lock_guard lock(g_handlerMutex);
    handler = g_beepHandler;
  }
  // With neither a handler nor an application object the call stays silent.
  if (handler)
    handler();
  else if (QCoreApplication::instance())
    QApplication::beep();
}

void SetBeepHandler(std::function<void()> handler) {
  std::lock_guard lock(g_handlerMutex);
  g_beepHandler = std::move(handler);
}

}  // namespace ui
