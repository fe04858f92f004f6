#pragma once
// The layout object over Qt widgets: twips converted to the screen's pixels with one factor read
// when first needed, controls found among the form's own child widgets, tags in the "Tag"
// property.
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

#include "rostrum/layout.h"

namespace rostrum {

// Twips per pixel of the screen, horizontally and vertically.
double TwipsPerPixelX();
double TwipsPerPixelY();
int PixelsX(double twips);
int PixelsY(double twips);
// Gives the widget a design position and size in twips.
void PlaceInTwips(QWidget* widget, double left, double top, double width, double height);

// A form: its controls are its direct child widgets in creation order; its outer size is that of
// the sub-window around it, or of its own frame when it stands alone.
class FormLayoutWindow : public LayoutWindow {
 public:
  explicit FormLayoutWindow(QWidget* form);
  ~FormLayoutWindow() override;

  double OuterWidth() const override;
  double OuterHeight() const override;
  std::vector<LayoutControl*> Controls() const override;

 private:
  class WidgetControl;
  QSize OuterSize() const;

  QWidget* m_form;
  mutable std::vector<std::unique_ptr<WidgetControl>> m_controls;
};

}  // namespace rostrum
