// Console comes back by itself after its lines were lost, end to end: the test exchange's demo
// office, KESTREL and tapisrv, and in this process Console as its program builds it, with the
// built programs as its install folder. The operator answers the line-loss message and the close
// question; rejoin then waits for KESTREL's lines and starts a console program, which takes
// calls and logs them.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "db/connection.h"
#include "testing/console_fixture.h"
#include "testing/kestrel_chain.h"
#include "testing/temp_root.h"
#include "ui/strings.h"
#include "win/paths.h"
#include "win/protect.h"
#include "windows/app/main_frame.h"
#include "windows/blf/view_blf.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every Console log file of the root, oldest number first.
std::string ConsoleLogs() {
  std::string text;
  std::error_code ec;
  for (int i = 0; i < 30; ++i)
    text += ReadWhole(win::LogFolder() / "Log" / ("console" + std::to_string(i) + ".log"));
  return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

pid_t PidInFile(const fs::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// The end of the busy-lamp field's start: by then the operator's lines are open and in service.
constexpr const char* kConsoleOnLine = "CViewBLF::OnInitialUpdate] end";

class ConsoleRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // What rejoin starts outlives rejoin; as its adopter this process can stop it by its id.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    console_test::PrepareConsoleRootWithPasscode("200");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_PATH_KEY, "Path",
                                    testing_support::BinDir().string()));
    // The exchange takes any passcode; one stored spares the programming login's question.
    m_database = fs::path(ReadDbPath("Log"));
    // KESTREL notices a reset link when its next keep-alive cannot be sent.
    setenv("HARBORLINE_KSP_KEEP_ALIVE_MS", "500", 1);
    ASSERT_TRUE(m_chain.StartDemo(console_test::kPasscode));
    m_firstService = PidInFile(win::RuntimeFolder() / "tapisrv.pid");
  }

  void TearDown() override {
    testing_support::StopChild(m_console);
    // A service started on demand after the first one was killed.
    if (const pid_t service = PidInFile(win::RuntimeFolder() / "tapisrv.pid");
        service > 0 && service != m_firstService)
      testing_support::StopChild(service);
    m_chain.Stop();
    unsetenv("HARBORLINE_KSP_KEEP_ALIVE_MS");
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  static std::string ReadDbPath(const char* key) {
    std::string path;
    win::RegReadString(HKEY_LOCAL_MACHINE, std::string(CONSOLE_REGISTRY_KEY) + "\\" + key, "DBPath",
                       &path);
    return path;
  }

  int CallLogRows() {
    db::Connection connection;
    if (FAILED(connection.OpenFile(m_database))) return -1;
    int rows = -1;
    connection.Query("SELECT COUNT(*) FROM [Log]", {}, {}, [&](const db::Row& row) {
      rows = static_cast<int>(row.Int(0));
      return false;
    });
    return rows;
  }

  // Console runs on line, loses its lines to loss(), and is back on line as a new process
  // started by rejoin, which takes a call and logs it.
  void LoseTheLinesAndComeBack(const std::function<void()>& loss) {
    auto console = std::make_unique<console_test::ConsoleProgram>();
    ASSERT_TRUE(console->Start());
    auto* blf = dynamic_cast<CViewBLF*>(console->Frame()->GetPane(ConsoleView::BLF));
    ASSERT_NE(blf, nullptr);
    ASSERT_TRUE(ui_test::PumpUntil([&] { return blf->IsInitialised(); }, 20000));

    loss();
    ASSERT_TRUE(ui_test::PumpUntil([&] { return console->Frame() == nullptr; }, 20000))
        << "Console did not close";
    const auto asked = [&](UINT id) {
      return std::count(console->boxes.begin(), console->boxes.end(), ui::LoadString(id));
    };
    EXPECT_GE(asked(IDS_OPERATOR_LINE_CLOSED), 1);
    EXPECT_EQ(asked(IDS_CLOSE_CONFIRM), 1);
    const std::size_t onLineBefore = Count(ConsoleLogs(), kConsoleOnLine);
    console.reset();

    const fs::path rejoinLog = win::LogFolder() / "rejoin.log";
    ASSERT_TRUE(WaitFor(
        [&] { return ReadWhole(rejoinLog).find("Console is up") != std::string::npos; }, 60s))
        << ReadWhole(rejoinLog);
    std::smatch started;
    const std::string log = ReadWhole(rejoinLog);
    ASSERT_TRUE(std::regex_search(log, started, std::regex("started Console .*process (\\d+)")))
        << log;
    m_console = std::stoi(started[1]);
    ASSERT_TRUE(WaitFor([&] { return Count(ConsoleLogs(), kConsoleOnLine) > onLineBefore; }, 30s))
        << "the new Console's lines did not come into service";

    const int rowsBefore = CallLogRows();
    for (const char* step :
         {"call 700 200 caller=01632960123 name=Ann", "answer 200", "hangup 200"}) {
      ASSERT_EQ(m_chain.Exchange().Command(step), "") << step;
      std::this_thread::sleep_for(300ms);
    }
    EXPECT_TRUE(WaitFor([&] { return CallLogRows() > rowsBefore; }, 20s))
        << "no call-log row; rows before: " << rowsBefore;
  }

  testing_support::KestrelChain m_chain;
  fs::path m_database;
  pid_t m_firstService = 0;
  pid_t m_console = -1;
};

TEST_F(ConsoleRecovery, AfterTheLinkIsLostConsoleComesBackWithItsLines) {
  LoseTheLinesAndComeBack([&] { ASSERT_EQ(m_chain.Exchange().Command("reset"), ""); });
}

TEST_F(ConsoleRecovery, AfterTheTelephonyServiceDiesConsoleComesBackWithItsLines) {
  LoseTheLinesAndComeBack([&] {
    ASSERT_GT(m_firstService, 0);
    ASSERT_EQ(kill(m_firstService, SIGKILL), 0);
  });
}

}  // namespace
