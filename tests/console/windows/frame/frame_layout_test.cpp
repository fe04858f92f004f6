/*
 * Checks the arithmetic and the storage behind the frame's splitters without opening a window.
 * CFrameLayout::Load reads the sizes and keeps the default for a value it does not accept,
 * CellSizes turns them into an ideal size per splitter cell, and ui::LayoutSplitterCells fits
 * ideals and minimums into a real length. The storage tests share one registry key, and whether a
 * WinPosKey holds it decides whether Save succeeds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/helpers.h"
#include "testing/frame_fixture.h"
#include "ui/splitter.h"
#include "win/registry.h"
#include "windows/frame/frame_layout.h"

namespace {

using frame_test::WinPosKey;

// Finds the cell by splitter and index, so the order of the list does not matter. A missing cell
// records a failure and gives -1, which no expectation here asks for, so the caller's check fails
// too.
int IdealOf(const CFrameSizes& sizes, FrameSplitter splitter, int index) {
  for (const CFrameCellSize& cell : CFrameLayout::CellSizes(sizes))
    if (cell.splitter == splitter && cell.index == index) return cell.ideal;
  ADD_FAILURE() << "no such cell";
  return -1;
}

TEST(FrameLayout, WithoutTheKeyEverySizeIsItsDefault) {
  const CFrameSizes sizes = CFrameLayout::Load();
  EXPECT_EQ(sizes, CFrameSizes{});
  EXPECT_EQ(sizes.cx, 1024);
  EXPECT_EQ(sizes.cy, 768);
  EXPECT_EQ(IdealOf(sizes, FrameSplitter::H, 0), 50);
  EXPECT_EQ(IdealOf(sizes, FrameSplitter::V, 0), 340);
  EXPECT_EQ(IdealOf(sizes, FrameSplitter::L, 0), 330);
  EXPECT_EQ(IdealOf(sizes, FrameSplitter::L, 1), 120);
  // 450 is h1 + h2, 330 + 120; the 690 further down is w0 + w1, 340 + 350.
  EXPECT_EQ(IdealOf(sizes, FrameSplitter::L, 2), 768 - 450) << "the DID queue gets the rest";
  EXPECT_EQ(IdealOf(sizes, FrameSplitter::Call, 0), 350);
  EXPECT_EQ(IdealOf(sizes, FrameSplitter::Call, 1), 1024 - 690) << "the held column gets the rest";
  EXPECT_FALSE(CFrameLayout::Save(sizes));
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY))
      << "the key is never created";
}

TEST(FrameLayout, TheRestIsNeverBelowZero) {
  struct Case {
    int cx, cy, h1, h2, w0, w1;
    int did, held;
  };
  // The last case leaves the range of int: 0x7FFFFFFF less twice -0x7FFFFFFF is three times the
  // largest int and must stop at that largest value, while -5 less twice 0x7FFFFFFF must stop at
  // 0.
  const Case cases[] = {
      {1024, 768, 500, 300, 250, 280, 0, 494},  // cy below h1 + h2
      {1024, 768, 330, 120, 800, 300, 318, 0},  // cx below w0 + w1
      {1024, 450, 330, 120, 250, 774, 0, 0},    // exactly used up
      {-5, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF,
       0},  // extremes
  };
  for (const Case& c : cases) {
    CFrameSizes sizes;
    sizes.cx = c.cx, sizes.cy = c.cy, sizes.h1 = c.h1, sizes.h2 = c.h2, sizes.w0 = c.w0,
    sizes.w1 = c.w1;
    EXPECT_EQ(IdealOf(sizes, FrameSplitter::L, 2), c.did) << c.cy;
    EXPECT_EQ(IdealOf(sizes, FrameSplitter::Call, 1), c.held) << c.cx;
  }
}

TEST(FrameLayout, StoredValuesOfFourBytesAreTakenOthersKeepTheirDefault) {
  WinPosKey key;
  key.Set("cx", 1280);
  key.Set("h0", 0xFFFFFFFF);
  EXPECT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, "cy", "1200"));
  // The lowest byte comes first, so 90 01 00 00 is 0x190, or 400. The two bytes written to w1
  // below are refused for their length.
  EXPECT_TRUE(
      win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, "w2", {0x90, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, "w1", {0x90, 0x01}));
  const CFrameSizes sizes = CFrameLayout::Load();
  EXPECT_EQ(sizes.cx, 1280);
  EXPECT_EQ(sizes.h0, -1);
  EXPECT_EQ(sizes.cy, 768) << "a text is not 4 bytes long";
  EXPECT_EQ(sizes.w2, 400) << "any 4-byte value counts";
  EXPECT_EQ(sizes.w1, 350);
}

TEST(FrameLayout, SavedIntoTheExistingKeyInOrderBesideTheColours) {
  WinPosKey key;
  CFrameSizes sizes;
  // The h0 of 0 must come back as a real height, not as a missing value with its default of 50.
  sizes.cx = 1300, sizes.cy = 900, sizes.h0 = 0, sizes.w2 = 140;
  ASSERT_TRUE(CFrameLayout::Save(sizes));
  EXPECT_EQ(CFrameLayout::Load(), sizes);
  win::RegValues values;
  ASSERT_EQ(win::RegReadValues(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, &values), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (const win::RegValue& value : values.All()) {
    names.push_back(value.name);
    if (value.name != "Title Bk") {
      EXPECT_EQ(value.type, REG_DWORD) << value.name;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Title Bk", "cx", "cy", "h0", "h1", "h2", "h3", "h4",
                                             "w0", "w1", "w2"}));
}

// A cell is an {ideal, minimum} pair. The last cell takes the remainder whatever its ideal: 600 -
// 330 - 120 = 150. With 500 only 50 remain, below its minimum of 100, so they join the cell
// before: 120 + 50 = 170.
TEST(SplitterLayout, IdealSizesWhileThereIsRoomHiddenBelowTheMinimum) {
  using Cells = std::vector<ui::SplitterCell>;
  struct Case {
    const char* what;
    int length;
    Cells cells;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"room for all", 600, {{330, 100}, {120, 22}, {0, 100}}, {330, 120, 150}},
      {"last below its minimum goes to the one before",
       500,
       {{330, 100}, {120, 22}, {0, 100}},
       {330, 170, 0}},
      {"ideal below the minimum hides the cell",
       600,
       {{50, 100}, {120, 22}, {0, 100}},
       {0, 120, 480}},
      {"running out cuts the cell", 200, {{330, 100}, {120, 22}, {0, 100}}, {200, 0, 0}},
      {"a cut cell below its minimum is hidden",
       360,
       {{330, 100}, {120, 40}, {0, 10}},
       {360, 0, 0}},
      {"hidden cells are passed over", 150, {{100, 50}, {30, 200}, {0, 100}}, {150, 0, 0}},
      {"the first cell takes what there is", 60, {{330, 100}, {0, 10}}, {60, 0}},
      {"no length", -4, {{5, 5}, {0, 0}}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::LayoutSplitterCells(c.length, c.cells), c.sizes) << c.what;
}

}  // namespace
