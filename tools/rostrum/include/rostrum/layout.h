#pragma once
// Keeps a window's tagged controls in place as the window is resized: each control is registered
// with its distances to the window's edges and moved and resized by the letters of its tag.
// Positions and sizes are in twips.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rostrum {

inline constexpr std::int32_t LAYOUT_LEFT = 0x01;
inline constexpr std::int32_t LAYOUT_RIGHT = 0x02;
inline constexpr std::int32_t LAYOUT_TOP = 0x04;
inline constexpr std::int32_t LAYOUT_BOTTOM = 0x08;
inline constexpr std::int32_t LAYOUT_SCALE_LEFT = 0x10;
inline constexpr std::int32_t LAYOUT_SCALE_TOP = 0x20;
inline constexpr std::int32_t LAYOUT_SCALE_WIDTH = 0x40;
inline constexpr std::int32_t LAYOUT_SCALE_HEIGHT = 0x80;

struct TwipsRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// A control as the layout sees it.
class LayoutControl {
 public:
  virtual ~LayoutControl() = default;
  virtual std::string Tag() const = 0;
  // Relative to the window's client area; nullopt for a control without a position.
  virtual std::optional<TwipsRect> Rect() const = 0;
  virtual void Place(const TwipsRect& rect) = 0;
};

// A window as the layout sees it: its outer size (borders and caption included) and its controls
// in the window's own order.
class LayoutWindow {
 public:
  virtual ~LayoutWindow() = default;
  virtual double OuterWidth() const = 0;
  virtual double OuterHeight() const = 0;
  virtual std::vector<LayoutControl*> Controls() const = 0;
};

// One registered control.
struct clsControl {
  std::int32_t LeftIndent = 0;
  std::int32_t RightIndent = 0;
  std::int32_t TopIndent = 0;
  std::int32_t BottomIndent = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t style = 0;
  LayoutControl* ctrl = nullptr;
};

class clsLayout {
 public:
  void SetLayout(const LayoutWindow& window);
  void RedrawLayout();

  static std::int32_t ParseTagFlags(std::string_view tag);
  static std::int32_t NonNegative(std::int32_t value) { return value < 0 ? 0 : value; }

  const std::vector<clsControl>& LaidOutControls() const { return m_laidOutControls; }
  std::int32_t BaseWidth() const { return m_baseWidth; }
  std::int32_t BaseHeight() const { return m_baseHeight; }

 private:
  void AddControl(LayoutControl* control, std::int32_t flags);

  const LayoutWindow* m_window = nullptr;
  std::vector<clsControl> m_laidOutControls;
  std::int32_t m_baseWidth = 0;
  std::int32_t m_baseHeight = 0;
};

}  // namespace rostrum
