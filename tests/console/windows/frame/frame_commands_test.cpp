/*
 * Checks the tables and small functions behind the frame's commands without opening a window. One
 * command id can turn up in the command table, the menu and the list for flex keys, so the tests
 * hold these against each other. Others cover menu texts, the pruned File menu, paths in the
 * install folder and the check for web addresses. Tests that write to the registry remove their
 * key again, because some checks start from a missing key.
 */
#include "windows/frame/frame_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "console/helpers.h"
#include "win/registry.h"

namespace {

constexpr const char* kFlexKeyKey = "Software\\Korvane Electronics\\Orlen Desk\\FlexKey";

TEST(FrameCommands, EachCommandIdHasItsAction) {
  using A = FrameAction;
  using V = ConsoleView;
  struct Row {
    UINT id;
    A action;
    UINT arg;
    V pane;
  };
  // The meaning of arg depends on the action. For ButtonsCommand it is the id the buttons view
  // receives, so 32839 arrives there as 501. For the tools and documents it is the string shown
  // when the start fails, and for InfoPage it is the page. Rows that address no pane carry
  // V::Buttons.
  const Row rows[] = {
      {32812, A::ButtonsCommand, 500, V::Buttons}, {32839, A::ButtonsCommand, 501, V::Buttons},
      {32840, A::ButtonsCommand, 502, V::Buttons}, {32841, A::ButtonsCommand, 503, V::Buttons},
      {32842, A::ButtonsCommand, 504, V::Buttons}, {32843, A::ButtonsCommand, 505, V::Buttons},
      {32844, A::ButtonsCommand, 506, V::Buttons}, {32853, A::ButtonsCommand, 507, V::Buttons},
      {32813, A::ButtonsCommand, 508, V::Buttons}, {32819, A::ButtonsCommand, 509, V::Buttons},
      {32816, A::ButtonsCommand, 510, V::Buttons}, {32845, A::ButtonsCommand, 511, V::Buttons},
      {32846, A::ButtonsCommand, 512, V::Buttons}, {32814, A::ButtonsCommand, 513, V::Buttons},
      {32815, A::ButtonsCommand, 514, V::Buttons}, {32818, A::ButtonsCommand, 515, V::Buttons},
      {32817, A::ButtonsCommand, 516, V::Buttons}, {32854, A::ButtonsCommand, 517, V::Buttons},
      {32855, A::ButtonsCommand, 518, V::Buttons}, {32856, A::ButtonsCommand, 519, V::Buttons},
      {32823, A::PaneCommand, 0, V::Active},       {32824, A::PaneCommand, 0, V::Incoming},
      {32825, A::PaneCommand, 0, V::Held},         {32810, A::PaneCommand, 0, V::InfoBoard},
      {32822, A::Restart, 10138, V::Buttons},      {32821, A::Tool, 10122, V::Buttons},
      {32837, A::Tool, 10159, V::Buttons},         {32850, A::Tool, 10170, V::Buttons},
      {57670, A::Document, 10160, V::Buttons},     {32838, A::Document, 10161, V::Buttons},
      {32829, A::OpenConfira, 10121, V::Buttons},  {32832, A::BLFTooltip, 0, V::BLF},
      {32836, A::InfoPage, 365, V::InfoBoard},
  };
  for (const Row& row : rows) {
    const FrameCommand* command = FindFrameCommand(row.id);
    // A missing id ends the test here, before the null pointer would be used.
    ASSERT_NE(command, nullptr) << row.id;
    EXPECT_EQ(command->action, row.action) << row.id;
    EXPECT_EQ(command->arg, row.arg) << row.id;
    EXPECT_EQ(command->pane, row.pane) << row.id;
  }
  for (UINT id : {32773u, 32774u, 32771u, 32772u, 32809u, 32820u, 32826u, 32827u, 32830u, 32831u,
                  32834u, 32835u}) {
    ASSERT_NE(FindFrameCommand(id), nullptr) << id;
    EXPECT_EQ(FindFrameCommand(id)->action, A::EngineCommand) << id;
  }
  // Left to the framework and the application: Exit, Status Bar, About, New.
  for (UINT id : {57665u, 59393u, 57664u, 57600u, 0u}) EXPECT_EQ(FindFrameCommand(id), nullptr);
}

TEST(FrameCommands, TheFlexKeyListIsThePagesThirtyTwoCommandsEachWithItsWord) {
  const auto flex = FlexKeyCommands();
  ASSERT_EQ(flex.size(), 32u);
  EXPECT_EQ(flex.front(), 32812u);
  EXPECT_EQ(flex.back(), 32856u);
  // A set drops duplicates, so 32 elements in it mean that no id is listed twice.
  EXPECT_EQ(std::set<UINT>(flex.begin(), flex.end()).size(), 32u);
  for (UINT id : flex) {
    const FrameCommand* command = FindFrameCommand(id);
    ASSERT_NE(command, nullptr);
    // The word also serves as the permission: a command whose flexWord is null cannot be run from
    // a flex key, as the ids below show for Restart and others.
    EXPECT_NE(command->flexWord, nullptr) << id;
  }
  // Nothing outside the list runs from a flex key.
  for (UINT id : {32822u, 32821u, 32773u, 32771u})
    EXPECT_EQ(FindFrameCommand(id)->flexWord, nullptr);
}

TEST(FrameCommands, FlexKeysReadF7ToF12AndMissingValuesAreNone) {
  EXPECT_EQ(CFlexKeys::Load().ids, (std::array<DWORD, 6>{})) << "no key: every key is none";
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F7", 32812));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F9", 32840));
  // The value is a string here, not a number, and it is read as none although its digits name a
  // real command.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F10", "32841"));
  // A stored 0 gives the same result as a missing value.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kFlexKeyKey, "F12", 0));
  const CFlexKeys keys = CFlexKeys::Load();
  // The array runs from F7 to F12, so F7 is at index 0 and F9 at index 2.
  EXPECT_EQ(keys.ids, (std::array<DWORD, 6>{32812, 0, 32840, 0, 0, 0}));
  EXPECT_EQ(keys.CommandOf(ID_FLEX_F7), 32812u);
  EXPECT_EQ(keys.CommandOf(ID_FLEX_F7 + 1), 0u) << "F8 has no value";
  EXPECT_EQ(keys.CommandOf(ID_FLEX_F7 + 2), 32840u);
  // An id just below the range gives 0 and no access outside the array.
  EXPECT_EQ(keys.CommandOf(ID_FLEX_F7 - 1), 0u);
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, kFlexKeyKey);
}

TEST(FrameCommands, TheMenuResourceIsMenu128) {
  const std::vector<MenuPopup> menu = LoadMenuResource();
  // The size is asserted because the loop below uses it as the bound for the five titles.
  ASSERT_EQ(menu.size(), 5u);
  const char* titles[] = {"&File", "&Call", "&Tools", "&View", "&Help"};
  for (std::size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i].title, titles[i]);
  const std::vector<MenuItem>& file = menu[0].items;
  ASSERT_EQ(file.size(), 5u);
  EXPECT_EQ(file[0].id, ID_FILE_LOGIN);
  // Id 0 marks a separator, which is why the loop over all items skips it.
  EXPECT_EQ(file[2].id, 0u);
  EXPECT_EQ(file[3].label, "&Restart");
  EXPECT_EQ(file[4].id, ID_APP_EXIT);
  EXPECT_EQ(menu[1].items.size(), 32u) << "the Call menu with its separators";
  // Every item but the framework's and the application's is a command of the frame's table.
  for (const MenuPopup& popup : menu) {
    for (const MenuItem& item : popup.items) {
      if (item.id == 0 || item.id == ID_APP_EXIT || item.id == ID_VIEW_STATUS_BAR ||
          item.id == 57664)
        continue;
      EXPECT_NE(FindFrameCommand(item.id), nullptr) << item.label;
    }
  }
}

TEST(FrameCommands, AMenuLabelTakesTheStringsShortNameWithTheTemplatesUnderline) {
  // Each case has the template's label, the loaded string and the label shown. The part after the
  // line break is used, or the whole string if there is none, and an empty part leaves the
  // template as it is. When the text lacks the underlined letter, that letter is added in
  // brackets, so "Call&back" with "콜백" gives "콜백(&B)". A closing "..." is kept and an ampersand in
  // the text is doubled. Texts that differ only in case keep the template's spelling.
  const struct {
    const char* label;
    const char* text;
    const char* shown;
  } cases[] = {
      {"&Dial", "Dial\nDial", "&Dial"},
      {"Call Recording with Voice &Mail",
       "Call Recording With Voice Mail\nCall Recording With Voice Mail",
       "Call Recording with Voice &Mail"},
      {"Deallocate All Calls...", "Deallocate All Calls\nDeallocate All Calls",
       "Deallocate All Calls..."},
      {"Clear InfoView", "Clear Info View\nClear Info View", "Clear Info View"},
      {"&Hold", "보류", "보류(&H)"},
      {"Call&back", "Dial back\n콜백", "콜백(&B)"},
      {"Deallocate All Calls...", "끊김 & 보류", "끊김 && 보류..."},
      {"&Options", "", "&Options"},
      {"&Options", "Opens the options\n", "&Options"},
  };
  for (const auto& c : cases) EXPECT_EQ(MenuLabel(c.label, c.text), c.shown) << c.text;
}

TEST(FrameCommands, RepeatedMenuInitialisationKeepsRestartAndExit) {
  std::vector<MenuItem> file = LoadMenuResource().at(0).items;
  const std::vector<MenuItem> full = file;
  EXPECT_FALSE(PruneFileMenu(file, 1)) << "with MRA set the menu stays whole";
  EXPECT_EQ(file.size(), full.size());
  // The first pass cuts five entries to two. Later passes must find nothing more to remove, which
  // would fail if entries were taken out by position.
  for (int time = 0; time < 3; ++time) {
    PruneFileMenu(file, 0);
    ASSERT_EQ(file.size(), 2u) << "after initialisation " << time + 1;
    EXPECT_EQ(file[0].id, ID_FILE_RESTART);
    EXPECT_EQ(file[1].id, ID_APP_EXIT);
  }
  // MRA set later: Log In and Log Out come back only with a new frame.
  EXPECT_FALSE(PruneFileMenu(file, 1));
  // Pruning cannot bring entries back, since the list holds nothing of what was removed.
  EXPECT_EQ(file.size(), 2u);
}

TEST(FrameCommands, InstallFolderFilesAndWebAddresses) {
  EXPECT_EQ(InstallFolderFile("rostrum"), "") << "no Path key";
  // Blanks and tabs around the stored folder are trimmed before the file name is joined to it.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "PATH", "  /opt/harbor \t"));
  EXPECT_EQ(InstallFolderFile("rostrum"), "/opt/harbor/rostrum");
  // A folder of blanks alone counts as no folder, so the result is empty and not "/rostrum".
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "PATH", "   "));
  EXPECT_EQ(InstallFolderFile("rostrum"), "");
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY);

  // Only http and https pass, in upper or lower case, and something must follow the "//". Local
  // paths, files, scripts and other protocols are turned down.
  const std::pair<const char*, bool> urls[] = {
      {"http://10.0.0.5/confira", true},
      {"HTTPS://pbx.example:8443/", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://pbx/", false},
      {"http://", false},
      {"smb://pbx/share", false},
      {"", false},
  };
  for (const auto& [url, web] : urls) EXPECT_EQ(IsWebAddress(url), web) << url;
}

}  // namespace
