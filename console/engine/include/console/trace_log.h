#pragma once
// Console's log: every part of Console reports through TraceLog. A line goes to the debugger
// output at once and, while the log thread runs, into the bounded line queue from which
// CLogTracer writes it to the log file. The caller never waits for the disk.
#include <atomic>
#include <string>

#include "win/log_writer.h"
#include "win/message.h"
#include "win/types.h"

// Thread message to the log thread when lines wait for it; wParam is the lines' level.
inline constexpr UINT WMUSER_LOG_LINE = 0x1CA4;

// The log thread id while no log thread runs.
inline constexpr DWORD NO_LOG_THREAD = 0xFFFFFFFFu;

// Process-wide log settings and state.
extern std::atomic<DWORD> g_dwTraceLevel;  // TraceLog writes only while non-zero (2)
extern std::atomic<DWORD>
    g_dwLogLevel;  // the file is opened and lines of a level up to this written (2)
extern std::atomic<DWORD>
    g_dwLogMaxFileSize;  // in MiB; a file is turned over before it passes it (10)
extern std::atomic<DWORD> g_dwLogFileCount;  // file numbers 0 .. count-1 (30)
extern std::atomic<DWORD> g_dwLogThreadId;   // the running log thread, NO_LOG_THREAD while none

// Lines waiting for the log thread, bounded (win::LogQueue); Lock, RemoveHead, IsEmpty and
// Unlock serve a reader that takes lines one at a time.
class CLogLineQueue : public win::LogQueue {
 public:
  // Takes the lock itself. True when the log thread should be told that lines wait.
  bool AddTail(const std::string& text);
};

extern CLogLineQueue g_LogLineQueue;

// printf-style; no length limit.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
