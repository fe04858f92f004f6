/*
 * Builds a dialog's window and widget and runs it modeless or modal. Buttons, Esc and the title
 * bar post WM_COMMAND to the dialog's window, and OnCommand turns IDOK and IDCANCEL into OnOK and
 * OnCancel. EndDialog stores the result and sets the flag that DoModal's message loop waits for. A
 * handler, when set, answers DoModal in place of that loop.
 */
#include "ui/dialog.h"

#include <QPushButton>
#include <mutex>

#include "ui/message_loop.h"

namespace {

std::mutex g_handlerMutex;
ui::ModalDialogHandler g_handler;

}  // namespace

CDialog::CDialog(UINT templateId, HWND parent) : m_nTemplateId(templateId), m_hWndParent(parent) {}

BOOL CDialog::Build() {
  if (!CreateEx(m_lpszClassName, GetWindowText(), m_hWndParent)) return FALSE;
  QDialog* dialog = CreateDialogWidget();
  dialog->setObjectName(QStringLiteral("IDD_%1").arg(m_nTemplateId));
  const HWND hwnd = GetSafeHwnd();
  // Esc and the title bar's close end the dialog through IDCANCEL, as the buttons do.
  QObject::connect(dialog, &QDialog::rejected, dialog,
                   [hwnd] { ::PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0); });
  AttachWidget(dialog);
  // Cleared before OnInitDialog, so an EndDialog call made there still counts and DoModal's wait
  // returns at once.
  m_bEnded = false;
  OnInitDialog();
  return TRUE;
}

QDialog* CDialog::CreateDialogWidget() { return new QDialog; }

BOOL CDialog::Create() {
  if (!Build()) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  if (!Build()) return -1;
  ui::ModalDialogHandler handler;
  {
    std::lock_guard lock(g_handlerMutex);
    // Copied out so that the handler runs without the lock and may itself open a dialog or set
    // another handler.
    handler = g_handler;
  }
  INT_PTR result;
  if (handler) {
    result = handler(*this);
  } else {
    GetWidget()->setWindowModality(Qt::ApplicationModal);
    ShowWindow(SW_SHOW);
    ui::PumpMessagesUntil([this] { return m_bEnded; });
    result = m_nResult;
  }
  DestroyWindow();
  return result;
}

void CDialog::EndDialog(int result) {
  m_nResult = result;
  m_bEnded = true;
  // The widget is only hidden; DoModal destroys the window after its loop has returned.
  if (QWidget* widget = GetWidget()) widget->hide();
}

QWidget* CDialog::GetDlgItem(int id) const {
  QWidget* widget = GetWidget();
  // Controls are found by object name, the decimal id that MakeCommandButton sets: id 12 is looked
  // up as "12".
  return widget ? widget->findChild<QWidget*>(QString::number(id)) : nullptr;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (wParam & 0xFFFF) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

namespace ui {

void SetModalDialogHandler(ModalDialogHandler handler) {
  std::lock_guard lock(g_handlerMutex);
  g_handler = std::move(handler);
}

QWidget* MakeCommandButton(QWidget* parent, const QString& text, int id, HWND window) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::number(id));
  QObject::connect(button, &QPushButton::clicked, button,
                   [window, id] { PostMessage(window, WM_COMMAND, static_cast<WPARAM>(id), 0); });
  return button;
}

}  // namespace ui
