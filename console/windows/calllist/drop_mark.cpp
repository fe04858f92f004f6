/*
 * Draws a translucent wash and a solid frame over a rectangle of the parent; the mark's own
 * visibility is its only state.
 */
#include "windows/calllist/drop_mark.h"

#include <QPainter>

namespace {

constexpr int kFrame = 3;

}  // namespace

CDropMark::CDropMark(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void CDropMark::Mark(const QRect& rect) {
  if (rect.isEmpty()) {
    hide();
    return;
  }
  setGeometry(rect);
  raise();
  show();
  update();
}

void CDropMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor colour = QColor::fromRgb(DROP_MARK_COLOUR);
  QColor wash = colour;
  wash.setAlpha(40);
  painter.fillRect(rect(), wash);
  QPen pen(colour);
  pen.setWidth(kFrame);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the outline, so each side moves in by 1.5 pixels to keep the whole frame
  // inside the widget.
  painter.drawRect(
      QRectF(rect()).adjusted(kFrame / 2.0, kFrame / 2.0, -kFrame / 2.0, -kFrame / 2.0));
}
