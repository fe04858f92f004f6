// KillHarborlineApp against stand-in programs: copies of sleep under the names of the stop list,
// and under similar names, in the stopper's own folder and elsewhere. A sleep ends when asked
// (SIGTERM); one started with SIGTERM ignored stands for a program that does not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "programs.h"
#include "stopper/process_stopper.h"
#include "testing/temp_root.h"
#include "win/debug.h"

namespace {

using namespace std::chrono_literals;
using setup_test::Child;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++count;
  return count;
}

// Each test gets its own install folder with a copy of killharborlineapp in it, because the
// stopper judges programs by the folder it runs from. Start fills that folder, or m_elsewhere,
// with running programs; RunStopper then runs the copy, and the test looks at how each child
// ended.
class StopperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected lines are debug output, so this has to be set before the stopper runs, whether
    // as a program or through EndProcesses in the test's own process.
    setenv("HARBORLINE_DEBUG", "1", 1);
    m_install = testing_support::MakeTempDir("install");
    m_elsewhere = testing_support::MakeTempDir("elsewhere");
    std::filesystem::copy_file(testing_support::BinDir() / "killharborlineapp",
                               m_install / "killharborlineapp");
  }

  // A copy of sleep named name in folder, started; deaf to SIGTERM when asked to be.
  Child& Start(const std::filesystem::path& folder, const std::string& name, bool deaf = false) {
    const std::filesystem::path program = folder / name;
    // copy_file throws when the target exists, so a second Start of the same name reuses the file.
    // Two "console" children are then two processes of one program.
    if (!std::filesystem::exists(program)) std::filesystem::copy_file(SleepProgram(), program);
    // An ignored signal stays ignored in the program the child runs.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    // SIGTERM is ignored in the test process itself just long enough for the child to inherit it,
    // and the line after the start puts the former handling back. Without that, the test and every
    // later child would be deaf as well.
    if (deaf) sigaction(SIGTERM, &ignore, &before);
    // Sixty seconds is far longer than a test takes, so a child that ends sooner was ended by a
    // signal and did not run out.
    m_children.push_back(std::make_unique<Child>(program, std::vector<std::string>{"60"}));
    if (deaf) sigaction(SIGTERM, &before, nullptr);
    EXPECT_GT(m_children.back()->Pid(), 0) << program;
    return *m_children.back();
  }

  static std::filesystem::path SleepProgram() {
    for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"})
      if (std::filesystem::exists(candidate)) return candidate;
    return "sleep";
  }

  // The two arguments mean nothing to the stopper; the tests expect the same outcome as without
  // them.
  setup_test::ProgramResult RunStopper() {
    return setup_test::RunProgram(m_install / "killharborlineapp", {"ignored", "-x"});
  }

  std::filesystem::path m_install;
  std::filesystem::path m_elsewhere;
  // Held by pointer so that the references Start returns stay valid when the vector grows and
  // moves its elements.
  std::vector<std::unique_ptr<Child>> m_children;
};

// The five programs that must end include two of the same name and names in differing case. Of the
// four that must stay, three have a listed name with something added before or after it, and one
// has the exact name in another folder.
TEST_F(StopperTest, EndsOurProgramsAndLeavesSimilarNamesAndOtherFoldersRunning) {
  Child& first = Start(m_install, "console");
  Child& second = Start(m_install, "console");
  Child& rejoin = Start(m_install, "REJOIN");
  Child& parlant = Start(m_install, "Parlant");
  Child& tandem = Start(m_install, "tandem");
  Child& similar = Start(m_install, "console2");
  Child& backup = Start(m_install, "console.bak");
  Child& prefixed = Start(m_install, "myconsole");
  Child& foreign = Start(m_elsewhere, "console");

  const setup_test::ProgramResult result = RunStopper();
  EXPECT_EQ(result.exitCode, 0);

  // Each was asked, and none needed forcing.
  for (Child* ended : {&first, &second, &rejoin, &parlant, &tandem})
    EXPECT_EQ(ended->WaitForSignal(5s), SIGTERM) << ended->Pid();
  for (Child* kept : {&similar, &backup, &prefixed, &foreign}) EXPECT_TRUE(kept->Running());
  // One line is written for each process, not for each name, so the two consoles give two lines.
  EXPECT_EQ(Count(result.err, "[KillHarborlineApp] console process has ended on request\n"), 2u);
  EXPECT_EQ(Count(result.err, "[KillHarborlineApp] REJOIN process has ended on request\n"), 1u);
  // Five in all: two console, and one each for REJOIN, Parlant and tandem. A sixth would mean that
  // a program to be kept was ended.
  EXPECT_EQ(Count(result.err, "ended on request"), 5u) << result.err;
  EXPECT_EQ(result.err.find("killed forcefully"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Failed"), std::string::npos) << result.err;
}

TEST_F(StopperTest, EndsAProgramWhoseFileWasReplacedWhileItRuns) {
  Child& console = Start(m_install, "console");
  // Linux keeps a removed program running, but /proc then shows its path with " (deleted)" at the
  // end, so the name no longer matches as it stands.
  std::filesystem::remove(m_install / "console");

  const setup_test::ProgramResult result = RunStopper();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(console.WaitForSignal(5s), SIGTERM);
  EXPECT_NE(result.err.find("console process has ended on request"), std::string::npos);
}

// Those that end when asked are left to end; one that does not is forced once the wait is over.
TEST_F(StopperTest, AProgramThatIgnoresTheRequestIsForcedAfterTheWait) {
  Child& deaf = Start(m_install, "console", true);
  Child& willing = Start(m_install, "rejoin");
  const uid_t user = getuid();
  constexpr auto kWait = 300ms;

  // EndProcesses is called directly here, which allows a wait of 300 ms and a list in a known
  // order. Its debug lines then arise in this process and are captured here instead of being read
  // from a child's error output.
  win::DebugCapture capture;
  const auto start = std::chrono::steady_clock::now();
  stopper::EndProcesses(
      {{deaf.Pid(), user, m_install / "console"}, {willing.Pid(), user, m_install / "rejoin"}},
      kWait);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(deaf.WaitForSignal(5s), SIGKILL);
  EXPECT_EQ(willing.WaitForSignal(5s), SIGTERM);
  // The lower bound shows that the deaf program was given the whole wait before it was forced. The
  // upper one, 3.3 s in all, leaves room for a slow machine and still shows that the wait is not
  // repeated endlessly.
  EXPECT_GE(took, kWait);
  EXPECT_LT(took, kWait + 3s);
  // The lines follow the order of the list passed in, not the order of ending: rejoin goes at the
  // first request, yet its line comes second.
  EXPECT_EQ(capture.Text(),
            "[KillHarborlineApp] console process has been killed forcefully\n"
            "[KillHarborlineApp] rejoin process has ended on request\n");
}

// Debug output is switched on in SetUp, so the empty error text means that the stopper had nothing
// to report, even with a console running elsewhere.
TEST_F(StopperTest, WithNothingRunningWritesNothing) {
  Child& foreign = Start(m_elsewhere, "console");
  const setup_test::ProgramResult result = RunStopper();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(foreign.Running());
}

// Only strings and numbers are compared, so neither the folder nor the processes need to exist,
// and the pid 1 given below is arbitrary. The folder must be the direct parent: "sub/console" lies
// under it and is still refused. The stopper's own name is not on the list, so it does not end
// itself.
TEST(StopListTest, MatchesWholeNamesOfTheInstallFolderAndThisUserOnly) {
  const std::filesystem::path folder = "/opt/harborline/bin";
  const uid_t user = 1000;
  struct Case {
    const char* executable;
    uid_t uid;
    bool listed;
  } cases[] = {
      {"/opt/harborline/bin/console", user, true},
      {"/opt/harborline/bin/CONSOLE", user, true},
      {"/opt/harborline/bin/rejoin", user, true},
      {"/opt/harborline/bin/console", 0, false},  // another user's
      {"/usr/bin/console", user, false},          // not this installation's
      {"/opt/harborline/bin/sub/console", user, false},
      {"/opt/harborline/bin/console2", user, false},
      {"/opt/harborline/bin/console.exe", user, false},
      {"/opt/harborline/bin/consol", user, false},
      {"/opt/harborline/bin/killharborlineapp", user, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stopper::IsOnStopList({1, c.uid, c.executable}, folder, user), c.listed)
        << c.executable;
}

TEST(EndProcessTest, AProcessGoneSinceTheSnapshotGivesBothFailureLines) {
  const pid_t pid = fork();
  // _exit leaves the child at once, without running the exit handlers and buffered output it
  // copied from the test program.
  if (pid == 0) _exit(0);
  ASSERT_GT(pid, 0);
  int status = 0;
  // Until it is waited for, an ended child stays in the process table as a zombie and its pid can
  // still be signalled. Only after this call is the process really gone.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  win::DebugCapture capture;
  // The file need not exist; only the last part of the path shows up in the messages.
  stopper::EndProcesses({{pid, getuid(), testing_support::TempRoot() / "console"}}, 1s);
  EXPECT_EQ(capture.Text(),
            "[KillHarborlineApp] Failed to open console process to kill\n"
            "[KillHarborlineApp] Failed to kill console\n");
}

}  // namespace
