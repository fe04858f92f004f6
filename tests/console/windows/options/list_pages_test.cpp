/*
 * Drives the models behind the option pages that hold lists of rows, with no dialog on screen. A
 * test loads a page from the registry or the configuration database, edits its public fields as
 * the controls would, and asks IsChanged before it saves; the stored values are then read back
 * through the fixture's helpers. The caller list page works differently: it gets its entries in
 * the constructor and hands the result back through CollectEntries and m_output, leaving the
 * storing to its caller.
 */
#include "windows/options/list_pages.h"

#include "console/castrel_doc.h"
#include "options_fixture.h"

namespace options_test {
namespace {

const std::string kToolbar = OrlenKey("ToolBar");

TEST_F(OptionsTest, ToolbarPageCountsOnlyOneAsShownAndWritesAllTwenty) {
  win::RegWriteDword(HKEY_LOCAL_MACHINE, kToolbar, "Dial", 1);
  // Redial is row 18. The stored 2 loads as 0, and because 0 differs from the 2 in the registry
  // the page counts as changed before anyone has edited it.
  win::RegWriteDword(HKEY_LOCAL_MACHINE, kToolbar, "Redial", 2);
  CDlgOptionToolbarModel page;
  page.LoadSettings();
  EXPECT_EQ(page.m_checks[0], 1u);
  EXPECT_EQ(page.m_checks[18], 0u) << "2 shows the row unticked";
  ASSERT_TRUE(page.IsChanged()) << "and OK then writes 0 for it";
  page.SaveSettings(boxes.Fn());
  EXPECT_EQ(Dword(kToolbar, "Redial"), 0u);
  EXPECT_EQ(Dword(kToolbar, "Dial"), 1u);
  // This value was not stored beforehand, and Dword gives 0xDEAD for a missing one, so 0 proves
  // that the save wrote it.
  EXPECT_EQ(Dword(kToolbar, "Repeat Last Action"), 0u) << "all twenty are written";
}

TEST_F(OptionsTest, ToolbarRestoreAndDiscard) {
  CDlgOptionToolbarModel page;
  page.LoadSettings();
  page.RestoreInitialSetup();
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  // The initial setup ticks rows 0 to 6 and no others: row 6 must read 1 and row 7 must read 0.
  for (int row = 0; row < TOOLBAR_BUTTONS; ++row)
    EXPECT_EQ(Dword(kToolbar, TOOLBAR_ROWS[row].value), row < 7 ? 1u : 0u) << row;

  CDlgOptionToolbarModel again;
  again.LoadSettings();
  again.RestoreInitialSetup();
  EXPECT_FALSE(again.IsChanged()) << "the initial setup is what is stored";
  again.m_checks.fill(1);
  again.DiscardChange();
  EXPECT_FALSE(again.IsChanged());
  EXPECT_EQ(again.m_checks[6], 1u);

  // With the key gone there are no stored ticks to go back to, so DiscardChange has to clear the
  // rows and not leave the ones just filled in.
  ASSERT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, kToolbar));
  CDlgOptionToolbarModel missing;
  missing.LoadSettings();
  missing.m_checks.fill(1);
  missing.DiscardChange();
  EXPECT_EQ(missing.m_checks, (std::array<DWORD, TOOLBAR_BUTTONS>{}));
}

TEST_F(OptionsTest, ColorPageWritesOnlyTheColoursThatDifferAndPutsThemInUse) {
  CONSOLECOLOURS inUse{};
  // Every colour starts at its initial value, so after RestoreInitialColor only the two set below
  // differ from those in use.
  for (int i = 0; i < OPTION_COLOURS; ++i) inUse.*COLOUR_ROWS[i].inUse = COLOUR_ROWS[i].initial;
  // A COLORREF keeps red in its lowest byte: 0x0A is red 10, 0x14 is green 20 and 0x1E is blue 30.
  inUse.crBusyBk = 0x1E140A;  // 10, 20, 30
  inUse.crTitleText = 0;
  CDlgOptionColorModel page(inUse);
  EXPECT_FALSE(page.IsChanged());
  page.m_colours[1] = 0;  // chosen equal to the one in use
  EXPECT_FALSE(page.IsChanged());
  page.RestoreInitialColor();
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  EXPECT_EQ(Text(ORLEN_WINPOS_KEY, "Busy Bk"), "245,163,10");
  EXPECT_EQ(Text(ORLEN_WINPOS_KEY, "Title Text"), "255,255,255");
  EXPECT_EQ(Text(ORLEN_WINPOS_KEY, "Title Bk"), "<missing>") << "unchanged colours stay unwritten";
  // The save also writes into the structure given to the constructor, so inUse has to outlive the
  // page.
  EXPECT_EQ(inUse.crBusyBk, COLOUR_ROWS[7].initial);
  EXPECT_EQ(CDlgOptionColorModel::ColourText(0x1E140A), "10,20,30");
}

TEST_F(OptionsTest, FunctionKeyPageWritesAllSixWhenOneChanged) {
  CDlgOptionFunctionKeyModel page;
  page.LoadSettings();
  EXPECT_FALSE(page.IsChanged());
  page.m_ids[5] = 32839;
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  const std::string flex = OrlenKey("FlexKey");
  EXPECT_EQ(Dword(flex, "F12"), 32839u);
  // F7 was not edited; 0 in place of Dword's 0xDEAD shows that it was written along with F12.
  EXPECT_EQ(Dword(flex, "F7"), 0u);
  // Command strings hold a long prompt, a line break and a short name. Label keeps the part after
  // the break, or the whole text when there is none.
  EXPECT_EQ(CDlgOptionFunctionKeyModel::Label("Answer the call\nAnswer"), "Answer");
  EXPECT_EQ(CDlgOptionFunctionKeyModel::Label("Answer"), "Answer");
}

TEST_F(OptionsTest, FunctionKeyPageWithoutItsKeyWritesNothing) {
  ASSERT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, OrlenKey("FlexKey")));
  CDlgOptionFunctionKeyModel page;
  page.LoadSettings();
  EXPECT_EQ(page.m_ids, (std::array<DWORD, FLEX_KEYS>{}));
  EXPECT_FALSE(page.IsChanged());
}

TEST_F(ConfigDatabaseTest, EachChangedRowIsShownOrHiddenAndItsMarkStored) {
  CDlgOptionStationGroupModel page(&m_config, Recorder());
  page.LoadSettings();
  ASSERT_EQ(page.m_rows.size(), 3u) << "groups not in use are not listed";
  EXPECT_FALSE(page.IsChanged());
  // The stored marks of 2001, 2002 and 2003 are 0, 1, 0, so these three edits turn every listed
  // row round.
  page.m_rows[0].bChecked = 1;
  page.m_rows[1].bChecked = 0;
  page.m_rows[2].bChecked = 1;
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  EXPECT_EQ(m_calls,
            (std::vector<std::string>{"show 2001 Sales", "hide 2002 Night", "show 2003 O'Brien"}));
  // The last digit belongs to 2004, which is not in use: the page does not list it, so its stored
  // 1 must survive the save.
  EXPECT_EQ(Checked(), "1011");
}

TEST_F(ConfigDatabaseTest, AGroupThatCouldNotBeShownKeepsItsMark) {
  // The recorder returns 1 for this number, which the page must take as a failure and leave the
  // stored mark alone.
  m_failing = "2001";
  CDlgOptionStationGroupModel page(&m_config, Recorder());
  page.LoadSettings();
  page.m_rows[0].bChecked = 1;
  page.m_rows[1].bChecked = 0;
  page.m_rows[1].bChecked = 1;  // ticked again before OK: no change for it
  ASSERT_TRUE(page.IsChanged());
  page.SaveSettings(boxes.Fn());
  EXPECT_EQ(m_calls, std::vector<std::string>{"show 2001 Sales"});
  EXPECT_EQ(Checked(), "0101");
}

TEST_F(OptionsTest, StationGroupPageWithoutADatabaseIsEmpty) {
  CDlgOptionStationGroupModel page(nullptr, nullptr);
  page.LoadSettings();
  EXPECT_TRUE(page.m_rows.empty());
  EXPECT_FALSE(page.IsChanged());
}

TEST_F(OptionsTest, CidListAddsUpToTenDistinctPatterns) {
  CDlgOptionCidModel page(IDS_BLOCKED_CID_FULL, {"300", "1*"});
  // The entries come out in text order, not in the order they were passed.
  EXPECT_EQ(page.m_entries, (std::vector<std::string>{"1*", "300"}));
  EXPECT_EQ(page.CollectEntries(), 0u) << "unchanged";
  EXPECT_TRUE(page.m_output.empty());
  // A blank or an already listed pattern still returns true and shows no box; false is kept for a
  // full list.
  EXPECT_TRUE(page.Add("   ", boxes.Fn()));
  EXPECT_EQ(page.m_entries.size(), 2u);
  EXPECT_TRUE(page.Add(" 300 ", boxes.Fn()));
  EXPECT_EQ(page.m_entries.size(), 2u);
  EXPECT_EQ(page.m_selected, (std::vector<bool>{false, true})) << "the one listed is selected";
  // Two entries plus these eight make ten, the limit, so the next new pattern is refused with the
  // text id given to the constructor.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(page.Add("55" + std::to_string(i) + "#", boxes.Fn()));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(page.Add("999", boxes.Fn()));
  EXPECT_EQ(boxes.Ids(), std::vector<UINT>{IDS_BLOCKED_CID_FULL});
  EXPECT_EQ(page.m_entries.size(), 10u);
  // m_selected runs parallel to m_entries, so it needs ten flags here. Removing rows 0, 4 and 9
  // leaves seven entries, and room to add again.
  page.m_selected.assign(10, false);
  page.m_selected[0] = page.m_selected[4] = page.m_selected[9] = true;
  page.Remove();
  EXPECT_EQ(page.m_entries.size(), 7u);
  EXPECT_TRUE(page.Add("999", boxes.Fn()));
  EXPECT_EQ(page.CollectEntries(), 1u);
  EXPECT_EQ(page.m_output.size(), 8u);
}

TEST_F(OptionsTest, CidListRemovingEveryEntryHandsBackAnEmptyChangedList) {
  CDlgOptionCidModel page(IDS_URGENT_CID_FULL, {"1", "2"});
  page.Remove();
  EXPECT_EQ(page.CollectEntries(), 0u) << "nothing selected, nothing removed";
  page.m_selected.assign(2, true);
  page.Remove();
  // The return value, not the size of m_output, tells the caller about a change. Without it, a
  // list emptied on purpose would look like one left alone.
  EXPECT_EQ(page.CollectEntries(), 1u);
  EXPECT_TRUE(page.m_output.empty());
}

}  // namespace
}  // namespace options_test
