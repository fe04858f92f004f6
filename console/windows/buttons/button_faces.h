#pragma once
// The picture buttons of the buttons view: each draws one of its faces (normal and focused,
// pressed, disabled) and keeps a caption that is read but never shown.
#include <QAbstractButton>
#include <QPixmap>
#include <string>

#include "win/types.h"

inline constexpr int BUTTON_PIXELS = 33;

// The picture of a button bitmap: 600 to 629 are drawn, 630 to 659 are their pressed faces and
// 660 to 689 their disabled ones. A null pixmap for any other id.
QPixmap ButtonFace(UINT bitmapId);

class CPictureButton : public QAbstractButton {
 public:
  explicit CPictureButton(QWidget* parent);

  // The set of faces that starts at firstBitmap (first, +30 pressed, first focused, +60
  // disabled).
  void SetFaces(UINT firstBitmap);
  UINT GetFirstFace() const { return m_nFirstFace; }
  void SetCaption(const std::string& caption) { m_strCaption = caption; }
  const std::string& GetCaption() const { return m_strCaption; }
  QSize sizeHint() const override { return {BUTTON_PIXELS, BUTTON_PIXELS}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  UINT m_nFirstFace = 0;
  QPixmap m_normal, m_pressed, m_disabled;
  std::string m_strCaption;
};
