// Lines per second through win::LogWriter (callers queue, the writer thread stamps, batches and
// writes) against a raw loop of one write() per line of the same bytes, in the same run.
//   log_writer_bench [lines] [text length]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "win/log_writer.h"
#include "win/message.h"
#include "win/sync.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr UINT kWake = WM_USER + 1;
constexpr win::LogTexts kTexts{"bench",
                               "[%s]\tclosed %s %s",
                               "[%s]\topened %s %s",
                               {"cannot delete", "cannot open: ", ""},
                               "write failed: "};

class BenchWriter : public win::LogWriter {
 public:
  BenchWriter(win::LogQueue& queue, fs::path folder)
      : win::LogWriter(queue, kTexts), m_folder(std::move(folder)) {}
  // The thread's function uses m_folder and m_started, so it must have ended before these members
  // are destroyed; the base class's destructor would run too late for that.
  ~BenchWriter() override { EndThread(); }

  // The folder and file are opened on the writer thread, and m_started is set only once both have
  // succeeded. If either fails the thread returns 1 without setting it, and Start gives false when
  // its 5 s wait runs out.
  bool Start() {
    if (!StartThread([this]() -> DWORD {
          win::LogFiles& files = UseFiles(m_folder, "bench", 30, 1ull << 40);
          if (!files.MakeFolder() || !files.OpenAnew(0, kTexts.turnOverErrors)) return 1;
          m_started.Set();
          Pump(kWake);
          // Takes the lines still queued when the pump ends; it has to come before CloseFile.
          Drain();
          CloseFile();
          return 0;
        }))
      return false;
    return WaitForSingleObject(&m_started, 5000) == WAIT_OBJECT_0;
  }

 private:
  const fs::path m_folder;
  win::Event m_started{true, false};
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long length = argc > 2 ? std::atol(argv[2]) : 80;
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char folderTemplate[] = "/tmp/log-writer-bench-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const fs::path folder = folderTemplate;
  const std::string text(static_cast<std::size_t>(length), 'x');

  // Through the writer, with a queue large enough that no line is dropped.
  win::LogQueue queue(std::size_t{1} << 34);
  double writerSeconds = 0;
  {
    BenchWriter writer(queue, folder / "writer");
    if (!writer.Start()) return 1;
    const auto began = Clock::now();
    // A wake-up is posted only when Add returns true, so the loop does not have to post one
    // message per line.
    for (long i = 0; i < lines; ++i)
      if (queue.Add(text)) PostThreadMessage(writer.ThreadId(), kWake, 0, 0);
    // Inside the timed span, so that the figure covers the writer thread's work to its end and not
    // just the queueing.
    writer.EndThread();
    writerSeconds = Seconds(Clock::now() - began);
  }

  // The same bytes, one write() per line, stamped as the writer stamps them.
  std::vector<std::string> stamped(static_cast<std::size_t>(lines));
  // Stamped before the clock starts, so the raw loop is charged for its write() calls alone. This
  // holds all the lines in memory at once.
  for (std::string& line : stamped) win::AppendStampedLogLine(line, text);
  const fs::path raw = folder / "raw.log";
  const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  const auto began = Clock::now();
  // A short write ends the run as an error does, since the rate would otherwise count bytes that
  // were never written.
  for (const std::string& line : stamped)
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  const double rawSeconds = Seconds(Clock::now() - began);
  ::close(fd);

  const double writerRate = static_cast<double>(lines) / writerSeconds;
  const double rawRate = static_cast<double>(lines) / rawSeconds;
  std::printf("lines %ld of %ld characters, written %ju bytes\n", lines, length,
              static_cast<std::uintmax_t>(fs::file_size(raw)));
  std::printf("log writer   %12.0f lines/s (%.3f s, stamping and formatting included)\n",
              writerRate, writerSeconds);
  std::printf("raw write()  %12.0f lines/s (%.3f s, lines stamped beforehand)\n", rawRate,
              rawSeconds);
  // Above 1 the writer is faster: 1,000,000 lines in 0.5 s against 0.8 s give 2,000,000 /
  // 1,250,000 = 1.60.
  std::printf("ratio writer/raw %.2f\n", writerRate / rawRate);
  fs::remove_all(folder);
  return 0;
}
