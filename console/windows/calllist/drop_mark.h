#pragma once
// The mark over the place a drag would land: a thick frame shown while a dragged call or lamp is
// over a target that would take it, moved as the drag moves and gone when the drag moves off,
// leaves or ends. It lets the pointer's events through to the target below it.
#include <QRect>
#include <QWidget>

class CDropMark : public QWidget {
 public:
  explicit CDropMark(QWidget* parent);
  // Frames rect, in the parent's coordinates; a null rect clears the mark.
  void Mark(const QRect& rect);
  void Clear() { Mark({}); }
  bool IsMarked() const { return !isHidden(); }
  // What is framed, null when nothing.
  QRect Marked() const { return IsMarked() ? geometry() : QRect(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The mark's frame colour.
inline constexpr QRgb DROP_MARK_COLOUR = qRgb(230, 100, 0);
