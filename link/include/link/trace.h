#pragma once
// KESTREL's trace: printf-style lines with a level (0 key lines, 2 routine lines). Every line
// goes to the debugger output at once and, while the writer thread runs, through a queue into
// the rotating log files ksptrace0.log .. ksptrace29.log of the folder KSPLog.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

#include "win/log_files.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/types.h"

void KSPTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A line is output when its level is at most this.
inline constexpr int KSP_TRACE_LEVEL = 2;
// Posted to the writer thread once per queued line; wParam is the line's level.
inline constexpr UINT WMUSER_TRACE_LINE = 0x20EB;
// Exit code of a writer thread that ended normally.
inline constexpr DWORD KSP_TRACER_EXIT_CODE = 313;
inline constexpr int KSP_LOG_FILE_COUNT = 30;
inline constexpr std::uint64_t KSP_LOG_FILE_LIMIT = 10ull * 1048576;
inline constexpr const char* KSP_VERSION_TEXT = "Ver 2.1.3.3";
inline constexpr DWORD KSP_NO_TRACE_THREAD = static_cast<DWORD>(-1);

// Thread id of the running writer, KSP_NO_TRACE_THREAD while none runs.
extern std::atomic<DWORD> gdwKSPTraceThreadId;

// The lines waiting for the writer, oldest first.
class KSPTraceQueue {
 public:
  void AddLine(std::string text);
  // Held across several RemoveLine calls by the writer thread.
  void Lock();
  void Unlock();
  // The oldest line, or an empty text when there is none; the caller holds the lock.
  std::string RemoveLine();

 private:
  std::recursive_mutex m_lock;
  std::deque<std::string> m_lines;
};

extern KSPTraceQueue gKSPTraceQueue;

// win::LogFolder()/KSPLog.
std::filesystem::path KSPLogFolder();

// The log writer thread. The provider starts one at its start and stops it at shut-down.
class KSPVRXDebugTracer {
 public:
  explicit KSPVRXDebugTracer(std::filesystem::path folder = KSPLogFolder());
  ~KSPVRXDebugTracer();
  KSPVRXDebugTracer(const KSPVRXDebugTracer&) = delete;
  KSPVRXDebugTracer& operator=(const KSPVRXDebugTracer&) = delete;

  // Runs the thread and waits up to waitMs for its start. True when the log file is open and
  // the thread takes lines.
  bool Start(DWORD waitMs = 1000);
  // Stops taking lines, lets the thread write what is queued and close the file, and waits for
  // it. Answers the thread's exit code (KSP_TRACER_EXIT_CODE after a normal end).
  DWORD Stop();

  static std::string GetTimestamp();
  // The file being written (empty before a successful start).
  std::filesystem::path CurrentFile() const;

 private:
  DWORD ThreadBody();
  BOOL InitInstance();
  DWORD Run();
  void ExitInstance();
  void WriteLine(const std::string& text);

  win::Event m_startEvent{true, false};
  win::LogFiles m_files;
  win::Thread m_thread;
};
