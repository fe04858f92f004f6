// Console's own document behind the BLF view, end to end: the test exchange's demo office,
// KESTREL and tapisrv, and in this process Console as its program builds it. The BLF pane lists
// the stations, a call's lamp follows the exchange, and the document's stop saves the BLF
// settings and leaves no thread of its own behind.
#include <gtest/gtest.h>
#include <QThreadPool>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/device_list.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "testing/temp_root.h"
#include "win/registry.h"
#include "windows/blf/view_blf.h"
#include "windows/calllist/call_list_ctrl.h"
#include "windows/dialogs/identity_dialogs.h"

namespace {

constexpr const char* kBlfKey = "Software\\Korvane Electronics\\Orlen Desk\\BLF";

std::string DemoTable() {
  std::ostringstream table;
  for (const exchange::Device& device : exchange::DemoDevices())
    table << device.number << ' ' << device.type << ' ' << int{device.tenant} << '\n';
  return table.str();
}

int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// The names of the process's threads, for a failure message.
std::string ThreadNames() {
  std::string names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names += " " + name;
  }
  return names;
}

class ConsoleBLFEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    console_test::PrepareConsoleRoot("200");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_chain.Start(DemoTable()));
  }
  void TearDown() override { EXPECT_EQ(m_chain.Stop(), 0); }

  testing_support::KestrelChain m_chain;
};

TEST_F(ConsoleBLFEndToEnd, TheStationsLightWithACallAndTheStopSavesTheSelection) {
  ui_test::GuiApp();
  const int threadsBefore = ThreadCount();
  auto console = std::make_unique<console_test::ConsoleProgram>();
  ASSERT_TRUE(console->Start());
  auto* view = dynamic_cast<CViewBLF*>(console->Frame()->GetPane(ConsoleView::BLF));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return view->IsInitialised(); }));
  CCastrelDocument& document = *console->Document();
  // No passcode is stored: the view's start asked for it, was declined and went on without the
  // programming service.
  EXPECT_EQ(console->dialogs, std::vector<UINT>{IDD_PASSWORD});

  const CBLFLamps& lamps = view->GetLamps();
  std::vector<std::string> numbers;
  for (int row = 0; row < lamps.RowCount(); ++row)
    numbers.push_back(lamps.FieldOfRow(row, IDC_FIND_NUMBER));
  EXPECT_EQ(numbers,
            (std::vector<std::string>{"200", "201", "202", "203", "204", "205", "300", "301"}));
  const int row = lamps.FindRowOfLine(document.GetTapiLine()->FindLineByTel("201"));
  ASSERT_GE(row, 0);
  const auto state = [&] { return lamps.Rows()[static_cast<std::size_t>(row)].state; };
  EXPECT_EQ(state(), LAMP_IDLE);

  ASSERT_EQ(m_chain.Exchange().Command("call 202 201"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return state() == LAMP_OFFERING; })) << state();
  ASSERT_EQ(m_chain.Exchange().Command("answer 201"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return state() == LAMP_CONN; })) << state();
  ASSERT_EQ(m_chain.Exchange().Command("hangup 201"), "");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return state() == LAMP_IDLE; })) << state();
  ASSERT_EQ(m_chain.Exchange().Command("hangup 202"), "");

  // The operator's last choices outlive the run.
  document.m_BLFGroups.SetLastSelectedGroup("*Total Trunk");
  ASSERT_EQ(document.m_BLFGroups.SetSortingCriterion(1), ERROR_SUCCESS);
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kBlfKey, "Sort On", 0));
  console.reset();
  std::string lastSel;
  DWORD sortOn = 0;
  EXPECT_TRUE(win::RegReadString(HKEY_LOCAL_MACHINE, kBlfKey, "Last Sel", &lastSel));
  EXPECT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, kBlfKey, "Sort On", &sortOn));
  EXPECT_EQ(lastSel, "*Total Trunk");
  EXPECT_EQ(sortOn, 1u) << "the stop writes the criterion the group list holds";
  // Qt keeps idle threads of its own pool (loading pages and pictures) for a while; they are not
  // Console's.
  QThreadPool::globalInstance()->waitForDone(3000);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return ThreadCount() <= threadsBefore; }, 3000))
      << ThreadCount() << " threads, " << threadsBefore << " before Console:" << ThreadNames();
}

}  // namespace
