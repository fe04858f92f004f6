#pragma once
// The log writer shared by every log of the system. Callers on any thread add lines to a
// bounded queue and never wait for the disk; one writer thread takes every queued line at once
// and writes them time-stamped, one write per file, into a numbered set of log files
// (win::LogFiles), turning a full file over with the owner's banners.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/log_files.h"
#include "win/thread.h"
#include "win/types.h"

namespace win {

// What a log queue holds at most by default, counting each line's text and bookkeeping.
inline constexpr std::size_t LOG_QUEUE_LIMIT_BYTES = 4u << 20;

// Lines waiting for the writer, oldest first. A line that finds the queue full is dropped, and
// so is every later line until the writer takes the queue; then one line says how many were
// dropped, so a flood can never take the process's memory.
class LogQueue {
 public:
  explicit LogQueue(std::size_t limitBytes = LOG_QUEUE_LIMIT_BYTES) : m_limitBytes(limitBytes) {}
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Appends the line unless the queue is full. True when the caller should wake the writer: the
  // first line since the writer last took lines, and again once the queue is half full.
  bool Add(std::string line);
  // Held by a reader across several RemoveHead and IsEmpty calls.
  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }
  // The oldest line, removed, then the note on dropped lines; empty when there is none. The
  // caller holds the lock.
  std::string RemoveHead();
  bool IsEmpty() const { return m_lines.empty() && m_dropped == 0; }  // the caller holds the lock
  // Moves every queued line to the end of lines, followed by the note on dropped lines.
  void TakeAll(std::vector<std::string>& lines);
  // Bytes held now, as counted against the limit.
  std::size_t QueuedBytes() const;

  // The note written in place of dropped lines.
  static std::string DroppedNote(std::uint64_t count);

 private:
  static std::size_t CostOf(const std::string& line) { return line.size() + sizeof(std::string); }
  void Emptied();

  mutable std::mutex m_lock;
  std::deque<std::string> m_lines;
  std::size_t m_bytes = 0;
  const std::size_t m_limitBytes;
  std::uint64_t m_dropped = 0;
  bool m_wakePending = false;
  bool m_hurried = false;  // told again at half full since the writer last took lines
};

// The texts one log writes around its files. Banner formats hold "%s" three times: the time
// stamp, the version text and the file's full name.
struct LogTexts {
  const char* version;
  const char* closedBanner;    // the last line of a full file
  const char* reopenedBanner;  // the first line of the file that follows it
  LogOpenErrors turnOverErrors;
  const char* writeErrorPrefix;  // told to the debugger output with the system's error text
};

// The writer side of a log: its thread, its files and the writing of lines. A log derives from
// it, runs its own start steps on the thread, and ends the thread in its destructor (the body
// uses the log's members).
class LogWriter {
 public:
  LogWriter(LogQueue& queue, LogTexts texts) : m_queue(queue), m_texts(texts) {}
  virtual ~LogWriter() = default;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // The thread; its message queue carries the wake-ups and WM_QUIT.
  bool StartThread(std::function<DWORD()> body);
  DWORD ThreadId() const { return m_thread.ThreadId(); }
  DWORD ExitCode() const { return m_thread.ExitCode(); }
  bool IsRunning() const { return m_thread.IsRunning(); }
  bool Join(DWORD milliseconds) { return m_thread.Join(milliseconds); }
  // Posts WM_QUIT and waits for the thread's end.
  void EndThread();

  // The numbered files written from now on (none open yet).
  LogFiles& UseFiles(std::filesystem::path folder, std::string baseName, int count,
                     std::uint64_t limitBytes);
  bool IsFileOpen() const { return m_files && m_files->IsOpen(); }
  int FileNumber() const { return m_files ? m_files->Number() : 0; }
  // The file last opened, empty before; may be asked from any thread once the start is done.
  std::filesystem::path CurrentFile() const;
  void CloseFile();

  // The banner format filled in for the current file, written as it stands.
  void WriteBanner(const char* format);
  // One time-stamped line, after a turn-over when it could carry the file past the limit.
  void WriteLine(std::string_view text);
  // Waits for wake messages on the writer thread and writes, at each, every line queued by then
  // (none when accept(wParam) says no), until WM_QUIT. Empty lines are not written.
  // A writer with a linger waits that long after a wake-up before it takes the lines.
  void Pump(UINT wakeMessage, const std::function<bool(WPARAM)>& accept = {}, DWORD lingerMs = 0);
  // Writes every line still queued.
  void Drain();

  // The banner format with the time stamp, version text and file name in place of its "%s".
  static std::string FormatBanner(std::string_view format, std::string_view version,
                                  const std::filesystem::path& file);

 protected:
  // Appends whole lines, each ended CR LF, to the open file; false on a write error (errno tells
  // why).
  virtual bool WriteToFile(std::string_view text);
  // On the writer thread: lines that a log keeps elsewhere than the queue (in a buffer of its
  // own, without a string each), written as a batch of queued lines is.
  void WriteLines(const std::vector<std::string_view>& lines);

 private:
  // Takes the queue; writes the lines unless told not to. False when there was nothing.
  bool WriteQueued(bool write);
  void WriteLines(const std::vector<std::string>& lines);
  template <class Lines>
  void WriteEvery(const Lines& lines);
  // Adds a stamped line to the pending bytes, turning the file over first when needed. False
  // when no file is open any more.
  bool AddLine(std::string_view text);
  void Flush();

  static constexpr std::size_t kWriteChunkBytes = 256u << 10;

  LogQueue& m_queue;
  const LogTexts m_texts;
  std::optional<LogFiles> m_files;
  std::vector<std::string> m_batch;  // kept between takes for its capacity
  std::string m_pending;             // bytes for the open file, not yet written
  Thread m_thread;
};

}  // namespace win
