/*
 * Converts between twips, 1440 to the inch, and screen pixels, and presents a Qt form to layout
 * code that measures in twips. FormLayoutWindow reports the form's outer size and wraps its direct
 * child widgets; a wrapper reads its widget's tag and geometry and writes a new geometry back.
 * Both directions use the same scale, so an unchanged rectangle returns to the same pixels.
 */
#include "rostrum/form_layout.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVariant>
#include <cmath>

namespace rostrum {
namespace {

constexpr double kTwipsPerInch = 1440.0;

struct Scale {
  double x = 15.0;  // 96 dots per inch when there is no screen
  double y = 15.0;
};

// The first call settles the scale for the whole run; made before the application object exists,
// it would find no screen and stay at 15.
const Scale& ScreenScale() {
  static const Scale scale = [] {
    Scale s;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      if (screen->logicalDotsPerInchX() > 0) s.x = kTwipsPerInch / screen->logicalDotsPerInchX();
      if (screen->logicalDotsPerInchY() > 0) s.y = kTwipsPerInch / screen->logicalDotsPerInchY();
    }
    return s;
  }();
  return scale;
}

}  // namespace

double TwipsPerPixelX() { return ScreenScale().x; }
double TwipsPerPixelY() { return ScreenScale().y; }
// At 144 dots per inch a pixel is 10 twips, so 255 twips make 25.5 pixels and round to 26.
int PixelsX(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelX())); }
int PixelsY(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixelY())); }

void PlaceInTwips(QWidget* widget, double left, double top, double width, double height) {
  widget->setGeometry(PixelsX(left), PixelsY(top), PixelsX(width), PixelsY(height));
}

class FormLayoutWindow::WidgetControl : public LayoutControl {
 public:
  explicit WidgetControl(QWidget* widget) : m_widget(widget) {}

  std::string Tag() const override { return m_widget->property("Tag").toString().toStdString(); }
  std::optional<TwipsRect> Rect() const override {
    const QRect r = m_widget->geometry();
    return TwipsRect{r.x() * TwipsPerPixelX(), r.y() * TwipsPerPixelY(),
                     r.width() * TwipsPerPixelX(), r.height() * TwipsPerPixelY()};
  }
  void Place(const TwipsRect& rect) override {
    PlaceInTwips(m_widget, rect.left, rect.top, rect.width, rect.height);
  }

 private:
  QWidget* m_widget;
};

FormLayoutWindow::FormLayoutWindow(QWidget* form) : m_form(form) {}
FormLayoutWindow::~FormLayoutWindow() = default;

// In an MDI area the title bar and borders belong to the subwindow, so its size is the outer one.
QSize FormLayoutWindow::OuterSize() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(m_form->parentWidget())) return sub->size();
  return m_form->isWindow() ? m_form->frameGeometry().size() : m_form->size();
}

double FormLayoutWindow::OuterWidth() const { return OuterSize().width() * TwipsPerPixelX(); }
double FormLayoutWindow::OuterHeight() const { return OuterSize().height() * TwipsPerPixelY(); }

// Destroys the wrappers of the previous call, so pointers from it must no longer be used;
// m_controls owns the new ones.
std::vector<LayoutControl*> FormLayoutWindow::Controls() const {
  m_controls.clear();
  std::vector<LayoutControl*> controls;
  for (QWidget* child : m_form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    m_controls.push_back(std::make_unique<WidgetControl>(child));
    controls.push_back(m_controls.back().get());
  }
  return controls;
}

}  // namespace rostrum
