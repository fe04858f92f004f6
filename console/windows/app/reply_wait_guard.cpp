/*
 * Holds back operator input for as long as the object lives. The constructor records the visible
 * top-level windows, puts up the wait cursor and filters the whole application's events; the
 * destructor undoes both. In between, eventFilter sorts widget events by their window: recorded
 * windows lose input, dialogs shown later get an arrow cursor, and the rest passes.
 */
#include "windows/app/reply_wait_guard.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "ui/message_box.h"

CReplyWaitGuard::CReplyWaitGuard(QWidget* frame) : m_frame(frame) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) m_windows.emplace_back(window);
  // A frame that is hidden now was skipped by the loop above; it is guarded too, and listed once.
  if (frame && std::find(m_windows.begin(), m_windows.end(), frame) == m_windows.end())
    m_windows.emplace_back(frame);
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  qApp->installEventFilter(this);
}

CReplyWaitGuard::~CReplyWaitGuard() {
  qApp->removeEventFilter(this);
  // Override cursors form a stack: with two boxes still listed, two arrows and then the wait
  // cursor must come off.
  for (std::size_t i = 0; i < m_later.size(); ++i) QApplication::restoreOverrideCursor();
  QApplication::restoreOverrideCursor();
}

bool CReplyWaitGuard::IsGuarded(const QWidget* window) const {
  return std::any_of(m_windows.begin(), m_windows.end(),
                     [window](const QPointer<QWidget>& guarded) { return guarded == window; });
}

bool CReplyWaitGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  const QWidget* window = widget->window();
  if (!IsGuarded(window)) {
    // Events of a dialog's child widgets arrive here too; only the dialog's own Show and Hide may
    // change the cursor stack.
    if (widget != window || widget->windowType() != Qt::Dialog) return false;
    // A box over the wait asks the operator something: it shows the usual cursor.
    const auto shown = std::find(m_later.begin(), m_later.end(), widget);
    if (event->type() == QEvent::Show && shown == m_later.end()) {
      m_later.emplace_back(widget);
      QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    } else if (event->type() == QEvent::Hide && shown != m_later.end()) {
      m_later.erase(shown);
      QApplication::restoreOverrideCursor();
    }
    return false;
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: ui::Beep(); return true;
    // Dropped without a beep, as the press has already given one.
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    case QEvent::Close:
      // The frame waits with its close for the wait's end itself; another window's close would
      // free what the waiting command may still use.
      if (window == m_frame) return false;
      ui::Beep();
      event->ignore();
      return true;
    default: return false;
  }
}
