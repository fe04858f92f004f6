/*
 * Gives a pane its window and body, and passes keys and focus from Qt widgets on to the pane. A
 * key press on the body goes through ForwardKeyPress to the virtual PreTranslateKey, and a refused
 * key goes back to Qt. The kind set at construction decides both the view id and the title, and so
 * whether Create adds a strip.
 */
#include "windows/frame/console_pane.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include "console/messages.h"
#include "ui/strings.h"

namespace {

// The title strip's colours until the document's "Title Bk" and "Title Text" reach the views.
const QColor kTitleBack(120, 158, 82);
const QColor kTitleText(255, 255, 255);
constexpr int kTitleHeight = 24;
constexpr int kTextBottom = 20;

class TitleStrip : public QWidget {
 public:
  explicit TitleStrip(CPaneTitle title)
      : m_key(QString::fromStdString(title.keyId ? ui::LoadString(title.keyId) : std::string())),
        m_title(QString::fromStdString(ui::LoadString(title.titleId))) {
    setFixedHeight(kTitleHeight + 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width();
    // A QRect made from two points includes both corners, so the fill covers rows 1 to 24 of the
    // 26 and leaves a one-pixel border on each side.
    painter.fillRect(QRect(QPoint(1, 1), QPoint(w - 2, kTitleHeight)), kTitleBack);
    painter.setPen(kTitleText);
    const QFontMetrics metrics = painter.fontMetrics();
    // drawText wants a baseline, so the descent comes off the bottom edge: with a descent of 4 the
    // text sits on 16.
    const int baseline = kTextBottom - metrics.descent();
    if (!m_key.isEmpty()) painter.drawText(3, baseline, m_key);
    painter.drawText(w / 2 - metrics.horizontalAdvance(m_title) / 2, baseline, m_title);
  }

 private:
  QString m_key;
  QString m_title;
};

}  // namespace

bool CFocusKeysTarget::ForwardKeyPress(const QKeyEvent& event, UINT control) {
  return PreTranslateKey(event.key(), event.text().toStdString(), control);
}

bool CFocusKeysTarget::ForwardChildEvent(const QEvent& event, bool focusCounts, UINT control) {
  // A focus arrival is reported but not consumed: the result stays false, so the child can still
  // handle its own focus.
  if (event.type() == QEvent::FocusIn && focusCounts) OnSetFocus();
  if (event.type() == QEvent::KeyPress)
    return ForwardKeyPress(static_cast<const QKeyEvent&>(event), control);
  return false;
}

void CPaneBody::keyPressEvent(QKeyEvent* event) {
  if (!m_target.ForwardKeyPress(*event)) QWidget::keyPressEvent(event);
}

CConsolePane::CConsolePane(ConsoleView kind) : m_kind(kind) {}

UINT CConsolePane::GetViewId() const { return ViewIdOf(m_kind); }

UINT CConsolePane::ViewIdOf(ConsoleView kind) {
  switch (kind) {
    case ConsoleView::Active: return IDD_ACTIVE;
    case ConsoleView::Buttons: return IDD_BUTTONS;
    case ConsoleView::Find: return IDD_FIND;
    case ConsoleView::BLF: return IDD_BLF;
    case ConsoleView::Incoming: return IDD_INCOMING;
    case ConsoleView::Held: return IDD_HELD;
    case ConsoleView::Queue: return IDD_Q;
    case ConsoleView::Groups: return IDD_GROUPS;
    case ConsoleView::InfoBoard: return IDD_INFOBOARD;
  }
  return IDD_INFOBOARD;
}

// A titleId of 0 makes Create leave out the strip; a keyId of 0 alone, as for the queue, only
// leaves its left side empty.
CPaneTitle CConsolePane::TitleOf(ConsoleView kind) {
  switch (kind) {
    case ConsoleView::Incoming: return {10006, 10001};
    case ConsoleView::Active: return {10007, 10002};
    case ConsoleView::Held: return {10008, 10003};
    case ConsoleView::Find: return {10166, 10005};
    case ConsoleView::Queue: return {0, 10004};
    default: return {};
  }
}

BOOL CConsolePane::Create() {
  // The window comes first, so a failure here leaves no widget behind.
  if (!CreateEx(nullptr, std::string())) return FALSE;
  auto* body = new QFrame;
  body->setFrameShape(QFrame::StyledPanel);
  body->setObjectName(QStringLiteral("pane-%1").arg(GetViewId()));
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (const CPaneTitle title = TitleOf(m_kind); title.titleId)
    layout->addWidget(new TitleStrip(title));
  layout->addStretch(1);
  body->setFocusPolicy(Qt::StrongFocus);
  AttachWidget(body);
  return TRUE;
}

IConsoleDocument* CConsolePane::GetDocument() {
  // The qualified call keeps this override from calling itself. The result is null when the
  // framework's document does not implement IConsoleDocument.
  return dynamic_cast<IConsoleDocument*>(CView::GetDocument());
}
