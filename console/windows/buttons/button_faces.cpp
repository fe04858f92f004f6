/*
 * Turns a bitmap id into a button picture and paints it. ButtonFace loads one drawn SVG and
 * derives the pressed and disabled looks from it; CPictureButton keeps the three pixmaps that
 * SetFaces fetched, so a repaint only chooses between them.
 */
#include "windows/buttons/button_faces.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr UINT kFirstDrawn = 600;
constexpr UINT kDrawnCount = 30;

QPixmap Drawn(UINT id) { return QPixmap(QStringLiteral(":/buttons/%1.svg").arg(id)); }

// The pressed face: the picture darkened and shifted by a pixel, as a button that went in.
QPixmap Pressed(const QPixmap& face) {
  QPixmap pressed(face.size());
  // A new QPixmap holds undefined pixels, and the shading below relies on uncovered ones having
  // zero alpha.
  pressed.fill(Qt::transparent);
  QPainter painter(&pressed);
  painter.drawPixmap(1, 1, face);
  // SourceAtop keeps the destination's alpha, so the shade darkens the picture and leaves its
  // transparent surroundings clear.
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(pressed.rect(), QColor(0, 0, 0, 70));
  return pressed;
}

QPixmap Disabled(const QPixmap& face) {
  QImage image = face.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Washes the picture out towards white: black 0 becomes 128, white 255 stays 255.
      const int grey = 128 + qGray(pixel) / 2;
      image.setPixel(x, y, qRgba(grey, grey, grey, qAlpha(pixel)));
    }
  }
  return QPixmap::fromImage(image);
}

}  // namespace

QPixmap ButtonFace(UINT bitmapId) {
  if (bitmapId < kFirstDrawn || bitmapId >= kFirstDrawn + 3 * kDrawnCount) return {};
  // Id 641 gives offset 11 and quotient 1: picture 611, pressed.
  const UINT offset = (bitmapId - kFirstDrawn) % kDrawnCount;
  const QPixmap face = Drawn(kFirstDrawn + offset);
  if (face.isNull()) return {};
  switch ((bitmapId - kFirstDrawn) / kDrawnCount) {
    case 0: return face;
    case 1: return Pressed(face);
    default: return Disabled(face);
  }
}

CPictureButton::CPictureButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  resize(BUTTON_PIXELS, BUTTON_PIXELS);
}

void CPictureButton::SetFaces(UINT firstBitmap) {
  m_nFirstFace = firstBitmap;
  m_normal = ButtonFace(firstBitmap);
  m_pressed = ButtonFace(firstBitmap + 30);
  m_disabled = ButtonFace(firstBitmap + 60);
  if (!m_normal.isNull()) resize(m_normal.size());
  update();
}

void CPictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap& face = !isEnabled() ? m_disabled : isDown() ? m_pressed : m_normal;
  if (!face.isNull()) painter.drawPixmap(rect(), face);
  if (hasFocus()) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // drawRect reaches one pixel past the rectangle's width and height, so -3 leaves the same
    // two-pixel margin as at the left and top.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}
