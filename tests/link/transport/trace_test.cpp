/*
 * Drives the trace logger from outside: tests call the KSPTrace functions while a
 * KSPVRXDebugTracer writes numbered log files, then compare the text on disk with the text caught
 * by win::DebugCapture. A line takes two paths, at once to the debug output and through a queue to
 * the file, so a log is read after Stop has drained the queue or is polled until the line shows
 * up. The file tests build on ksptrace<index>.log names, with sizes and ages set by hand to steer
 * which file is chosen. The format tests need no tracer and compare the line formatter with the C
 * library. The trace level is shared by the whole process and outlives a test.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "link/frame.h"
#include "link/io_queue.h"
#include "link/trace.h"
#include "link/trace_format.h"
#include "poll.h"
#include "testing/temp_root.h"
#include "win/debug.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;
using transport_test::PollUntil;

// A file that cannot be opened reads as an empty string, so a check that some text is absent also
// passes for a missing file. Pair such a check with one for text that must be there.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last bytes of a (possibly sparse, 10 MiB) log file.
std::string ReadTail(const fs::path& path, std::uintmax_t bytes = 4096) {
  std::ifstream in(path, std::ios::binary);
  // Unlike ReadAll, this throws when the file is missing, so a caller that may be early has to
  // test for existence first.
  const std::uintmax_t size = fs::file_size(path);
  // The comparison keeps the unsigned subtraction from wrapping for a short file, which is read
  // from its start. A file of 10485760 bytes is read from offset 10481664.
  in.seekg(static_cast<std::streamoff>(size > bytes ? size - bytes : 0));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "[YYYY:MM:DD hh:mm:ss.mmm]\t" and then exactly text.
bool IsStampedLine(const std::string& line, const std::string& text) {
  // In the shape a 'd' stands for one digit and any other character for itself. The shape is 26
  // characters long, the tab included.
  const std::string shape = "[dddd:dd:dd dd:dd:dd.ddd]\t";
  if (line.size() != shape.size() + text.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
      return false;
  return line.compare(shape.size(), std::string::npos, text) == 0;
}

fs::path LogFile(int index) {
  return KSPLogFolder() / ("ksptrace" + std::to_string(index) + ".log");
}

// Creates ksptrace<index>.log with a marker and a modification time of secondsAgo in the past.
void MakeOldLog(int index, int secondsAgo) {
  fs::create_directories(KSPLogFolder());
  // The temporary stream is closed at the end of this statement. Were it still open when the time
  // is set below, its late flush would make the file look new again.
  std::ofstream(LogFile(index)) << "old content " << index << "\n";
  const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo);
  fs::last_write_time(LogFile(index), when);
}

// The trace's own formatter against vsnprintf: the same text for every directive it writes,
// and -1 (vsnprintf's turn) for the others and for a line that does not fit.
int Formatted(char* out, std::size_t size, const char* format, ...) {
  // KSPFormatTraceLine takes a va_list, so this wrapper turns a plain argument list into one. The
  // length is held in a variable because va_end has to run before the return.
  va_list args;
  va_start(args, format);
  const int length = KSPFormatTraceLine(out, size, format, args);
  va_end(args);
  return length;
}

// The length is asserted first, so that a refusal (-1) or a short result ends the test before the
// strings are built from expected bytes. The arguments are evaluated twice and must have no side
// effects, and the output has to stay below 128 characters.
#define EXPECT_FORMATS_AS_PRINTF(format, ...)                                         \
  do {                                                                                \
    char ours[128];                                                                   \
    char theirs[128];                                                                 \
    const int expected = std::snprintf(theirs, sizeof theirs, format, __VA_ARGS__);   \
    ASSERT_EQ(Formatted(ours, sizeof ours, format, __VA_ARGS__), expected) << format; \
    EXPECT_EQ(std::string(ours, static_cast<std::size_t>(expected)),                  \
              std::string(theirs, static_cast<std::size_t>(expected)))                \
        << format;                                                                    \
  } while (false)

TEST(TraceFormat, WritesWhatPrintfWrites) {
  EXPECT_FORMATS_AS_PRINTF(">>> KSPTapiLineDevice-%s::Add Call [Count : %d]", "201", 3);
  // Gives "|a b|   ab|x|  y|%": an empty string writes nothing, and a width pads on the left for
  // strings and characters alike.
  EXPECT_FORMATS_AS_PRINTF("%s|%s|%5s|%c|%3c|%%", "", "a b", "ab", 'x', 'y');
  // The sign counts towards the width, so -42 becomes " -42" under %4d and "-042" under %04d. A
  // number wider than its field, 123456 under %05d, is written whole.
  EXPECT_FORMATS_AS_PRINTF("%d %d %d %i %4d %04d %02d %05d", 0, -1, 2147483647, -2147483647 - 1,
                           -42, -42, 7, 123456);
  // 0xFFFFFFFFFF needs 40 bits, so a formatter that ignored the l would print only eight of its
  // ten digits.
  EXPECT_FORMATS_AS_PRINTF("%u %u %x %X %0X %08X %02x %lX %lx", 0u, 4294967295u, 0xABCDu, 0xABCDu,
                           0x1Fu, 0xBEEFu, 5u, 0xFFFFFFFFFFul, 0x10ul);
  // The short sizes must cut the promoted int back: 70000 becomes 70000 - 65536 = 4464 under %hd,
  // and 300 becomes 300 - 256 = 44 under %hhd.
  EXPECT_FORMATS_AS_PRINTF("%ld %lu %lld %llu %zu %hd %hu %hhd %hhu", -5L, 6ul, -7LL, 8ull,
                           std::size_t{9}, 70000, 70000, 300, 300);
  EXPECT_FORMATS_AS_PRINTF("%s", "no directive after this");
  EXPECT_FORMATS_AS_PRINTF("[Call Handle = 0x%0X] [Existing Call Count = %d]", 0x1234u, 0);
  char out[32];
  // Standard C leaves %s with a null pointer undefined, so this case is compared with a literal
  // and not through the macro. The length of 8 is two brackets and the six characters of "(null)".
  const char* none = nullptr;
  ASSERT_EQ(Formatted(out, sizeof out, "[%s]", none), 8);
  EXPECT_STREQ(out, "[(null)]") << "as glibc writes it";
}

TEST(TraceFormat, LeavesOtherDirectivesAndLongLinesToPrintf) {
  char out[16];
  // The list covers flags, a precision, a width taken from the arguments, other conversions and
  // formats that end inside a directive. The arguments are plain ints, so %n has to be refused
  // before anything is written through it as a pointer.
  for (const char* format :
       {"%-5d", "%+d", "% d", "%#x", "%.3s", "%*d", "%f", "%o", "%p", "%n", "%5", "%"})
    EXPECT_EQ(Formatted(out, sizeof out, format, 1, 2), -1) << format;
  EXPECT_EQ(Formatted(out, sizeof out, "%s", "fifteen chars.."), 15) << "fits with its zero";
  // Sixteen characters fill the buffer and leave no room for the terminating zero. The zero
  // padding of %016d below counts in the same way.
  EXPECT_EQ(Formatted(out, sizeof out, "%s", "sixteen chars..."), -1);
  EXPECT_EQ(Formatted(out, sizeof out, "%016d", 1), -1);
}

TEST(TraceLog, LivesInKspLogUnderTheLogFolder) {
  EXPECT_EQ(KSPLogFolder(), win::LogFolder() / "KSPLog");
  // Two steps up from KSPLog is the temporary root, so the tests that delete or resize logs work
  // on files below it.
  EXPECT_EQ(KSPLogFolder().parent_path().parent_path(), testing_support::TempRoot());
}

TEST(TraceLog, WritesBannersLinesInOrderAndDrainsAtStop) {
  win::DebugCapture debug;
  // No writer runs yet, so this line may reach only the debug output. The capture has to exist
  // before it.
  KSPTrace(0, "before the writer %d", 1);
  KSPVRXDebugTracer tracer;
  ASSERT_TRUE(tracer.Start());
  EXPECT_EQ(tracer.CurrentFile(), LogFile(0));
  // Levels 0 and 2 alternate, which shows that both reach the file at the default level and that
  // their order is kept across levels.
  for (int i = 0; i < 50; ++i) KSPTrace(i % 2 == 0 ? 0 : 2, "line %02d", i);
  EXPECT_EQ(tracer.Stop(), KSP_TRACER_EXIT_CODE);
  KSPTrace(0, "after the writer");

  const std::string text = ReadAll(LogFile(0));
  // Every line ends in CR LF and none has a bare LF.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline removes the LF and substr the CR before it, which leaves the text that IsStampedLine
  // expects.
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.size() - 1));
  // Two opening lines, the fifty traced ones and two closing lines make 54, so the closing lines
  // are at indexes 52 and 53.
  ASSERT_EQ(lines.size(), 2u + 50u + 2u);
  EXPECT_TRUE(
      IsStampedLine(lines[0], ">>> [KSP:INFO] KSP Ver 2.1.3.3 Module Log File opened[FileName : " +
                                  LogFile(0).string() + "]"))
      << lines[0];
  EXPECT_TRUE(IsStampedLine(lines[1], ">>> [SELF INFO] Message Tracer initialized"));
  for (int i = 0; i < 50; ++i) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "line %02d", i);
    EXPECT_TRUE(IsStampedLine(lines[2 + i], expected)) << lines[2 + i];
  }
  EXPECT_TRUE(IsStampedLine(lines[52], "[KSP INFO] Debug Writer pumps WM_QUIT"));
  EXPECT_TRUE(IsStampedLine(lines[53], "[KSP:Info] Message Tracer terminated."));

  EXPECT_EQ(text.find("before the writer"), std::string::npos);
  EXPECT_EQ(text.find("after the writer"), std::string::npos);
  EXPECT_TRUE(debug.Contains("before the writer 1"));
  EXPECT_TRUE(debug.Contains("line 49"));
  EXPECT_TRUE(debug.Contains("after the writer"));
}

TEST(TraceLog, ChoosesTheFirstFreeFileElseTheOldest) {
  struct Case {
    const char* name;
    std::vector<int> ageOfIndex;  // seconds ago per index; -1 = missing
    int expected;
  };
  std::vector<int> allDistinct(30), allEqual(30, 100), oneMissing(30);
  // 7 and 30 share no factor, so i * 7 % 30 takes each value from 0 to 29 once and the ages run
  // from 100 to 129 without a tie. Index 1 gets 107 and index 5 gets 105, so age does not follow
  // the number.
  for (int i = 0; i < 30; ++i) allDistinct[i] = oneMissing[i] = 100 + i * 7 % 30;
  allDistinct[17] = 5000;  // written longest ago
  oneMissing[3] = -1;
  oneMissing[20] = 9000;  // older, but a free number wins
  // A missing number wins over any age, otherwise the oldest file is taken, and among files of one
  // age the lowest number.
  const Case cases[] = {
      {"none present", std::vector<int>(30, -1), 0},
      {"all present, 17 oldest", allDistinct, 17},
      {"all of one age", allEqual, 0},
      {"3 missing", oneMissing, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, and logs left by the previous case would change which number is
    // free.
    fs::remove_all(KSPLogFolder());
    for (int i = 0; i < 30; ++i)
      if (c.ageOfIndex[i] >= 0) MakeOldLog(i, c.ageOfIndex[i]);
    KSPVRXDebugTracer tracer;
    ASSERT_TRUE(tracer.Start());
    EXPECT_EQ(tracer.CurrentFile(), LogFile(c.expected));
    tracer.Stop();
    const std::string chosen = ReadAll(LogFile(c.expected));
    // The chosen file must be started afresh, not appended to.
    EXPECT_EQ(chosen.find("old content"), std::string::npos);
    EXPECT_NE(chosen.find("Message Tracer initialized"), std::string::npos);
  }
}

// A line of n characters goes to the current file while length + 2n + 2 stays within 10 MiB.
TEST(TraceLog, TurnsOverExactlyPastTheLimit) {
  const std::string line(100, 'x');
  // With a limit of 10485760 this is 10485760 - 200 - 2 = 10485558. At that length the sum is
  // exactly the limit and the line stays; one byte more sends it to the next file.
  const std::uintmax_t fits = KSP_LOG_FILE_LIMIT - 2 * line.size() - 2;
  for (const std::uintmax_t length : {fits, fits + 1}) {
    SCOPED_TRACE(length);
    fs::remove_all(KSPLogFolder());
    KSPVRXDebugTracer tracer;
    ASSERT_TRUE(tracer.Start());
    // Growing the file this way avoids writing 10 MiB of text. It happens behind the tracer's
    // back, so the test holds only if the turn-over decision follows the file's real length.
    fs::resize_file(LogFile(0), length);
    KSPTrace(0, "%s", line.c_str());
    const bool turned = length > fits;
    const fs::path target = LogFile(turned ? 1 : 0);
    // The line is written asynchronously, so the test waits for it here while the tracer is still
    // running. Existence is tested first because ReadTail throws for a missing file.
    ASSERT_TRUE(PollUntil(
        [&] { return fs::exists(target) && ReadTail(target).find(line) != std::string::npos; }));
    const std::string first = ReadTail(LogFile(0));
    if (turned) {
      EXPECT_NE(first.find("\t >>> [KSP:INFO] KSP Ver 2.1.3.3 Log File closed[File Name : " +
                           LogFile(0).string() + "]\r\n"),
                std::string::npos);
      const std::string second = ReadAll(LogFile(1));
      // The stamp takes 25 characters before its tab, so a match at offset 25 means that the
      // opening line is the very first in the new file.
      EXPECT_EQ(second.find("\t [KSP:INFO] >>> KSP Ver 2.1.3.3 Log File opened[FileName : " +
                            LogFile(1).string() + "]\r\n"),
                25u)
          << second;
      EXPECT_LT(second.find("opened"), second.find(line));
      EXPECT_EQ(first.find(line), std::string::npos);
    } else {
      EXPECT_EQ(first.find("Log File closed"), std::string::npos);
      EXPECT_FALSE(fs::exists(LogFile(1)));
    }
    tracer.Stop();
  }
}

TEST(TraceLog, TurnsOverFrom29To0) {
  // File 29 is the oldest, so Start takes it, and the next number has to wrap round to 0. Since
  // the other files exist too, file 0 must be overwritten despite its content.
  for (int i = 0; i < 30; ++i) MakeOldLog(i, i == 29 ? 9000 : 100);
  KSPVRXDebugTracer tracer;
  ASSERT_TRUE(tracer.Start());
  ASSERT_EQ(tracer.CurrentFile(), LogFile(29));
  fs::resize_file(LogFile(29), KSP_LOG_FILE_LIMIT);
  KSPTrace(0, "into the first file again");
  EXPECT_EQ(tracer.Stop(), KSP_TRACER_EXIT_CODE);
  const std::string first = ReadAll(LogFile(0));
  EXPECT_EQ(first.find("old content"), std::string::npos);
  EXPECT_NE(first.find("Log File opened[FileName : " + LogFile(0).string()), std::string::npos);
  EXPECT_NE(first.find("into the first file again"), std::string::npos);
  EXPECT_NE(first.find("Message Tracer terminated."), std::string::npos);
  EXPECT_NE(ReadTail(LogFile(29)).find("Log File closed"), std::string::npos);
  // Only the file turned to is replaced; its neighbour keeps the old text.
  EXPECT_NE(ReadAll(LogFile(1)).find("old content 1"), std::string::npos);
}

TEST(TraceLog, AFailedTurnOverLeavesTheLogClosed) {
  KSPVRXDebugTracer tracer;
  ASSERT_TRUE(tracer.Start());
  // A folder in the way of the next file: it cannot be deleted as a file nor opened.
  fs::create_directories(LogFile(1) / "in the way");
  fs::resize_file(LogFile(0), KSP_LOG_FILE_LIMIT);
  win::DebugCapture debug;
  KSPTrace(0, "lost line");
  KSPTrace(0, "later line");
  // The writer survives the failure and ends with its normal exit code. The old file is closed by
  // then and no new one is open, so even the termination line is missing from the log.
  EXPECT_EQ(tracer.Stop(), KSP_TRACER_EXIT_CODE);
  EXPECT_TRUE(debug.Contains("[ERROR REPORT]"));
  const std::string tail = ReadTail(LogFile(0));
  EXPECT_NE(tail.find("Log File closed"), std::string::npos);
  EXPECT_EQ(tail.find("lost line"), std::string::npos);
  EXPECT_EQ(tail.find("later line"), std::string::npos);
  EXPECT_EQ(tail.find("Message Tracer terminated."), std::string::npos);
}

TEST(TraceLog, AFailedStartKeepsTracingToTheDebugOutputOnly) {
  fs::create_directories(KSPLogFolder().parent_path());
  // A regular file at the folder's path makes it impossible to create the log folder or to open a
  // log inside it. Its parent has to exist for this file to be written.
  std::ofstream(KSPLogFolder()) << "a file where the folder should be";
  win::DebugCapture debug;
  KSPVRXDebugTracer tracer;
  EXPECT_FALSE(tracer.Start(200));
  EXPECT_EQ(gdwKSPTraceThreadId.load(), KSP_NO_TRACE_THREAD);
  KSPTrace(2, "still visible");
  EXPECT_TRUE(debug.Contains("still visible"));
  // With no writer started, Stop must not report the exit code of a normal end.
  EXPECT_NE(tracer.Stop(), KSP_TRACER_EXIT_CODE);
}

TEST(TraceLog, DebugTypeChoosesTheTraceLevel) {
  struct Case {
    const char* name;
    std::function<void()> store;  // empty: no value
    bool keyLines;                // level 0 lines are output
    bool routineLines;            // level 2 lines are output
  };
  auto dword = [](DWORD value) {
    // The inner lambda returns nothing because ASSERT_TRUE leaves its function with a bare return.
    return [value] {
      ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", value));
    };
  };
  // A missing value or one of the wrong type gives the default, which outputs both levels, while
  // an unknown number silences both. The last case switches both on again, which matters because
  // the level stays set after the test.
  const Case cases[] = {
      {"missing", {}, true, true},
      {"0 None", dword(0), false, false},
      {"1 Level 1", dword(1), true, false},
      {"2 Level 2", dword(2), true, true},
      {"3 unknown", dword(3), false, false},
      {"not a number",
       [] { ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", "0")); },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the value stored by the previous case, so that "missing" really means missing and no
    // case sees an older type.
    win::RegDeleteTree(HKEY_LOCAL_MACHINE, KESTREL_KEY);
    if (c.store) c.store();
    KSPReadTraceLevel();
    win::DebugCapture debug;
    KSPTrace(0, "key line");
    KSPTrace(2, "routine line");
    EXPECT_EQ(debug.Contains("key line"), c.keyLines);
    EXPECT_EQ(debug.Contains("routine line"), c.routineLines);
  }
}

// The trace level is the process's: a test that sets it puts the default back.
struct TraceLevelRestorer {
  // A destructor also runs when an ASSERT leaves the test early, so a silenced level does not leak
  // into later tests.
  ~TraceLevelRestorer() { gnKSPTraceLevel = KSP_DEFAULT_TRACE_LEVEL; }
};

// A run's lines reach the file together when the outermost run ends, in their place among the
// thread's other lines; the debugger output has each at once.
TEST(TraceLog, ARunsLinesAreWrittenInOrderWhenItEnds) {
  win::DebugCapture debug;
  KSPVRXDebugTracer tracer;
  ASSERT_TRUE(tracer.Start());
  KSPTrace(0, "before the run");
  {
    const KSPTraceRun run;
    KSPTrace(0, "in the run %d", 1);
    {
      const KSPTraceRun inner;
      // The end of the inner run must not release the lines by itself; they belong to the outer
      // run until that ends.
      KSPTraceText(0, "in the inner run");
    }
    EXPECT_TRUE(debug.Contains("in the inner run")) << "shown at once";
    KSPTrace(2, "in the run %d", 2);
  }
  KSPTrace(0, "after the run");
  EXPECT_EQ(tracer.Stop(), KSP_TRACER_EXIT_CODE);
  const std::string text = ReadAll(LogFile(0));
  std::size_t at = 0;
  for (const char* line :
       {"before the run", "in the run 1", "in the inner run", "in the run 2", "after the run"}) {
    // Searching from just past the previous match makes the check one of order as well as
    // presence. The tab before and the CR LF after make it match a whole line's text.
    const std::size_t found = text.find(std::string("]\t") + line + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found + 1;
  }
}

TEST(TraceLog, AtNoneALineIsNeitherShownNorQueued) {
  const TraceLevelRestorer restorer;
  KSPVRXDebugTracer tracer;
  ASSERT_TRUE(tracer.Start());
  gnKSPTraceLevel = KSP_TRACE_NONE;
  KSPTrace(0, "hidden line");
  gnKSPTraceLevel = KSP_DEFAULT_TRACE_LEVEL;
  // This line shows that the writer was working, so the missing hidden line is due to the level
  // and not to a dead log.
  KSPTrace(0, "shown line");
  EXPECT_EQ(tracer.Stop(), KSP_TRACER_EXIT_CODE);
  const std::string text = ReadAll(LogFile(0));
  EXPECT_EQ(text.find("hidden line"), std::string::npos);
  EXPECT_NE(text.find("shown line"), std::string::npos);
}

// A frame whose bytes cannot be read: building its dump would crash the test.
class UnreadableFrame {
 public:
  UnreadableFrame() : m_size(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    // PROT_NONE reserves the page without read access, so touching a single byte of it faults.
    m_page = mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~UnreadableFrame() {
    if (m_page != MAP_FAILED) munmap(m_page, m_size);
  }
  const BYTE* Bytes() const {
    // mmap reports failure as MAP_FAILED, which is not a null pointer, so it is turned into one
    // here for the caller's check.
    return m_page == MAP_FAILED ? nullptr : static_cast<const BYTE*>(m_page);
  }

 private:
  std::size_t m_size;
  void* m_page;
};

TEST(TraceLog, AFrameIsDumpedOnlyWhenTheDumpIsTraced) {
  const TraceLevelRestorer restorer;
  const UnreadableFrame unreadable;
  ASSERT_NE(unreadable.Bytes(), nullptr);
  gnKSPTraceLevel = KSP_TRACE_NONE;
  win::DebugCapture debug;
  KSPIOQueue::DumpMessage(unreadable.Bytes(), 40, VRX_DIRECTION_RECEIVED);
  KSPIOQueue::DumpMessage(unreadable.Bytes(), 40, VRX_DIRECTION_SENT);
  EXPECT_EQ(debug.Text(), "");

  // DebugType 1 lets only level 0 lines through, so the dump of a received frame must count as a
  // key line.
  gnKSPTraceLevel = KSPTraceLevelOfDebugType(1);
  // Eleven bytes, which the dump reports as [11]. The first two do not appear in the text; then
  // come the letter and the eight bytes after it in hex.
  const BYTE frame[] = {9, 0, 'E', 0x00, 0x00, 0x02, 0x00, 0x01, 0x0F, 0x00, 0x10};
  KSPIOQueue::DumpMessage(frame, sizeof frame, VRX_DIRECTION_RECEIVED);
  EXPECT_TRUE(debug.Contains(">>> [KESTREL] <<== [11] 'E' 00 00 02 00 01 0F 00 10 "));
}

}  // namespace
