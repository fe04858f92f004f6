/*
 * Checks the bounded log queue and the writer thread that empties it into numbered files. A caller
 * adds a line and posts a wake message only if Add asks for it; the writer's Pump then takes what
 * is queued, stamps it and writes it in batches until WM_QUIT. GatedWriter can block at the file
 * write, which imitates a slow disk and lets the tests count writes. Some tests run the real
 * thread, others run Pump on the test thread, where the batches are predictable.
 */
#include "win/log_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "testing/temp_root.h"
#include "win/message.h"
#include "win/sync.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT kWake = WM_USER + 7;
// Both banners have a tab after the stamp, and TextsOf cuts there. The arguments that follow the
// stamp are the version text and the file's path.
constexpr win::LogTexts kTexts{"V1",
                               "[%s]\tclosed %s %s",
                               "[%s]\topened %s %s",
                               {"cannot delete", "[prefix] ", " [open]"},
                               "[write] "};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts of the stamped lines of a file, in order (banners included, stamps removed).
std::vector<std::string> TextsOf(const fs::path& path) {
  // Cuts from behind the tab up to the CR that getline leaves: for "[s]\tab\r", 7 long with the
  // tab at 3, it takes 7 - 3 - 2 = 2 characters, "ab". A line without a tab, such as the second
  // half of a broken one, comes through whole, because npos + 1 wraps to 0.
  std::vector<std::string> texts;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    texts.push_back(line.substr(tab + 1, line.size() - tab - 2));
  }
  return texts;
}

std::string Numbered(int producer, int n) {
  char text[48];
  std::snprintf(text, sizeof text, "producer %d line %06d", producer, n);
  return text;
}

// A writer whose file writes can be held back, as on a stalled disk.
class GatedWriter : public win::LogWriter {
 public:
  // The default limit of 1 GiB keeps turn-overs out of the tests that are not about them.
  GatedWriter(win::LogQueue& queue, std::uint64_t limitBytes = 1u << 30, DWORD lingerMs = 0)
      : win::LogWriter(queue, kTexts), m_limitBytes(limitBytes), m_lingerMs(lingerMs) {}
  // The gate opens first, because EndThread would otherwise wait for a thread blocked in
  // WriteToFile. Both steps belong here and not in the base class: the thread uses this class's
  // mutex, condition and override, which are gone once the base destructor runs.
  ~GatedWriter() override {
    Release();
    EndThread();
  }

  bool OpenFile() {
    // The folder has to exist before file 0 can be opened in it.
    win::LogFiles& files = UseFiles(m_folder, "app", 30, m_limitBytes);
    return files.MakeFolder() && files.OpenAnew(0, kTexts.turnOverErrors);
  }
  // Opens the file, takes lines until WM_QUIT, then drains.
  bool Start() {
    // The exit code tells the outcome: 0 if the file could not be opened, 1 after a full run. The
    // event is set only once the file is open, so after a failed open Start times out and returns
    // false. After WM_QUIT, Drain writes what is still queued, and it must do so before CloseFile.
    if (!StartThread([this]() -> DWORD {
          if (!OpenFile()) return 0;
          m_started.Set();
          Pump(kWake, {}, m_lingerMs);
          Drain();
          CloseFile();
          return 1;
        }))
      return false;
    return WaitForSingleObject(&m_started, 5000) == WAIT_OBJECT_0;
  }
  void Hold() { m_held = true; }
  void Release() {
    {
      // Changing the flag under the mutex keeps the writer from missing the notification between
      // testing the flag and going to sleep.
      std::lock_guard lock(m_mutex);
      m_held = false;
    }
    m_released.notify_all();
  }
  fs::path File(int n) const { return m_folder / ("app" + std::to_string(n) + ".log"); }

  // Counts the writes that got past the gate, so a blocked one is not yet included.
  std::atomic<int> writes{0};
  // Tells the test thread that the writer has reached the closed gate.
  std::atomic<bool> waiting{false};

 protected:
  // Blocks while the gate is closed, then hands the text to the real write. It runs on whichever
  // thread runs Pump.
  bool WriteToFile(std::string_view text) override {
    std::unique_lock lock(m_mutex);
    waiting = m_held;
    m_released.wait(lock, [this] { return !m_held; });
    waiting = false;
    ++writes;
    return win::LogWriter::WriteToFile(text);
  }

 private:
  const fs::path m_folder = testing_support::MakeTempDir("logs");
  const std::uint64_t m_limitBytes;
  const DWORD m_lingerMs;
  win::Event m_started{true, false};
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_held = false;
};

// Queues the line and wakes the writer as a log's callers do.
void Trace(win::LogQueue& queue, const win::LogWriter& writer, std::string line) {
  // Add returns true only when a wake-up is due, so a flood of lines does not become a flood of
  // messages.
  if (queue.Add(std::move(line))) PostThreadMessage(writer.ThreadId(), kWake, 0, 0);
}

TEST(LogQueue, AFullQueueDropsUntilTakenThenSaysHowManyWereDropped) {
  win::LogQueue queue(64 * 1024);
  // The first line wakes the writer, and the line that fills the queue half again; no other.
  std::vector<int> wakes;
  std::size_t bytesBeforeSecond = 0, bytesAfterSecond = 0;
  // Nothing takes lines during this loop, so the queue fills up and the later lines are dropped.
  for (int i = 0; i < 100000; ++i) {
    const std::size_t before = queue.QueuedBytes();
    if (!queue.Add(Numbered(0, i))) continue;
    wakes.push_back(i);
    if (wakes.size() == 2) bytesBeforeSecond = before, bytesAfterSecond = queue.QueuedBytes();
  }
  ASSERT_EQ(wakes.size(), 2u);
  EXPECT_EQ(wakes[0], 0);
  EXPECT_LT(bytesBeforeSecond, 32u * 1024);
  EXPECT_GE(bytesAfterSecond, 32u * 1024);
  EXPECT_LE(queue.QueuedBytes(), 64u * 1024);
  std::vector<std::string> lines;
  queue.TakeAll(lines);
  ASSERT_GT(lines.size(), 100u);
  // The last entry is the note, not a line. The kept lines are the first ones added, without a
  // gap: if 1200 were kept, the note must speak of 98800.
  const std::size_t kept = lines.size() - 1;
  for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(lines[i], Numbered(0, static_cast<int>(i)));
  EXPECT_EQ(lines.back(), win::LogQueue::DroppedNote(100000 - kept));
  EXPECT_NE(lines.back().find("dropped " + std::to_string(100000 - kept) + " lines"),
            std::string::npos);

  // Room again: lines are taken and wake the writer, and no note follows them.
  EXPECT_EQ(queue.QueuedBytes(), 0u);
  EXPECT_TRUE(queue.Add("after"));
  lines.clear();
  queue.TakeAll(lines);
  EXPECT_EQ(lines, std::vector<std::string>{"after"});
}

TEST(LogQueue, OneAtATimeTheNoteComesAfterTheKeptLines) {
  // Room for exactly three lines of one character, as a line counts for its text plus the size of
  // its string object. "d" and "e" are therefore dropped.
  win::LogQueue queue(3 * (sizeof(std::string) + 1));
  for (const char* line : {"a", "b", "c", "d", "e"}) queue.Add(line);
  // IsEmpty and RemoveHead are used under the queue's lock. The pending note counts as an entry,
  // so the loop also collects it before the queue reports itself empty.
  queue.Lock();
  std::vector<std::string> removed;
  while (!queue.IsEmpty()) removed.push_back(queue.RemoveHead());
  EXPECT_EQ(queue.RemoveHead(), "");
  queue.Unlock();
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "b", "c", win::LogQueue::DroppedNote(2)}));
  EXPECT_TRUE(queue.Add("f")) << "emptied: the next line wakes the writer again";
}

TEST(LogWriter, AFloodOnAStalledDiskStaysBoundedAndTheCallerNeverWaits) {
  win::LogQueue queue(256 * 1024);
  GatedWriter writer(queue);
  ASSERT_TRUE(writer.Start());
  writer.Hold();
  // This line makes the writer run into the closed gate. The flood starts only once it is stuck
  // there, so nothing is taken from the queue meanwhile.
  Trace(queue, writer, Numbered(0, 0));
  for (int i = 0; i < 5000 && !writer.waiting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(writer.waiting);
  constexpr int kLines = 300000;
  std::size_t mostQueued = 0;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 1; i < kLines; ++i) {
    Trace(queue, writer, Numbered(0, i));
    if (i % 1000 == 0) mostQueued = std::max(mostQueued, queue.QueuedBytes());
  }
  // The gate opens only after the loop, so a caller that had to wait for the writer would never
  // get this far.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
  EXPECT_TRUE(writer.waiting) << "the writer was held on the disk the whole flood";
  EXPECT_LE(mostQueued, 256u * 1024);
  EXPECT_LE(queue.QueuedBytes(), 256u * 1024);
  writer.Release();
  writer.EndThread();
  EXPECT_EQ(writer.ExitCode(), 1u);

  // Every line kept is there once and in order, and the note accounts for the rest.
  const std::vector<std::string> texts = TextsOf(writer.File(0));
  std::size_t written = 0;
  std::uint64_t dropped = 0;
  int last = -1;
  for (const std::string& text : texts) {
    int n = 0;
    unsigned long long count = 0;
    if (std::sscanf(text.c_str(), "producer 0 line %d", &n) == 1) {
      // Dropped lines leave gaps, so the numbers need only rise; a repeated or reordered line
      // would break that.
      ASSERT_GT(n, last);
      last = n;
      ++written;
    } else if (std::sscanf(text.c_str(), ">>> [LOG] the log queue was full: dropped %llu lines",
                           &count) == 1) {
      dropped += count;
    }
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(written + dropped, static_cast<std::uint64_t>(kLines));
}

TEST(LogWriter, LinesFromManyThreadsAreWrittenOnceEachInTheirOrder) {
  win::LogQueue queue;
  GatedWriter writer(queue);
  ASSERT_TRUE(writer.Start());
  constexpr int kProducers = 4;
  constexpr int kLines = 20000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kLines; ++i) Trace(queue, writer, Numbered(p, i));
    });
  for (std::thread& producer : producers) producer.join();
  writer.EndThread();

  // Holds the number expected next from each producer. Lines of different producers may mix
  // freely, but a lost, doubled or swapped line of one producer breaks its own sequence.
  std::vector<int> next(kProducers, 0);
  for (const std::string& text : TextsOf(writer.File(0))) {
    int p = 0, n = 0;
    // A note about dropped lines would not match this pattern, so the test also shows that the
    // default queue had room for everything.
    ASSERT_EQ(std::sscanf(text.c_str(), "producer %d line %d", &p, &n), 2) << text;
    ASSERT_EQ(n, next[p]) << "producer " << p;
    ++next[p];
  }
  EXPECT_EQ(next, std::vector<int>(kProducers, kLines));
}

TEST(LogWriter, ALingeringWriterTakesTheLinesThatFollowAWakeUpInOneWriteAndQuitsAtOnce) {
  win::LogQueue queue;
  // A linger far longer than the test: only the quit can end it.
  GatedWriter writer(queue, 1u << 30, 600000);
  ASSERT_TRUE(writer.Start());
  // The lines may arrive after the first wake-up; the linger of ten minutes is what gathers them
  // into a single write.
  for (const char* line : {"a", "b", "c"}) Trace(queue, writer, line);
  writer.EndThread();
  EXPECT_EQ(TextsOf(writer.File(0)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(writer.writes.load(), 1);
}

// Runs the writer's loop on this thread over what is queued already, then ends it.
void PumpOnce(GatedWriter& writer) {
  MSG msg;
  // Gives this thread its message queue, without which the post below would fail.
  PeekMessage(&msg, PM_NOREMOVE);
  // The quit is queued before the loop starts, so Pump handles the waiting lines and returns
  // instead of blocking.
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 0, 0);
  writer.Pump(kWake);
}

TEST(LogWriter, OneBatchIsOneWriteAndEmptyLinesAreLeftOut) {
  win::LogQueue queue;
  GatedWriter writer(queue);
  ASSERT_TRUE(writer.OpenFile());
  // No wake-up is posted, since PumpOnce runs the loop on this same thread.
  for (int i = 0; i < 1000; ++i) queue.Add(i == 500 ? "" : "line\nbroken " + std::to_string(i));
  PumpOnce(writer);
  EXPECT_EQ(writer.writes.load(), 1);
  const std::string text = ReadAll(writer.File(0));
  // An empty line would show up as a stamp and a tab followed directly by the line end.
  EXPECT_EQ(text.find("]\t\r\n"), std::string::npos);
  EXPECT_NE(text.find("]\tline\r\nbroken 999\r\n"), std::string::npos);
  // The 999 lines that are not empty contain one break each and get one at the end, and each LF
  // inside is written as CR LF.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 999 * 2);
}

// Within one batch the writer goes by its own count: a line goes to the next file exactly when
// length + 2 * its length + 2 would pass the limit.
TEST(LogWriter, TurnsOverWithinABatchAtTheExactSize) {
  constexpr std::uint64_t kLimit = 2000;
  win::LogQueue queue;
  GatedWriter writer(queue, kLimit);
  ASSERT_TRUE(writer.OpenFile());
  constexpr int kLines = 150;
  // Zero to 16 plus signs vary the length from 22 to 38 characters, so the limit is met at
  // different distances.
  for (int i = 0; i < kLines; ++i) queue.Add(Numbered(1, i) + std::string(i % 17, '+'));
  PumpOnce(writer);
  writer.CloseFile();
  EXPECT_EQ(writer.writes.load(), writer.FileNumber() + 1) << "one write per file";
  // Four files or more, so at least two in the middle carry both an opened and a closed banner.
  ASSERT_GE(writer.FileNumber(), 3);

  auto lineOf = [](int i) { return Numbered(1, i) + std::string(i % 17, '+'); };
  // Runs on across the files, so a line lost or written twice at a turn-over is noticed.
  int expected = 0;
  for (int n = 0; n <= writer.FileNumber(); ++n) {
    SCOPED_TRACE(n);
    const std::string text = ReadAll(writer.File(n));
    std::vector<std::string> texts = TextsOf(writer.File(n));
    const bool turned = n < writer.FileNumber();
    ASSERT_GE(texts.size(), 3u);
    // File 0 was opened directly and not by a turn-over, so it has no opened banner.
    if (n > 0) {
      EXPECT_EQ(texts.front(), "opened V1 " + writer.File(n).string());
      texts.erase(texts.begin());
    }
    if (turned) {
      EXPECT_EQ(texts.back(), "closed V1 " + writer.File(n).string());
      texts.pop_back();
    }
    for (const std::string& line : texts) ASSERT_EQ(line, lineOf(expected++));
    if (!turned) {
      EXPECT_LE(text.size(), kLimit);
      continue;
    }
    // The last line fitted where it went; the next would not have. The closed banner comes on
    // top, as it always has.
    const std::uint64_t before = text.rfind("\r\n", text.size() - 3) + 2;
    // "before" is the file's size without the closed banner: the search starts at size - 3 to skip
    // the final CR LF, finds the one in front of the banner, and 2 steps past it.
    EXPECT_LE(before, kLimit);
    const std::string lastLine = lineOf(expected - 1);
    // On disk a line takes 26 bytes in front of its text and 2 for the CR LF.
    const std::uint64_t lastBytes = 26 + lastLine.size() + 2;
    // Replays the decision for the last line with the size the file had before it. A line of 30
    // characters asks for 62, so it still goes in at 1938 and no longer at 1939.
    EXPECT_LE(before - lastBytes + 2 * lastLine.size() + 2, kLimit);
    // The same sum for the following line, taken from the size after the last one, must pass the
    // limit; otherwise the turn-over came too early.
    EXPECT_GT(before + 2 * lineOf(expected).size() + 2, kLimit);
  }
  EXPECT_EQ(expected, kLines);
}

}  // namespace
