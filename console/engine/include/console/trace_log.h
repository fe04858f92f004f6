#pragma once
// Console's log: every part of Console reports through TraceLog. A line goes to the debugger
// output at once and, while the log thread runs, into the line queue from which CLogTracer
// writes it to the log file. The caller never waits for the disk.
#include <atomic>
#include <deque>
#include <string>

#include "win/message.h"
#include "win/sync.h"
#include "win/types.h"

// Thread message to the log thread: one per queued line; wParam is the line's level.
inline constexpr UINT WMUSER_LOG_LINE = 0x1CA4;

// The log thread id while no log thread runs.
inline constexpr DWORD NO_LOG_THREAD = 0xFFFFFFFFu;

// Process-wide log settings and state.
extern std::atomic<DWORD> g_dwTraceLevel;     // TraceLog writes only while non-zero (2)
extern std::atomic<DWORD> g_dwLogLevel;       // the file is opened and lines of a level up to this written (2)
extern std::atomic<DWORD> g_dwLogMaxFileSize; // in MiB; a file is turned over before it passes it (10)
extern std::atomic<DWORD> g_dwLogFileCount;   // file numbers 0 .. count-1 (30)
extern std::atomic<DWORD> g_dwLogThreadId;    // the running log thread, NO_LOG_THREAD while none

// Lines waiting for the log thread, guarded by one critical section.
class CLogLineQueue {
 public:
  void AddTail(const std::string& text);  // takes the lock itself
  void Lock();
  void Unlock();
  // The first line, removed; empty when there is none. The caller holds the lock.
  std::string RemoveHead();
  bool IsEmpty() const;  // the caller holds the lock

 private:
  win::CriticalSection m_lock;
  std::deque<std::string> m_lines;
};

extern CLogLineQueue g_LogLineQueue;

// printf-style; no length limit.
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
