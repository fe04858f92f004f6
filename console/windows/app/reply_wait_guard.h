#pragma once
// While the engine waits for a reply the windows stay alive, but nothing the operator does may
// reach the exchange or take the windows away under the wait: the windows open when the wait
// began answer keys and mouse presses with a beep and drop them, and the wait cursor shows.
// Boxes the wait's own events open later are answered as usual, with the usual cursor.
#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

class CReplyWaitGuard : public QObject {
 public:
  // frame: the main window, which defers its own close until the wait has ended; null when there
  // is none.
  explicit CReplyWaitGuard(QWidget* frame);
  ~CReplyWaitGuard() override;
  CReplyWaitGuard(const CReplyWaitGuard&) = delete;
  CReplyWaitGuard& operator=(const CReplyWaitGuard&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsGuarded(const QWidget* window) const;

  QPointer<QWidget> m_frame;
  std::vector<QPointer<QWidget>> m_windows;
  // The boxes and dialogs shown since, each with the arrow cursor it put over the wait's.
  std::vector<QPointer<QWidget>> m_later;
};
