/*
 * Checks the log tracer thread and the TraceLog calls that feed it, partly with a tracer whose
 * file writes can be held at a gate. A test starts the tracer, traces lines, posts WM_QUIT and
 * waits for the thread to end before it reads the log file, so that the lines still queued have
 * been written. The last test runs no tracer and looks at the debug output and the queue itself.
 * The log thread id and the trace level are globals, so the fixture resets both after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "console/log_tracer.h"
#include "console/trace_log.h"
#include "log_files.h"
#include "win/debug.h"
#include "win/message.h"

namespace {

using console_test::CountOf;
using console_test::ReadLog;

// A log thread whose file writes stall while the gate is shut, as on a slow disk.
class StallingTracer : public CLogTracer {
 public:
  // A failed test may leave the gate shut; the thread must still end.
  ~StallingTracer() override {
    // The gate opens first, because a thread held in WriteToFile would not get to the WM_QUIT. The
    // wait has to be in this destructor: the thread uses the mutex and the override of this class,
    // which are gone once the base destructor runs.
    Open();
    PostThreadMessage(ThreadId(), WM_QUIT, 0, 0);
    WaitForEnd(10000);
  }
  void Shut() { m_shut = true; }
  void Open() {
    {
      // Changed under the mutex, so that a writer between its check and its sleep cannot miss the
      // notify.
      std::lock_guard lock(m_mutex);
      m_shut = false;
    }
    m_opened.notify_all();
  }
  std::atomic<int> stalledWrites{0};

 protected:
  bool WriteToFile(std::string_view line) override {
    std::unique_lock lock(m_mutex);
    if (m_shut) ++stalledWrites;
    m_opened.wait(lock, [this] { return !m_shut; });
    return CLogTracer::WriteToFile(line);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_shut = false;
};

class TraceLogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The last test puts its own thread id here, and a stale id would make later TraceLog calls
    // queue lines for a thread that does not log.
    g_dwLogThreadId = NO_LOG_THREAD;
    g_dwTraceLevel = 2;
  }
  static void Start(CLogTracer& tracer) {
    auto started = std::make_shared<win::Event>(true, false);
    ASSERT_TRUE(tracer.CreateThread(started));
    ASSERT_EQ(WaitForSingleObject(started.get(), 5000), WAIT_OBJECT_0);
    ASSERT_EQ(g_dwLogThreadId.load(), tracer.ThreadId());
  }
  // Runs the tracing on its own thread, so that a caller stuck on the disk fails the test
  // instead of hanging it.
  static bool TracesWithoutWaiting(int first, int count) {
    auto done = std::async(std::launch::async, [first, count] {
      for (int i = first; i < first + count; ++i) TraceLog("[Test] line %05d", i);
    });
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
};

TEST_F(TraceLogTest, CallersNeverWaitForTheDiskAndLinesKeepTheirOrder) {
  StallingTracer tracer;
  Start(tracer);
  tracer.Shut();
  ASSERT_TRUE(TracesWithoutWaiting(0, 500));
  // The writer is stuck on the disk the whole time.
  for (int i = 0; i < 500 && tracer.stalledWrites == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // One thread does the writing, so it is held in a single write while the rest of the 500 lines
  // wait in the queue.
  EXPECT_EQ(tracer.stalledWrites.load(), 1);
  tracer.Open();
  PostThreadMessage(tracer.ThreadId(), WM_QUIT, 0, 0);
  ASSERT_TRUE(tracer.WaitForEnd(10000));
  EXPECT_EQ(tracer.GetExitCode(), LOG_TRACER_EXIT_CODE);

  const std::string log = ReadLog(0);
  std::size_t at = 0;
  for (int i = 0; i < 500; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "]\t[Test] line %05d\r\n", i);
    // The search starts at the previous match, so a line written out of order is not found.
    const std::size_t next = log.find(line, at);
    ASSERT_NE(next, std::string::npos) << "line " << i;
    at = next;
  }
  EXPECT_EQ(CountOf(log, ">>> [SELF INFO] Harborline Operator Log Tracer pumps WM_QUIT"), 1u);
  EXPECT_GT(log.rfind(">>> Harborline Operator Log Tracer terminated."), at);
}

TEST_F(TraceLogTest, LinesQueuedAfterTheQuitAreWrittenAtTheEnd) {
  StallingTracer tracer;
  Start(tracer);
  tracer.Shut();
  ASSERT_TRUE(TracesWithoutWaiting(0, 50));
  PostThreadMessage(tracer.ThreadId(), WM_QUIT, 0, 0);
  // These lines stand behind the WM_QUIT while the writer is held; each of the 100 must still
  // appear once, neither lost nor doubled by the final writing.
  ASSERT_TRUE(TracesWithoutWaiting(50, 50));
  tracer.Open();
  ASSERT_TRUE(tracer.WaitForEnd(10000));
  const std::string log = ReadLog(0);
  for (int i = 0; i < 100; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "[Test] line %05d\r\n", i);
    EXPECT_EQ(CountOf(log, line), 1u) << line;
  }
  EXPECT_EQ(CountOf(log, "pumps WM_QUIT"), 1u);
}

TEST_F(TraceLogTest, EmptyQueuedLinesAreNotWritten) {
  CLogTracer tracer;
  Start(tracer);
  TraceLog("%s", "");
  TraceLog("after the empty one");
  PostThreadMessage(tracer.ThreadId(), WM_QUIT, 0, 0);
  ASSERT_TRUE(tracer.WaitForEnd(10000));
  const std::string log = ReadLog(0);
  EXPECT_EQ(CountOf(log, "]\t\r\n"), 0u);
  EXPECT_EQ(CountOf(log, "]\tafter the empty one\r\n"), 1u);
}

TEST_F(TraceLogTest, DebugOutputAlwaysQueueOnlyWhileALogThreadRuns) {
  const std::string longText(20000, 'L');
  {
    win::DebugCapture debug;
    TraceLog("[Test] %s|%d", longText.c_str(), 42);
    EXPECT_TRUE(debug.Contains("[Test] " + longText + "|42"));
    g_LogLineQueue.Lock();
    EXPECT_TRUE(g_LogLineQueue.IsEmpty()) << "no log thread: nothing queued";
    g_LogLineQueue.Unlock();
  }
  {
    g_dwTraceLevel = 0;
    MSG msg;
    PeekMessage(&msg, PM_NOREMOVE);  // gives this thread its queue
    // This thread poses as the log thread, so the posted message can be taken from its own queue
    // below.
    g_dwLogThreadId = GetCurrentThreadId();
    win::DebugCapture debug;
    TraceLog("[Test] silent");
    EXPECT_FALSE(debug.Contains("silent"));
    g_LogLineQueue.Lock();
    EXPECT_TRUE(g_LogLineQueue.IsEmpty()) << "trace level 0: nothing queued";
    g_LogLineQueue.Unlock();
  }
  {
    g_dwTraceLevel = 2;
    TraceLog("[Test] queued");
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WMUSER_LOG_LINE);
    EXPECT_EQ(msg.wParam, 2u);
    g_LogLineQueue.Lock();
    EXPECT_EQ(g_LogLineQueue.RemoveHead(), "[Test] queued");
    EXPECT_EQ(g_LogLineQueue.RemoveHead(), "");
    g_LogLineQueue.Unlock();
  }
}

}  // namespace
