/*
 * Checks where debug output ends up: in a scoped capture, a custom sink, stderr or a pipe. Stderr
 * and the pipe are governed by environment variables, which belong to the whole process, so the
 * tests that set them also unset them before they end. The pipe works beside the sinks: a line can
 * reach both it and a capture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "win/debug.h"

namespace {

TEST(DebugCapture, CollectsNarrowAndWideOutputInOrder) {
  win::DebugCapture capture;
  OutputDebugStringA("first ");
  // Wide text arrives as UTF-8: U+00E9 becomes the two bytes C3 A9, and U+1F600, a surrogate pair
  // in UTF-16, becomes the four bytes F0 9F 98 80. The null pointers below add nothing.
  OutputDebugStringW(u"zw\u00e9i \U0001F600 ");
  OutputDebugString("third\n");
  OutputDebugStringA(nullptr);
  OutputDebugStringW(nullptr);
  EXPECT_EQ(capture.Text(), "first zw\xC3\xA9i \xF0\x9F\x98\x80 third\n");
  EXPECT_TRUE(capture.Contains("third"));
  EXPECT_FALSE(capture.Contains("fourth"));
}

TEST(DebugCapture, NestedCaptureHandsBackToTheOuterOne) {
  win::DebugCapture outer;
  {
    // While the inner capture lives it alone receives output, so "inner" must be missing from the
    // outer text checked at the end.
    win::DebugCapture inner;
    OutputDebugStringA("inner");
    EXPECT_EQ(inner.Text(), "inner");
  }
  OutputDebugStringA("outer");
  EXPECT_EQ(outer.Text(), "outer");
}

TEST(DebugCapture, KeepsWholeLinesFromManyThreads) {
  win::DebugCapture capture;
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      // The lines differ only in the writer's digit. If two writes mixed, the pieces would no
      // longer match a whole line and a count would fall below 200.
      const std::string line = "line from writer " + std::to_string(t) + "\n";
      for (int i = 0; i < kLines; ++i) OutputDebugStringA(line.c_str());
    });
  for (auto& writer : writers) writer.join();
  const std::string text = capture.Text();
  for (int t = 0; t < kThreads; ++t) {
    const std::string line = "line from writer " + std::to_string(t) + "\n";
    int count = 0;
    for (auto pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1))
      ++count;
    EXPECT_EQ(count, kLines);
  }
}

TEST(DebugSink, GoesToStderrOnlyWhenHarborlineDebugIsSet) {
  unsetenv("HARBORLINE_DEBUG");
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("quiet\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  setenv("HARBORLINE_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("loud\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud\n");
  unsetenv("HARBORLINE_DEBUG");
}

// The variable is looked up again only when the environment changes: every kind of change is
// seen at the next output.
TEST(DebugSink, StderrFollowsEveryChangeOfTheEnvironment) {
  // Makes one write and tells whether exactly that text came out on stderr, so a doubled write
  // would fail too.
  auto loud = [] {
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("x");
    return ::testing::internal::GetCapturedStderr() == "x";
  };
  unsetenv("HARBORLINE_DEBUG");
  EXPECT_FALSE(loud());
  setenv("HARBORLINE_TEST_BEFORE", "1", 1);  // a variable added while it is absent
  EXPECT_FALSE(loud());
  setenv("HARBORLINE_DEBUG", "1", 1);
  // The absence found by the earlier outputs must not be remembered past this change.
  EXPECT_TRUE(loud());
  unsetenv("HARBORLINE_TEST_BEFORE");  // the entries after it move down
  EXPECT_TRUE(loud());
  setenv("HARBORLINE_DEBUG", "", 1);
  EXPECT_FALSE(loud());
  unsetenv("HARBORLINE_DEBUG");
  EXPECT_FALSE(loud());
  setenv("HARBORLINE_TEST_LAST", "1", 1);
  EXPECT_FALSE(loud());
  unsetenv("HARBORLINE_TEST_LAST");  // the last entry goes while it is absent, then it comes
  setenv("HARBORLINE_DEBUG", "1", 1);
  EXPECT_TRUE(loud());
  unsetenv("HARBORLINE_DEBUG");
  EXPECT_FALSE(loud());
}

// The pipe takes only output that holds a mark, a line a write, and leaves the sinks alone.
TEST(DebugPipe, TakesOnlyOutputWithAMark) {
  // The returned descriptor is the end to read from. Output that holds neither mark stays out of
  // the pipe.
  const int pipe = win::RouteDebugOutputToPipe({"own: ", "ERROR"});
  ASSERT_GE(pipe, 0);
  fcntl(pipe, F_SETFL, O_NONBLOCK);  // what is not there is not waited for
  win::DebugCapture capture;
  OutputDebugStringA("own: started\n");
  OutputDebugStringA(">>> a trace line\n");
  // A write that does not end in a newline gets one in the pipe, so the next write starts on its
  // own line.
  OutputDebugStringA("[ERROR] no lines");
  // The mark is looked for in the whole write, not line by line: "two lines" has no mark but
  // passes because the second line has one.
  OutputDebugStringA("two lines\nthe second ERROR\n");
  // Unsetting the variable ends the routing, so the next output stays out although it holds the
  // mark "own: ".
  unsetenv("HARBORLINE_DEBUG_PIPE");
  OutputDebugStringA("own: after the pipe was dropped\n");
  char buffer[4096];
  // One read is enough: the writes came from this same thread and are already in the pipe, and
  // together they are far shorter than the buffer.
  const ssize_t n = read(pipe, buffer, sizeof buffer);
  close(pipe);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
            "own: started\n[ERROR] no lines\ntwo lines\nthe second ERROR\n");
  EXPECT_TRUE(capture.Contains(">>> a trace line"));
}

// A forked child inherits the variable and the descriptor, but its output is not the parent's.
TEST(DebugPipe, AForkedChildDoesNotWriteIntoItsParentsPipe) {
  // Without marks, output is taken whatever it says.
  const int pipe = win::RouteDebugOutputToPipe();
  ASSERT_GE(pipe, 0);
  fcntl(pipe, F_SETFL, O_NONBLOCK);
  OutputDebugStringA("parent before\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputDebugStringA("child\n");
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent, so
    // the child cannot add to the test program's own output.
    _exit(0);
  }
  int status = 0;
  // Waiting here means that anything the child wrote would already stand between the two parent
  // lines.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  OutputDebugStringA("parent after\n");
  unsetenv("HARBORLINE_DEBUG_PIPE");
  char buffer[4096];
  const ssize_t n = read(pipe, buffer, sizeof buffer);
  close(pipe);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "parent before\nparent after\n");
}

TEST(DebugSink, CustomSinkSeesEveryWriteUntilRemoved) {
  std::vector<std::string> seen;
  // The sink receives a view, so the text is copied into a string to be compared later.
  win::SetDebugSink([&](std::string_view text) { seen.emplace_back(text); });
  OutputDebugStringA("a");
  OutputDebugStringA("b");
  // The sink refers to the local vector and must be removed before that goes out of scope; an
  // empty function removes it.
  win::SetDebugSink({});
  OutputDebugStringA("c");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
