/*
 * Splits a tip's text into lines and draws them in a frameless tool-tip window laid over the item
 * they describe. Show measures the lines in the owner's font and stores lines, line height and hot
 * rectangle, which the widget reads back to paint and to judge mouse moves. Create must come
 * first, as Show does nothing without a widget and an owner. Button events, and moves outside the
 * hot rectangle, hide the window and are sent again to the owner's widget beneath.
 */
#include "windows/blf/multi_line_tip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "ui/window.h"

namespace {

constexpr int kTextTop = 2;
constexpr int kWidthPadding = 3;

}  // namespace

std::vector<std::string> SplitTipText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <=, a text ending in "\n" gets one more pass whose empty part is dropped; "a\n\nb" gives
  // "a" and "b". At the last part end is the size, so start passes it and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r'))
      part.pop_back();
    if (!part.empty()) lines.push_back(std::move(part));
    start = end + 1;
  }
  return lines;
}

class CMultiLineTipWidget : public QWidget {
 public:
  explicit CMultiLineTipWidget(CMultiLineTip& tip)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        m_tip(tip) {
    setObjectName(QString::fromLatin1(MULTILINE_TIP_CLASS));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, moves would arrive only while a button is held, and the tip would not
    // notice the mouse leaving.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    int y = kTextTop;
    for (const std::string& line : m_tip.m_lines) {
      painter.drawText(0, y + metrics.ascent(), QString::fromStdString(line));
      y += m_tip.m_nLineHeight;
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (m_tip.m_hot.contains(event->position().toPoint())) return;
    PassOn(event);
  }
  // The tip is only a picture over the lamp: a click belongs to the lamp.
  void mousePressEvent(QMouseEvent* event) override { PassOn(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { PassOn(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { PassOn(event); }

 private:
  void PassOn(QMouseEvent* event) {
    hide();
    QWidget* owner = m_tip.m_pOwner;
    if (!owner) return;
    const QPointF global = event->globalPosition();
    // The deepest child finding is left to the owner, which takes the event itself when no child
    // lies at the point.
    QWidget* target = owner->childAt(owner->mapFromGlobal(global.toPoint()));
    if (!target) target = owner;
    QMouseEvent passed(event->type(), target->mapFromGlobal(global), global, event->button(),
                       event->buttons(), event->modifiers());
    QApplication::sendEvent(target, &passed);
  }

  CMultiLineTip& m_tip;
};

CMultiLineTip::CMultiLineTip() {
  // The class is registered with the first tip.
  if (!IsClassRegistered(MULTILINE_TIP_CLASS)) {
    WNDCLASS wndClass{};
    wndClass.lpszClassName = MULTILINE_TIP_CLASS;
    RegisterClass(&wndClass);
  }
}

// The widget has no parent and holds a reference to this tip, so it must go with it.
CMultiLineTip::~CMultiLineTip() { delete m_pWidget.data(); }

bool CMultiLineTip::Create(QWidget* owner) {
  m_pOwner = owner;
  if (!m_pWidget) m_pWidget = new CMultiLineTipWidget(*this);
  return true;
}

QWidget* CMultiLineTip::Widget() const { return m_pWidget; }

bool CMultiLineTip::IsVisible() const { return m_pWidget && m_pWidget->isVisible(); }

void CMultiLineTip::Hide() {
  if (IsVisible()) m_pWidget->hide();
}

void CMultiLineTip::Show(const QRect& itemRect, const QRect&, const std::string& text, int offset) {
  if (!m_pWidget || !m_pOwner || itemRect.isEmpty() || IsVisible()) return;
  if (!QApplication::activeWindow()) return;
  // Both corners belong to the rectangle. A 50 by 16 item with offset 4 gives (-5, -1) to (46, 17)
  // in the tip's coordinates: the item plus one pixel left, above and right, and two below.
  m_hot = QRect(QPoint(-1 - offset, -1), QPoint(itemRect.width() - offset, itemRect.height() + 1));
  m_pWidget->setFont(m_pOwner->font());
  const QFontMetrics metrics(m_pOwner->font());
  m_nLineHeight = metrics.height();
  m_lines = SplitTipText(text);
  if (m_lines.empty()) return;
  int width = 0;
  for (const std::string& line : m_lines)
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(line)));
  // One line keeps the item's height; with height 16 and line height 14, three lines give 16 + 28
  // = 44.
  const int height = itemRect.height() + static_cast<int>(m_lines.size() - 1) * m_nLineHeight;
  const QPoint at = m_pOwner->mapToGlobal(itemRect.topLeft()) + QPoint(offset, 0);
  m_pWidget->setGeometry(at.x(), at.y(), width + kWidthPadding, height);
  m_pWidget->show();
  m_pWidget->raise();
}
