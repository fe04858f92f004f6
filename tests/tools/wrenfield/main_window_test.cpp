/*
 * Drives the real window against temporary database files and checks what a user would notice: the
 * message boxes shown and the rows left in the BLF file. The fixture prepares the files and
 * registry values before a test body starts, so a window built there finds them. A test then loads
 * the table list, selects an entry and triggers the build, while a Boxes object stands in for the
 * user at the message boxes. That object has to be alive during any step that may show one. The
 * last test adds a second process to check the reload message.
 */
#include "wrenfield/main_window.h"

#include <gtest/gtest.h>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <csignal>

#include "testing/gui_app.h"
#include "ui/message_box.h"
#include "win/registry.h"
#include "wrenfield_fixture.h"

using namespace wrenfield;
using wrenfield_test::Databases;

namespace {

// Records every box and answers the question with the given button.
class Boxes {
 public:
  // The handler keeps a pointer to this object, so the object must stay where it is until the
  // destructor clears the handler. Use one at a time: the destructor installs an empty handler and
  // does not bring back an earlier one.
  explicit Boxes(int answer = IDYES) {
    ui::SetMessageBoxHandler([this, answer](const ui::MessageBoxRequest& box) {
      shown.push_back(box);
      // With MB_YESNO as 4, the rebuild question's type 0x124 keeps that bit and gets the chosen
      // answer; an information box, 0x40, does not and gets IDOK.
      return (box.type & MB_YESNO) == MB_YESNO ? answer : IDOK;
    });
  }
  ~Boxes() { ui::SetMessageBoxHandler({}); }
  std::vector<ui::MessageBoxRequest> shown;
};

// The icon sits in bits 4 to 7 of the type, so masking lets a test compare the icon whatever the
// buttons are.
constexpr UINT kIconMask = 0xF0;

// Looks the entry up by its exact text, so tests do not depend on list order. A failed assertion
// leaves only this helper, not the calling test. Changing the current item emits no itemClicked
// signal, which is why the tests call cmdOK_Click themselves.
void Select(frmMain& window, const QString& table) {
  const auto found = window.lstTables()->findItems(table, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  window.lstTables()->setCurrentItem(found[0]);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because Qt needs an application object before the first widget is built.
    ui_test::GuiApp();
    dbs.AddPhoneBookTable("__Private", {{"82-2-555-1234", "010-1", "Kim", "", ""}});
    dbs.AddPhoneBookTable("Empty", {});
  }
  // Built anew for each test, before SetUp runs, so no rows carry over between tests.
  Databases dbs;
};

}  // namespace

TEST_F(WindowTest, ListsTheTablesAndEnablesRunOnAClick) {
  Boxes boxes;
  frmMain window;
  window.LoadTableList();
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(window.lstTables()->count(), 2);
  EXPECT_EQ(window.windowTitle(), "Add outgoing BLF groups");
  EXPECT_EQ(window.cmdOK()->text(), "Run");
  EXPECT_FALSE(window.cmdOK()->isEnabled());
  // Emitting the signal takes the place of a mouse click, so the window need not be visible.
  emit window.lstTables()->itemClicked(window.lstTables()->item(0));
  EXPECT_TRUE(window.cmdOK()->isEnabled());

  // A double click runs the build for that entry.
  Select(window, "__Private");
  emit window.lstTables()->itemDoubleClicked(window.lstTables()->currentItem());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "'__Private' is added to the outgoing BLF group.");
  // The office number lies in the location's own country and area, so 82-2-555-1234 shrinks to
  // 5551234. The mobile 010-1 loses its dash and gets the outside-access 9 in front: 90101. The
  // group drops the leading underscores, although the message above keeps them.
  EXPECT_EQ(dbs.GroupMembers("^Private"), (std::vector<std::string>{"5551234/3", "90101/3"}));
}

TEST_F(WindowTest, AMissingPhoneBookFileShowsAWarningAndAnEmptyList) {
  // Replaces the path the fixture wrote, before the window exists, so the window cannot pick up
  // the good one.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, kPhoneBookKey, "DBPath",
                                  (dbs.phoneBookFile.parent_path() / "gone.mdb").string()));
  Boxes boxes;
  frmMain window;
  window.LoadTableList();
  EXPECT_EQ(window.lstTables()->count(), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].type & kIconMask, MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes.shown[0].caption, kProgramName);
}

TEST_F(WindowTest, ATableWithoutRowsWritesNothing) {
  Boxes boxes;
  frmMain window;
  window.LoadTableList();
  Select(window, "Empty");
  window.cmdOK_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "There is no valid outgoing number in the selected table.");
  // No table at all means that the shared [*Outgoing] table was not created either.
  EXPECT_TRUE(dbs.BlfTables().empty());
}

TEST_F(WindowTest, AMissingBlfFileIsAWarningNotASuccess) {
  // Only the BLF path is broken; the phone book still loads, so the failure comes from the build
  // and not from the list.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, kBlfKey, "DBPath",
                                  (dbs.blfFile.parent_path() / "gone.mdb").string()));
  Boxes boxes;
  frmMain window;
  window.LoadTableList();
  Select(window, "__Private");
  window.cmdOK_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].type & kIconMask, MB_ICONEXCLAMATION);
  // SQLite can create a missing file when it opens one, so this checks that the failed build left
  // no new file behind.
  EXPECT_FALSE(std::filesystem::exists(dbs.blfFile.parent_path() / "gone.mdb"));
}

TEST_F(WindowTest, AGroupNameTheRulesRefuseIsAWarning) {
  // The phone book accepts these 64 characters, but the caret makes the group name 65. The contact
  // has a usable mobile number, so the refusal cannot come from an empty collection.
  const std::string tooLong(64, 'T');
  dbs.AddPhoneBookTable(tooLong, {{std::nullopt, "010-1", "Kim", "", ""}});
  Boxes boxes;
  frmMain window;
  window.LoadTableList();
  Select(window, QString::fromStdString(tooLong));
  window.cmdOK_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].type & kIconMask, MB_ICONEXCLAMATION);
  EXPECT_TRUE(dbs.BlfTables().empty());
}

TEST_F(WindowTest, ARebuildAsksFirstAndNoKeepsEverything) {
  frmMain window;
  window.LoadTableList();
  Select(window, "__Private");
  {
    Boxes boxes;
    window.cmdOK_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "'__Private' is added to the outgoing BLF group.");
    EXPECT_EQ(boxes.shown[0].type & kIconMask, MB_ICONINFORMATION);
  }
  const auto before = dbs.Outgoing();
  ASSERT_EQ(before.size(), 2u);
  // Changes the source data so that a kept group (90101) and a rebuilt one (90102) can be told
  // apart.
  dbs.Exec(dbs.phoneBook, "UPDATE [__Private] SET mobile = '010-2'");
  {
    Boxes boxes(IDNO);
    window.cmdOK_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The whole type is compared here, because the default button matters too: pressing Enter must
    // mean No.
    EXPECT_EQ(boxes.shown[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(dbs.Outgoing(), before);
  }
  {
    Boxes boxes(IDYES);
    window.cmdOK_Click();
    // The question comes first, then the result.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(dbs.GroupMembers("^Private"), (std::vector<std::string>{"5551234/3", "90102/3"}));
    // Still two rows: the old ones were replaced. Appending would give four.
    EXPECT_EQ(dbs.Outgoing().size(), 2u);
  }
}

TEST_F(WindowTest, ARefusedOfficeNumberIsAWarningAndTheGroupIsBuilt) {
  // The stored plus sign ends up doubled in the canonical form, ++44(20)79460000, which the
  // translation refuses. Kim's row shows that the build carries on after it.
  dbs.AddPhoneBookTable("Mixed", {{"+44-20-7946-0000", std::nullopt, "Plus", "", ""},
                                  {"82-2-555-1234", std::nullopt, "Kim", "", ""}});
  Boxes boxes;
  frmMain window;
  window.LoadTableList();
  Select(window, "Mixed");
  window.cmdOK_Click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].type & kIconMask, MB_ICONEXCLAMATION);
  EXPECT_NE(boxes.shown[0].text.find("Plus"), std::string::npos) << boxes.shown[0].text;
  EXPECT_EQ(boxes.shown[1].text, "'Mixed' is added to the outgoing BLF group.");
  EXPECT_EQ(dbs.GroupMembers("^Mixed"), (std::vector<std::string>{"5551234/3"}));
}

// A stand-in Console in its own process owns a window of Console's class.
TEST_F(WindowTest, ARunningConsoleIsToldToReload) {
  QProcess console;
  console.setProgram(CONSOLE_STAND_IN);
  console.setArguments({kConsoleWindowClass, "-platform", "offscreen"});
  console.start();
  ASSERT_TRUE(console.waitForStarted(5000));
  auto readLine = [&console] {
    // Waits in slices of 100 ms, about ten seconds at most. After that the line read is empty, so
    // the comparison fails instead of the test hanging.
    for (int i = 0; i < 100 && !console.canReadLine(); ++i) console.waitForReadyRead(100);
    return console.readLine().trimmed().toStdString();
  };
  // The result is kept and checked at the end, because an assertion here would return before the
  // process is killed and waited for.
  const bool ready = readLine() == "ready";
  if (ready) {
    Boxes boxes;
    frmMain window;
    window.LoadTableList();
    Select(window, "__Private");
    window.cmdOK_Click();
    // The send is synchronous: the stand-in has handled it before the click returns.
    EXPECT_EQ(readLine(), "got 3024 0 0");
  }
  ::kill(static_cast<pid_t>(console.processId()), SIGKILL);
  console.waitForFinished(5000);
  EXPECT_TRUE(ready);
}
