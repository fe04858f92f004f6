/*
 * Shows a frameless, centred progress window and holds the application's wait cursor while it is
 * up. Create builds the label, attaches the widget, takes the cursor and sets the first text;
 * SetProgressText then swaps the text. OnClose and the destructor both give the cursor back, and a
 * flag they share keeps that to once.
 */
#include "windows/dialogs/dlg_init_msg.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ui/message_box.h"
#include "ui/strings.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 310;

}  // namespace

CDlgInitMsg::CDlgInitMsg(HWND parent) : m_hWndParent(parent) {}

CDlgInitMsg::~CDlgInitMsg() { EndWaitCursor(); }

void CDlgInitMsg::EndWaitCursor() {
  // Qt stacks override cursors, so one restore must match one set; a second call here would pop a
  // cursor set elsewhere.
  if (!m_bWaitCursor) return;
  m_bWaitCursor = false;
  QApplication::restoreOverrideCursor();
}

BOOL CDlgInitMsg::Create(HWND owner) {
  if (owner) m_hWndParent = owner;
  // A failure here returns before the cursor is touched, so nothing has to be undone.
  if (!CreateEx(nullptr, ui::LoadString(IDS_APP_TITLE), m_hWndParent)) return FALSE;
  // Owned by the main window, it stays in front of it.
  CWnd* parent = FromHandle(m_hWndParent);
  auto* dialog = new QDialog(parent ? parent->GetWidget() : nullptr,
                             Qt::SplashScreen | Qt::FramelessWindowHint);
  dialog->setObjectName(QStringLiteral("IDD_%1").arg(IDD_INIT_MSG));
  auto* text = new QLabel(dialog);
  text->setObjectName(QString::number(IDC_INIT_MSG_TEXT));
  text->setAlignment(Qt::AlignCenter);
  QPalette colours = text->palette();
  colours.setColor(QPalette::WindowText, QColor::fromRgb(INIT_MSG_TEXT_COLOUR));
  text->setPalette(colours);
  text->setGeometry(120, 190, 200, 60);
  QRect desktop(0, 0, 1024, 768);
  if (QScreen* screen = QGuiApplication::primaryScreen()) desktop = screen->geometry();
  // Half the window is taken from half the screen: on 1024 by 768 the corner lands at 512 - 240 =
  // 272 and 384 - 155 = 229.
  dialog->setGeometry(desktop.width() / 2 - kWidth / 2, desktop.height() / 2 - kHeight / 2, kWidth,
                      kHeight);
  AttachWidget(dialog);
  if (!m_bWaitCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bWaitCursor = true;
  }
  // This must follow AttachWidget, as the label is looked up through GetWidget.
  SetProgressText(IDS_INITIALIZING);
  return TRUE;
}

void CDlgInitMsg::SetProgressText(UINT stringId) {
  // The id is kept even when there is no widget to show it.
  m_nTextId = stringId;
  QWidget* dialog = GetWidget();
  if (!dialog) return;
  if (auto* text = dialog->findChild<QLabel*>(QString::number(IDC_INIT_MSG_TEXT))) {
    text->setText(QString::fromStdString(ui::LoadString(stringId)));
    // Paints at once instead of waiting for the event loop, so the text appears even if the thread
    // stays busy.
    text->repaint();
  }
}

void CDlgInitMsg::OnClose() {
  EndWaitCursor();
  SetWindowText(ui::LoadString(IDS_APP_TITLE));
  DestroyWindow();
}
