/*
 * Formats a trace line, gives it to the debugger output and, while a log thread is known, queues
 * it and wakes that thread. The settings are atomics, read afresh on each call; level 0 stops both
 * outputs.
 */
#include "console/trace_log.h"

#include <cstdarg>
#include <cstdio>

#include "win/debug.h"

std::atomic<DWORD> g_dwTraceLevel{2};
std::atomic<DWORD> g_dwLogLevel{2};
std::atomic<DWORD> g_dwLogMaxFileSize{10};
std::atomic<DWORD> g_dwLogFileCount{30};
std::atomic<DWORD> g_dwLogThreadId{NO_LOG_THREAD};

void TraceLog(const char* format, ...) {
  if (g_dwTraceLevel.load() == 0) return;
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  // This pass only measures the text. It uses up its argument list, hence the copy.
  const int size = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);

  OutputDebugStringA(text.c_str());
  const DWORD logThread = g_dwLogThreadId.load();
  if (logThread == NO_LOG_THREAD) return;
  // A post fails only once the thread is gone; the line stays queued for the next log thread.
  if (g_LogLineQueue.AddTail(text)) PostThreadMessage(logThread, WMUSER_LOG_LINE, 2, 0);
}
