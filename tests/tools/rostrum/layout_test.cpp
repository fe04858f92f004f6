/*
 * Checks the resize arithmetic of clsLayout on a fake window and fake controls, so no real widgets
 * are needed. A test fills FakeWindow, calls SetLayout to record the tagged controls and the
 * window's size, changes the public width and height, and calls RedrawLayout, which moves the
 * controls through Place; Rect then shows the result. The order matters, because the size seen by
 * SetLayout is the base for the later redraw.
 */
#include "rostrum/layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using rostrum::clsLayout;
using rostrum::TwipsRect;

class FakeControl : public rostrum::LayoutControl {
 public:
  FakeControl(std::string tag, std::optional<TwipsRect> rect)
      : m_tag(std::move(tag)), m_rect(rect) {}
  std::string Tag() const override { return m_tag; }
  std::optional<TwipsRect> Rect() const override { return m_rect; }
  void Place(const TwipsRect& rect) override { m_rect = rect; }

 private:
  std::string m_tag;
  std::optional<TwipsRect> m_rect;
};

// Owns its controls on the heap, so the pointers given out by Add and Controls stay valid while
// the vector grows and until the window is destroyed.
class FakeWindow : public rostrum::LayoutWindow {
 public:
  double OuterWidth() const override { return width; }
  double OuterHeight() const override { return height; }
  std::vector<rostrum::LayoutControl*> Controls() const override {
    std::vector<rostrum::LayoutControl*> list;
    for (const auto& c : controls) list.push_back(c.get());
    return list;
  }
  FakeControl* Add(const std::string& tag, std::optional<TwipsRect> rect) {
    controls.push_back(std::make_unique<FakeControl>(tag, rect));
    return controls.back().get();
  }
  double width = 6000;
  double height = 4000;
  std::vector<std::unique_ptr<FakeControl>> controls;
};

void ExpectRect(const TwipsRect& got, const TwipsRect& want, const std::string& what) {
  EXPECT_DOUBLE_EQ(got.left, want.left) << what;
  EXPECT_DOUBLE_EQ(got.top, want.top) << what;
  EXPECT_DOUBLE_EQ(got.width, want.width) << what;
  EXPECT_DOUBLE_EQ(got.height, want.height) << what;
}

// Capital letters in a tag set bits and are read left to right, so N clears the L and R before it
// but not those after it. In the first row W gives 0x40, L and R give 0x03 and V gives 0x0C; T and
// B add no further bit, which makes 0x4F.
TEST(Layout, TagLettersGiveFlags) {
  const struct {
    const char* tag;
    std::int32_t flags;
  } cases[] = {
      {"varWidth fixLeft fixRight varVertical fixTop fixBottom", 0x4F},
      {"fixLeft fixRight None", 0},  // L, R, then N clears them
      {"None fixLeft fixRight", 0x03},
      {"fixleft fixright", 0},  // lower case does not count
      {"H", 0x03},
      {"V", 0x0C},
      {"F", 0x0F},
      {"X", 0x10},
      {"Y", 0x20},
      {"W", 0x40},
      {"D", 0x80},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(clsLayout::ParseTagFlags(c.tag), c.flags) << c.tag;
}

// The window is registered at 6000 x 4000 with one control at 1000, 1000, 2000 x 1000 and then
// resized.
TEST(Layout, FlagsMoveAndResizeByTheTable) {
  // At registration the control is 3000 from the right edge and 2000 from the bottom. At width
  // 8000, L with R gives a width of 8000 - 1000 - 3000 = 4000, while R alone gives a left of 8000
  // - 3000 - 2000 = 3000. X and W scale by new width over old: 1000 * 9000 / 6000 = 1500.
  const struct {
    const char* tag;
    double width, height;  // the window's new size
    TwipsRect want;
  } cases[] = {
      {"fixLeft fixRight", 8000, 4000, {1000, 1000, 4000, 1000}},  // widens, both distances kept
      {"fixLeft", 8000, 5000, {1000, 1000, 2000, 1000}},           // stays where it is
      {"fixRight", 8000, 4000, {3000, 1000, 2000, 1000}},          // follows the right edge
      {"fixLeft fixRight varWidth",
       8000,
       4000,
       {1000, 1000, 4000, 1000}},  // W has no effect beside L and R
      {"fixTop fixBottom", 6000, 5000, {1000, 1000, 2000, 2000}},
      {"fixBottom", 6000, 5000, {1000, 2000, 2000, 1000}},
      {"X Y", 9000, 5000, {1500, 1250, 2000, 1000}},              // scaled positions
      {"W D", 9000, 5000, {1000, 1000, 3000, 1250}},              // scaled sizes
      {"X W", 7000, 4000, {7000.0 / 6, 1000, 7000.0 / 3, 1000}},  // fractions are kept
      {"F", 4000, 3000, {1000, 1000, 2000, 1000}},  // smaller lays out as at registration
      {"fixRight", 5000, 4000, {1000, 1000, 2000, 1000}},
  };
  for (const auto& c : cases) {
    // Each case gets a new window, because Place overwrites the rectangle that the next case must
    // start from.
    FakeWindow window;
    FakeControl* control = window.Add(c.tag, TwipsRect{1000, 1000, 2000, 1000});
    clsLayout layout;
    layout.SetLayout(window);
    ASSERT_EQ(layout.LaidOutControls().size(), 1u) << c.tag;
    window.width = c.width;
    window.height = c.height;
    layout.RedrawLayout();
    ExpectRect(*control->Rect(), c.want, c.tag);
  }
}

TEST(Layout, RegistersOnlyTaggedControlsWithAPosition) {
  FakeWindow window;
  window.Add("", TwipsRect{0, 0, 100, 100});
  FakeControl* grid = window.Add("F", TwipsRect{240, 1200, 5000, 1800});
  window.Add("F", std::nullopt);  // a control without a position
  window.Add("lowercase only", TwipsRect{0, 0, 100, 100});
  clsLayout layout;
  layout.SetLayout(window);
  ASSERT_EQ(layout.LaidOutControls().size(), 1u);
  const rostrum::clsControl& record = layout.LaidOutControls()[0];
  EXPECT_EQ(record.ctrl, grid);
  EXPECT_EQ(record.LeftIndent, 240);
  // The right edge of the grid is 240 + 5000 = 5240 and its bottom edge 1200 + 1800 = 3000; the
  // indents are what remains to the window's edges.
  EXPECT_EQ(record.RightIndent, 6000 - 5240);
  EXPECT_EQ(record.TopIndent, 1200);
  EXPECT_EQ(record.BottomIndent, 4000 - 3000);
  EXPECT_EQ(record.style, 0x0F);
  EXPECT_EQ(layout.BaseWidth(), 6000);
  EXPECT_EQ(layout.BaseHeight(), 4000);
}

TEST(Layout, UntaggedWindowChangesNothingOnResize) {
  FakeWindow window;
  FakeControl* control = window.Add("", TwipsRect{10, 20, 30, 40});
  clsLayout layout;
  layout.SetLayout(window);
  EXPECT_TRUE(layout.LaidOutControls().empty());
  window.width = 9000;
  layout.RedrawLayout();
  ExpectRect(*control->Rect(), {10, 20, 30, 40}, "untagged");
}

TEST(Layout, PositionsNeverGoNegative) {
  EXPECT_EQ(clsLayout::NonNegative(-5), 0);
  EXPECT_EQ(clsLayout::NonNegative(7), 7);
  // A right-anchored control that grew wider than the window since registration stops at 0.
  FakeWindow window;
  FakeControl* control = window.Add("fixRight", TwipsRect{1000, 0, 2000, 100});
  clsLayout layout;
  layout.SetLayout(window);
  // The distance recorded on the right is 6000 - 3000 = 3000. With the new width the left would be
  // 6000 - 3000 - 9000 = -6000, which becomes 0. The width stays 9000, so a redraw takes the
  // control's present width and not the registered one.
  control->Place(TwipsRect{1000, 0, 9000, 100});
  layout.RedrawLayout();
  ExpectRect(*control->Rect(), {0, 0, 9000, 100}, "wide");
}

}  // namespace
