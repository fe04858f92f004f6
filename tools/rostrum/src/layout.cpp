/*
 * Keeps tagged controls in place while their window changes size, in whole twips. SetLayout
 * records the window's outer size and each tagged control's size and distances to the four edges;
 * RedrawLayout works from those records, so rounding does not build up over many resizes. One
 * routine serves both directions, given different flags. Window and controls are held by bare
 * pointer and must live as long as the layout uses them.
 */
#include "rostrum/layout.h"

#include <algorithm>
#include <cmath>

namespace rostrum {
namespace {

std::int32_t Twips(double value) { return static_cast<std::int32_t>(std::lround(value)); }

// True only when all bits of which are set, so a combined mask asks for both edges at once.
bool Has(std::int32_t flags, std::int32_t which) { return (flags & which) == which; }

// A recorded measure times the current extent over the extent at registration, unrounded.
double Scaled(std::int32_t measure, std::int32_t extent, std::int32_t base) {
  // The product needs 64 bits: 60000 times 60000 is already beyond the 32-bit range. Callers rule
  // out a zero base.
  return static_cast<double>(static_cast<std::int64_t>(measure) * extent) / base;
}

// The flags of one direction: across (left, right, width) or down (top, bottom, height).
struct Axis {
  std::int32_t keepStart;
  std::int32_t keepEnd;
  std::int32_t scaleStart;
  std::int32_t scaleSize;
};

// Places a control along one direction, with extent the window's available width or height.
void PlaceAxis(const Axis& axis, std::int32_t f, std::int32_t startIndent, std::int32_t endIndent,
               std::int32_t size, std::int32_t extent, std::int32_t base, double* position,
               double* length) {
  if (Has(f, axis.keepStart)) {
    *position = startIndent;
  } else if (Has(f, axis.scaleStart) && base != 0) {
    *position = Scaled(startIndent, extent, base);
  }
  // With both edges kept the length absorbs the change, and scaling the size no longer counts:
  // indents of 240 and 480 in an extent of 7600 leave 6880.
  if (Has(f, axis.keepStart | axis.keepEnd)) {
    *length = clsLayout::NonNegative(extent - endIndent - startIndent);
    return;
  }
  if (Has(f, axis.scaleSize) && base != 0) *length = Scaled(size, extent, base);
  // Counts back from the end, so the length must be final by now; this also overrides a scaled
  // start.
  if (Has(f, axis.keepEnd)) *position = clsLayout::NonNegative(extent - endIndent - Twips(*length));
}

}  // namespace

// Capitals count and other characters are skipped, so a tag can be made of words: "fixLeft" means
// L. N discards what came before it, so "LNT" keeps just the top.
std::int32_t clsLayout::ParseTagFlags(std::string_view tag) {
  std::int32_t flags = 0;
  for (const char c : tag) {
    switch (c) {
      case 'L': flags |= LAYOUT_LEFT; break;
      case 'R': flags |= LAYOUT_RIGHT; break;
      case 'T': flags |= LAYOUT_TOP; break;
      case 'B': flags |= LAYOUT_BOTTOM; break;
      case 'H': flags |= LAYOUT_LEFT | LAYOUT_RIGHT; break;
      case 'V': flags |= LAYOUT_TOP | LAYOUT_BOTTOM; break;
      case 'F': flags |= LAYOUT_LEFT | LAYOUT_RIGHT | LAYOUT_TOP | LAYOUT_BOTTOM; break;
      case 'X': flags |= LAYOUT_SCALE_LEFT; break;
      case 'Y': flags |= LAYOUT_SCALE_TOP; break;
      case 'W': flags |= LAYOUT_SCALE_WIDTH; break;
      case 'D': flags |= LAYOUT_SCALE_HEIGHT; break;
      case 'N': flags = 0; break;
      default: break;
    }
  }
  return flags;
}

void clsLayout::SetLayout(const LayoutWindow& window) {
  m_window = &window;
  m_baseWidth = Twips(window.OuterWidth());
  m_baseHeight = Twips(window.OuterHeight());
  // Cleared before Controls runs, because FormLayoutWindow frees its earlier wrappers there and
  // the old records point at them.
  m_laidOutControls.clear();
  for (LayoutControl* control : window.Controls()) {
    const std::int32_t flags = ParseTagFlags(control->Tag());
    if (flags != 0) AddControl(control, flags);
  }
}

void clsLayout::AddControl(LayoutControl* control, std::int32_t flags) {
  const std::optional<TwipsRect> rect = control->Rect();
  if (!rect) return;
  clsControl record;
  record.LeftIndent = Twips(rect->left);
  // Measured to the outer edge, so the indent includes the window frame. RedrawLayout subtracts it
  // from an outer size again, and the frame cancels out.
  record.RightIndent = m_baseWidth - (Twips(rect->left) + Twips(rect->width));
  record.TopIndent = Twips(rect->top);
  record.BottomIndent = m_baseHeight - (Twips(rect->top) + Twips(rect->height));
  record.Width = Twips(rect->width);
  record.Height = Twips(rect->height);
  record.style = flags;
  record.ctrl = control;
  m_laidOutControls.push_back(record);
}

void clsLayout::RedrawLayout() {
  if (m_laidOutControls.empty() || !m_window) return;
  // A window smaller than at registration lays out as at that size.
  const std::int32_t w = std::max(Twips(m_window->OuterWidth()), m_baseWidth);
  const std::int32_t h = std::max(Twips(m_window->OuterHeight()), m_baseHeight);
  for (const clsControl& c : m_laidOutControls) {
    std::optional<TwipsRect> current = c.ctrl->Rect();
    if (!current) continue;
    // Starting from the current rectangle puts a measure that no flag governs back unchanged.
    TwipsRect r = *current;
    PlaceAxis({LAYOUT_LEFT, LAYOUT_RIGHT, LAYOUT_SCALE_LEFT, LAYOUT_SCALE_WIDTH}, c.style,
              c.LeftIndent, c.RightIndent, c.Width, w, m_baseWidth, &r.left, &r.width);
    PlaceAxis({LAYOUT_TOP, LAYOUT_BOTTOM, LAYOUT_SCALE_TOP, LAYOUT_SCALE_HEIGHT}, c.style,
              c.TopIndent, c.BottomIndent, c.Height, h, m_baseHeight, &r.top, &r.height);
    c.ctrl->Place(r);
  }
}

}  // namespace rostrum
