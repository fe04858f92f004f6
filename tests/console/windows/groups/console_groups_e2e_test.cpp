// Console's own document behind the groups pane and the DID queue, end to end: the test
// exchange's demo office, KESTREL and tapisrv, and in this process Console as its program builds
// it. The groups pane lists the office's groups and a click on one changes the BLF view's group;
// the DID queue lists the configuration database's DID rows (the demo exchange has no DID table
// of its own), a group renamed in the engine reaches the queue's rows, and a received instant
// message reaches the information board.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <sstream>

#include "console/database_files.h"
#include "console/db_session.h"
#include "exchange/device_list.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "win/registry.h"
#include "windows/blf/view_blf.h"
#include "windows/groups/view_groups.h"
#include "windows/infoboard/view_infoboard.h"
#include "windows/queue/view_q.h"

namespace {

std::string DemoTable() {
  std::ostringstream table;
  for (const exchange::Device& device : exchange::DemoDevices())
    table << device.number << ' ' << device.type << ' ' << int{device.tenant} << '\n';
  return table.str();
}

// One of the databases Console will open, made and opened ahead of it.
void OpenAhead(BYTE kind, const char* dataSource, CDBSession& session) {
  const std::filesystem::path file = ReadDBPath(kind);
  ASSERT_TRUE(EnsureDatabaseFile(kind, file));
  ASSERT_TRUE(CDBSession::AddDSN(file.string(), dataSource));
  ASSERT_EQ(session.Open(dataSource), DBOPEN_OK);
}

// A user group "Night" of station 201, and three DID rows: the second given that group, the
// third a group the BLF database does not have.
void WriteGroupAndDIDRows() {
  CDBSession blf(DBSESSION_BLF), config(DBSESSION_CONFIG);
  OpenAhead(DBSESSION_BLF, "OrlenDesk BLF", blf);
  OpenAhead(DBSESSION_CONFIG, "OrlenDesk Config", config);
  if (::testing::Test::HasFatalFailure()) return;
  for (auto [session, sql] : {
           std::pair{&blf, "CREATE TABLE [Night] (tel TEXT(50), [type] BYTE)"},
           std::pair{&blf, "INSERT INTO [Night] (tel, [type]) VALUES ('201', 0)"},
           std::pair{&config,
                     "INSERT INTO [DID] (Tel, [Name], BlfGroup, [Checked], valid) "
                     "VALUES ('8000', 'Sales desk', '', 1, 1)"},
           std::pair{&config,
                     "INSERT INTO [DID] (Tel, [Name], BlfGroup, [Checked], valid) "
                     "VALUES ('8001', 'After hours', 'Night', 0, 1)"},
           std::pair{&config,
                     "INSERT INTO [DID] (Tel, [Name], BlfGroup, [Checked], valid) "
                     "VALUES ('8002', 'Old line', 'Gone', 0, 1)"},
       })
    ASSERT_EQ(session->Execute(sql), 0) << sql;
}

class ConsoleGroupsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    console_test::PrepareConsoleRoot("200");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "DID Info", 0));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Info Message", 1));
    WriteGroupAndDIDRows();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_chain.Start(DemoTable()));
  }
  void TearDown() override { EXPECT_EQ(m_chain.Stop(), 0); }

  testing_support::KestrelChain m_chain;
};

TEST_F(ConsoleGroupsEndToEnd, TheGroupsPaneSwitchesTheBLFViewAndTheQueueListsTheDIDRows) {
  console_test::ConsoleProgram console;
  ASSERT_TRUE(console.Start());
  auto* blf = dynamic_cast<CViewBLF*>(console.Frame()->GetPane(ConsoleView::BLF));
  auto* groups = dynamic_cast<CViewGroups*>(console.Frame()->GetPane(ConsoleView::Groups));
  auto* queue = dynamic_cast<CViewQ*>(console.Frame()->GetPane(ConsoleView::Queue));
  ASSERT_TRUE(blf && groups && queue);
  ASSERT_TRUE(ui_test::PumpUntil(
      [&] { return blf->IsInitialised() && groups->IsInitialised() && queue->IsInitialised(); }));
  CCastrelDocument& document = *console.Document();

  std::vector<std::string> rows;
  for (int row = 0; row < groups->GetRowCount(); ++row) rows.push_back(groups->GetRowText(row));
  EXPECT_EQ(rows, (std::vector<std::string>{"*Total Station", "*Total Trunk", "*DTDS", "*Speed",
                                            "Night"}));
  EXPECT_EQ(document.GetDefaultGroupCount(), 4);

  const auto numbers = [&] {
    std::vector<std::string> shown;
    for (int row = 0; row < blf->GetLamps().RowCount(); ++row)
      shown.push_back(blf->GetLamps().FieldOfRow(row, IDC_FIND_NUMBER));
    return shown;
  };
  const auto select = [&](const std::string& name) {
    const auto at = std::find(rows.begin(), rows.end(), name);
    ASSERT_NE(at, rows.end()) << name;
    groups->OnClick(static_cast<int>(at - rows.begin()));
  };
  ASSERT_TRUE(ui_test::PumpUntil([&] { return numbers().size() == 8; })) << numbers().size();
  select("Night");
  EXPECT_TRUE(ui_test::PumpUntil([&] { return numbers() == std::vector<std::string>{"201"}; }))
      << numbers().size();
  EXPECT_EQ(document.GetLastSelectedGroup(), "Night");
  select("*Total Trunk");
  EXPECT_TRUE(ui_test::PumpUntil([&] {
    return numbers() == std::vector<std::string>{"700", "701", "710", "711"};
  })) << numbers().size();

  // The stored DID rows, as the demo exchange has no DID table to download.
  ASSERT_EQ(queue->GetRowCount(), 3);
  EXPECT_EQ(queue->GetCell(0, 0), "8000");
  EXPECT_EQ(queue->GetCell(0, 1), "Sales desk");
  EXPECT_TRUE(queue->IsRowChecked(0));
  EXPECT_EQ(queue->GetCell(1, 0), "8001");
  EXPECT_EQ(queue->GetCell(1, 2), "Night");
  EXPECT_FALSE(queue->IsRowChecked(1));
  // The start of call processing took the missing group off its row.
  EXPECT_EQ(queue->GetCell(2, 0), "8002");
  EXPECT_EQ(queue->GetCell(2, 2), "");

  // The engine's rename and delete of a group reach the queue's rows.
  ASSERT_EQ(document.RenameBLFGroup("Night", "Evening"), 0);
  EXPECT_EQ(queue->GetCell(1, 2), "Evening");
  ASSERT_EQ(document.DeleteBLFGroup("Evening"), 0);
  EXPECT_EQ(queue->GetCell(1, 2), "");
  // A received instant message reaches the information board through the engine.
  auto* board = dynamic_cast<CInfoBoardView*>(console.Frame()->GetPane(ConsoleView::InfoBoard));
  ASSERT_NE(board, nullptr);
  document.SetMessageEnabled(1);
  document.OnInstantMessageReceived("Lunch at noon");
  EXPECT_EQ(board->GetMarquee().Messages(), std::deque<std::string>{"Lunch at noon"});

  // The exchange program answers the station-group query with an empty list, so the groups
  // pane's start has no failure to report; the declined passcode is the BLF view's. Nothing else
  // went wrong.
  for (const std::string& box : console.boxes)
    EXPECT_EQ(box, "Your station passcode is required to perform the requested operation.");
}

}  // namespace
