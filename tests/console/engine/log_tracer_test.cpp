/*
 * Checks how CLogTracer picks, fills and changes its numbered log files, using real files in the
 * log folder. A test prepares the folder and the global settings, runs a tracer from InitInstance
 * to ExitInstance and then reads the files back. The settings are globals shared by the tests, so
 * the fixture puts them back afterwards. Failures are followed through captured debug messages,
 * since no log file can report them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "console/log_tracer.h"
#include "console/trace_log.h"
#include "log_files.h"
#include "win/debug.h"

namespace {

namespace fs = std::filesystem;
using console_test::CountOf;
using console_test::ReadLog;

class LogTracerTest : public ::testing::Test {
 protected:
  // Some tests place old files before any tracer runs, so the folder has to exist by then.
  void SetUp() override { fs::create_directories(CLogTracer::LogFolder()); }
  void TearDown() override {
    g_dwLogThreadId = NO_LOG_THREAD;
    g_dwLogMaxFileSize = 10;
    g_dwLogLevel = 2;
  }
  // Writes file n with the given age; a negative age dates it in the future.
  void MakeLog(int n, std::chrono::hours age) {
    const fs::path name = CLogTracer::FileName(n);
    std::ofstream(name) << "old\n";
    // The stream above is a temporary and has closed by now; closing it later could replace this
    // date with the current time.
    fs::last_write_time(name, m_now - age);
  }
  // Taken once per test, so files of equal age get exactly equal times, which the case of two
  // equally old files needs.
  const fs::file_time_type m_now = fs::file_time_type::clock::now();
};

TEST_F(LogTracerTest, ChoosesTheFirstFreeNumberElseTheFileWrittenLongestAgo) {
  struct Case {
    const char* what;
    bool files;    // make console0 .. console29, less the missing ones
    int ageHours;  // their age; negative dates them in the future
    std::vector<int> missing;
    std::vector<std::pair<int, int>> ages;  // number, own age in hours
    int expected;
  };
  // A missing number wins before any age is compared: in the second case 7 is taken although file
  // 3 is 50 hours old. In the last case the files lie ten hours ahead and file 3 only two, which
  // makes it the oldest.
  const std::vector<Case> cases = {
      {"no files", false, 0, {}, {}, 0},
      {"a gap wins over older files", true, 1, {7}, {{3, 50}}, 7},
      {"all present: the oldest", true, 1, {}, {{12, 90}, {4, 80}}, 12},
      {"equal oldest: the lower number", true, 1, {}, {{9, 90}, {5, 90}}, 5},
      // The clock was set back: every file is dated after now; the earliest dated is taken.
      {"all in the future", true, -10, {}, {{3, -2}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(CLogTracer::LogFolder());
    fs::create_directories(CLogTracer::LogFolder());
    for (int n = 0; c.files && n < 30; ++n) {
      if (std::find(c.missing.begin(), c.missing.end(), n) == c.missing.end()) {
        MakeLog(n, std::chrono::hours(c.ageHours));
      }
    }
    // Writes these files again over the common ones, so their own ages replace the common age.
    for (auto [n, age] : c.ages) MakeLog(n, std::chrono::hours(age));
    CLogTracer tracer;
    ASSERT_TRUE(tracer.InitInstance());
    EXPECT_EQ(tracer.FileNumber(), c.expected);
    tracer.ExitInstance();
    // The chosen file was made anew.
    const std::string text = ReadLog(c.expected);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_NE(text.find("Log File opened"), std::string::npos);
  }
}

// '#' in the pattern stands for one digit.
bool MatchesPattern(const std::string& pattern, const std::string& text) {
  if (pattern.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast is needed because isdigit is undefined for negative char values.
    if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                          : pattern[i] != text[i]) {
      return false;
    }
  }
  return true;
}

TEST_F(LogTracerTest, LinesCarryTheTimeStampAndEndInCrLf) {
  CLogTracer tracer;
  ASSERT_TRUE(tracer.InitInstance());
  tracer.WriteLine("[CTAPILine::ShutDown] TAPI lineShutdown sent");
  // A line break inside a text becomes CR LF like the others, but the part after it gets no time
  // stamp. An empty text still makes a line, with the stamp alone.
  tracer.WriteLine("two\nlines");
  tracer.WriteLine("");
  tracer.ExitInstance();
  const std::string stamp = "[####:##:## ##:##:##.###]\t";
  const std::vector<std::string> expected = {
      stamp + ">>> Harborline Operator[Ver 1.3.5.7] Log File opened[FileName : " +
          CLogTracer::FileName(0).string() + "]",
      stamp + ">>> Harborline Operator Log Tracer initialized",
      stamp + "[CTAPILine::ShutDown] TAPI lineShutdown sent",
      stamp + "two",
      "lines",
      stamp,
      stamp + ">>> Harborline Operator Log Tracer terminated.",
  };
  const std::string log = ReadLog(0);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits at CR LF only; a bare line feed would stay inside a line and fail the comparison below.
  for (std::size_t end = log.find("\r\n"); end != std::string::npos;
       end = log.find("\r\n", start)) {
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, log.size()) << "the file ends with a line end";
  ASSERT_EQ(lines.size(), expected.size()) << log;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(MatchesPattern(expected[i], lines[i])) << lines[i];
  }
}

// Brings the file to a length from which a line of n characters exactly fills the allowance.
std::size_t FillToBoundary(CLogTracer& tracer, std::uint64_t maxBytes) {
  // The remaining space must be even for the division below to come out exact. A line "x" takes 29
  // bytes: 25 for the stamp, a tab, the x and CR LF. That is odd, so one such line is enough. This
  // relies on WriteLine having reached the file when it returns.
  while ((maxBytes - fs::file_size(CLogTracer::FileName(tracer.FileNumber()))) % 2 != 0) {
    tracer.WriteLine("x");
  }
  const std::uint64_t length = fs::file_size(CLogTracer::FileName(tracer.FileNumber()));
  // Solves length + 2 * n + 2 = maximum for n. With 1048576 as the maximum and a length of 576, n
  // is 523999.
  return static_cast<std::size_t>((maxBytes - length - 2) / 2);
}

TEST_F(LogTracerTest, TurnsOverOnlyWhenTheNextLineCouldPassTheMaximum) {
  // The setting counts in units of 1048576 bytes, the same value as maxBytes below.
  g_dwLogMaxFileSize = 1;
  const std::uint64_t maxBytes = 1u << 20;
  CLogTracer tracer;
  ASSERT_TRUE(tracer.InitInstance());

  // Length + 2 * n + 2 equal to the maximum still fits.
  tracer.WriteLine(std::string(FillToBoundary(tracer, maxBytes), 'a'));
  EXPECT_EQ(tracer.FileNumber(), 0);
  // One more character than fits turns the file over first.
  tracer.WriteLine(std::string(FillToBoundary(tracer, maxBytes) + 1, 'b'));
  EXPECT_EQ(tracer.FileNumber(), 1);
  tracer.ExitInstance();

  const std::string first = ReadLog(0);
  EXPECT_LE(first.size(), maxBytes);
  EXPECT_NE(first.find("aaaa"), std::string::npos);
  // The file is changed before the line is written, so no part of the long line is left in the old
  // file.
  EXPECT_EQ(first.find("bbbb"), std::string::npos);
  EXPECT_NE(first.find("]\t >>> Harborline Operator[Ver 1.3.5.7] Log File closed[File Name : " +
                       CLogTracer::FileName(0).string() + "]\r\n"),
            std::string::npos);
  const std::string second = ReadLog(1);
  // The new file opens with its banner after the 25-character time stamp.
  const std::string opened =
      "\t [SELF INFO] >>> Harborline Operator[Ver 1.3.5.7] Log File opened[FileName : " +
      CLogTracer::FileName(1).string() + "]\r\n";
  EXPECT_EQ(second.compare(25, opened.size(), opened), 0) << second.substr(0, 200);
  EXPECT_NE(second.find("bbbb"), std::string::npos);
}

TEST_F(LogTracerTest, AfterTheLastNumberComesZeroWhichIsMadeAnew) {
  // File 29 is by far the oldest, so the tracer starts on the last number and its next change has
  // to wrap round.
  for (int n = 0; n < 30; ++n) MakeLog(n, std::chrono::hours(n == 29 ? 100 : 1));
  g_dwLogMaxFileSize = 1;
  CLogTracer tracer;
  ASSERT_TRUE(tracer.InitInstance());
  ASSERT_EQ(tracer.FileNumber(), 29);
  // The size check counts two bytes for each character, so 600000 characters need 1200002 and pass
  // the maximum even in a nearly empty file.
  tracer.WriteLine(std::string(600000, 'w'));
  EXPECT_EQ(tracer.FileNumber(), 0);
  tracer.ExitInstance();
  const std::string zero = ReadLog(0);
  EXPECT_EQ(zero.find("old"), std::string::npos);
  EXPECT_NE(zero.find("wwww"), std::string::npos);
}

TEST_F(LogTracerTest, AFailedTurnOverStopsFileLoggingWithADebugMessage) {
  g_dwLogMaxFileSize = 1;
  // The next file's name is taken by a folder that cannot be removed.
  fs::create_directories(CLogTracer::FileName(1) / "content");
  win::DebugCapture debug;
  CLogTracer tracer;
  ASSERT_TRUE(tracer.InitInstance());
  ASSERT_EQ(tracer.FileNumber(), 0);
  tracer.WriteLine(std::string(600000, 'f'));
  EXPECT_FALSE(tracer.IsFileOpen());
  EXPECT_TRUE(debug.Contains(">>> [ERROR] "));
  // The tracer stays without a file after the failure; a later line neither tries again nor
  // returns to file 0.
  tracer.WriteLine("dropped");
  tracer.ExitInstance();
  const std::string zero = ReadLog(0);
  EXPECT_NE(zero.find("Log File closed"), std::string::npos);
  // File 0 was closed before the new one failed to open, so the long line that caused the change
  // is in neither.
  EXPECT_EQ(zero.find("ffff"), std::string::npos);
  EXPECT_EQ(zero.find("dropped"), std::string::npos);
}

TEST_F(LogTracerTest, NoFileWhenTheFolderCannotBeMadeOrTheLevelIsZero) {
  {
    // SetUp made the folder, and it has to go before a plain file can take its name.
    fs::remove_all(CLogTracer::LogFolder());
    std::ofstream(CLogTracer::LogFolder()) << "a file where the folder belongs";
    win::DebugCapture debug;
    CLogTracer tracer;
    EXPECT_FALSE(tracer.InitInstance());
    EXPECT_TRUE(debug.Contains("[ERROR] Log File Creation Failed"));
    // A failed start must not leave a log thread id behind.
    EXPECT_EQ(g_dwLogThreadId.load(), NO_LOG_THREAD);
    fs::remove(CLogTracer::LogFolder());
  }
  {
    g_dwLogLevel = 0;
    win::DebugCapture debug;
    CLogTracer tracer;
    EXPECT_FALSE(tracer.InitInstance());
    EXPECT_TRUE(debug.Contains(">>> [ERROR] Cannot open the log file for Harborline Operator."));
    EXPECT_FALSE(fs::exists(CLogTracer::FileName(0)));
    EXPECT_EQ(g_dwLogThreadId.load(), NO_LOG_THREAD);
  }
}

}  // namespace
