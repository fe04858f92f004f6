/*
 * Checks a numbered set of log files: which number to start with, how turning over moves to the
 * next one, and what remains when that fails. The tests first lay out files with chosen
 * modification times, then open or choose a number, and look at the folder afterwards. Failure
 * texts are read through a debug capture.
 */
#include "win/log_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include "testing/temp_root.h"
#include "win/debug.h"

namespace {

namespace fs = std::filesystem;

// The second and third texts enclose the system's error message when a file cannot be opened.
const win::LogOpenErrors kErrors{"cannot delete", "[prefix] ", " [cannot open]"};

class LogFilesTest : public ::testing::Test {
 protected:
  // Writes file n marked "old" with its modification time ageHours in the past (negative: future).
  void MakeOld(const win::LogFiles& files, int n, int ageHours) {
    // The temporary stream closes at the end of this statement. The time has to be set after that,
    // since the write itself would renew it.
    std::ofstream(files.FileOf(n)) << "old\n";
    fs::last_write_time(files.FileOf(n), m_now - std::chrono::hours(ageHours));
  }
  const fs::path m_folder = testing_support::MakeTempDir("logs");
  // Taken once per test, so that equal ages give exactly equal file times and the tie case is a
  // real tie.
  const fs::file_time_type m_now = fs::file_time_type::clock::now();
};

TEST_F(LogFilesTest, ChoosesAmongTheFirstCountNumbersOnly) {
  struct Case {
    const char* what;
    std::vector<int> ages;  // hours per number 0..3; -100 leaves the file out
    int expected;
  };
  // A missing number wins over any present file, otherwise the oldest time wins. Ages 5, 9 and 2
  // give number 1; a negative age is a later time, so among -9, -1 and -5 the earliest is -1,
  // again number 1.
  const Case cases[] = {
      // Number 3 is past the count of 3: neither its age nor its absence counts.
      {"all three present", {5, 9, 2, 50}, 1},
      {"no file past the count", {5, 9, 2, -100}, 1},
      {"a gap before older files", {5, 9, -100, 1}, 2},
      {"equal ages: the lower number", {9, 4, 9, -100}, 0},
      {"past and future: the past one", {-5, -3, 2, -100}, 2},
      {"all in the future: the earliest", {-9, -1, -5, -100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files left by the previous case would fill the gaps that this one relies on.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    win::LogFiles files(m_folder, "app", 3, 1000);
    for (int n = 0; n < 4; ++n)
      if (c.ages[n] != -100) MakeOld(files, n, c.ages[n]);
    EXPECT_EQ(files.ChooseNumber(), c.expected);
  }
}

TEST_F(LogFilesTest, TurnsOverThroughTheCountAndBackToZeroMakingEachFileAnew) {
  win::LogFiles files(m_folder, "app", 3, 1000);
  // The files start with content, so a size of 0 after a turn-over shows that the old text was
  // removed.
  for (int n = 0; n < 3; ++n) MakeOld(files, n, 1);
  ASSERT_TRUE(files.OpenAnew(1, kErrors));
  // From 1 the numbers run 2, 0, 1. The last step returns to the file that got "line" in the first
  // round, which must be empty again.
  for (int expected : {2, 0, 1}) {
    ASSERT_TRUE(files.WriteLine("line"));
    ASSERT_TRUE(files.TurnOver(kErrors));
    EXPECT_EQ(files.Number(), expected);
    EXPECT_EQ(files.CurrentFile(), files.FileOf(expected));
    EXPECT_EQ(fs::file_size(files.FileOf(expected)), 0u);
  }
  EXPECT_FALSE(fs::exists(files.FileOf(3)));

  // With a count of 1 the only successor of number 0 is 0 itself.
  win::LogFiles single(m_folder, "one", 1, 1000);
  ASSERT_TRUE(single.OpenAnew(0, kErrors));
  ASSERT_TRUE(single.TurnOver(kErrors));
  EXPECT_EQ(single.Number(), 0);
}

TEST_F(LogFilesTest, AFailedTurnOverTellsWhyAndKeepsTheNumber) {
  win::LogFiles files(m_folder, "app", 30, 1000);
  ASSERT_TRUE(files.OpenAnew(4, kErrors));
  // A folder takes the name of file 5, so opening it for writing fails with EISDIR.
  fs::create_directories(files.FileOf(5) / "in the way");
  win::DebugCapture debug;
  EXPECT_FALSE(files.TurnOver(kErrors));
  EXPECT_EQ(debug.Text(), std::string("[prefix] ") + std::strerror(EISDIR) + " [cannot open]");
  // The old file is closed by then, yet the number and the path still name it.
  EXPECT_FALSE(files.IsOpen());
  EXPECT_EQ(files.Number(), 4);
  EXPECT_EQ(files.CurrentFile(), files.FileOf(4));
}

}  // namespace
