#pragma once
// KESTREL's trace: printf-style lines with a level (0 key lines, 2 routine lines). Every line
// up to the trace level goes to the debugger output at once and, while the writer thread runs,
// through a bounded stage (bytes in a reused buffer, no allocation for the thread that traces)
// and the writer's queue into the rotating log files ksptrace0.log .. ksptrace29.log of the
// folder KSPLog.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "contract/settings_key.h"
#include "win/log_writer.h"
#include "win/sync.h"
#include "win/types.h"

void KSPTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line made already, output as KSPTrace outputs its formatted text.
void KSPTraceText(int level, const std::string& text);
// While one stands on a thread, the lines that thread traces reach the writer together when the
// outermost ends: one lock for a run of lines that belong together (the dumps of the frames of
// one read). Debugger output is still written at once.
class KSPTraceRun {
 public:
  KSPTraceRun();
  ~KSPTraceRun();
  KSPTraceRun(const KSPTraceRun&) = delete;
  KSPTraceRun& operator=(const KSPTraceRun&) = delete;
};

// A line is output when its level is at most the trace level in use; this one when
// "DebugType" cannot be read.
inline constexpr int KSP_DEFAULT_TRACE_LEVEL = 2;
// The trace level of "DebugType" 0 (None): no line is output.
inline constexpr int KSP_TRACE_NONE = -1;
extern std::atomic<int> gnKSPTraceLevel;
// True when a line of that level is output; asked before any work for a line.
inline bool KSPTraceOn(int level) {
  return level <= gnKSPTraceLevel.load(std::memory_order_relaxed);
}
// A line above the trace level costs nothing, its arguments included: many read a device's
// number under its lock, on every event.
#define KSPTrace(level, ...) (KSPTraceOn(level) ? (KSPTrace)(level, __VA_ARGS__) : void())

// The trace level of a "DebugType" value: 1 and 2 are levels 1 and 2; 0 and any other value are
// None, as the settings dialog shows them.
int KSPTraceLevelOfDebugType(DWORD debugType);
// Sets the trace level from "DebugType" under HKLM KESTREL_KEY; without a readable value
// the level is the default.
void KSPReadTraceLevel();

// Posted to the writer thread when lines wait for it; wParam is the level of the line that
// posted it.
inline constexpr UINT WMUSER_TRACE_LINE = 0x20EB;
// Exit code of a writer thread that ended normally.
inline constexpr DWORD KSP_TRACER_EXIT_CODE = 313;
inline constexpr int KSP_LOG_FILE_COUNT = 30;
inline constexpr std::uint64_t KSP_LOG_FILE_LIMIT = 10ull * 1048576;
inline constexpr const char* KSP_VERSION_TEXT = "Ver 2.1.3.3";
inline constexpr DWORD KSP_NO_TRACE_THREAD = static_cast<DWORD>(-1);

// Thread id of the running writer, KSP_NO_TRACE_THREAD while none runs.
extern std::atomic<DWORD> gdwKSPTraceThreadId;

// The lines waiting for the writer, oldest first, bounded (win::LogQueue).
class KSPTraceQueue : public win::LogQueue {
 public:
  // True when the writer should be told that lines wait.
  bool AddLine(std::string text) { return Add(std::move(text)); }
};

extern KSPTraceQueue gKSPTraceQueue;

// win::LogFolder()/KSPLog.
std::filesystem::path KSPLogFolder();

// The log writer thread. The provider starts one at its start and stops it at shut-down.
class KSPVRXDebugTracer : private win::LogWriter {
 public:
  explicit KSPVRXDebugTracer(std::filesystem::path folder = KSPLogFolder());
  ~KSPVRXDebugTracer() override;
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
  using win::LogWriter::CurrentFile;

 private:
  DWORD ThreadBody();
  BOOL InitInstance();
  DWORD Run();
  void ExitInstance();

  // Made with the object, so that CurrentFile may be asked from any thread.
  win::LogFiles& m_files;
  win::Event m_startEvent{true, false};
};
