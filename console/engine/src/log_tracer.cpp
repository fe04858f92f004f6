/*
 * Runs a thread that moves lines from g_LogLineQueue into numbered log files. CreateThread starts
 * it, InitInstance opens the file and announces that logging is ready, and Run pumps messages
 * until the thread is told to quit. ExitInstance then drains the queue and closes the file. Level,
 * file size and file count are read from shared atomic settings.
 */
#include "console/log_tracer.h"

#include <algorithm>

#include "console/trace_log.h"
#include "win/debug.h"
#include "win/message.h"
#include "win/paths.h"

namespace {

constexpr const char* kBaseName = "console";

// The setting is in units of 1 MiB. Widening before the shift matters from 4096 upward, where a
// 32-bit result would wrap to zero.
std::uint64_t MaxFileBytes() { return static_cast<std::uint64_t>(g_dwLogMaxFileSize.load()) << 20; }

// A setting of 0 still gives one file.
int FileCount() { return static_cast<int>(std::max<DWORD>(1, g_dwLogFileCount.load())); }

constexpr win::LogOpenErrors kStartErrors{
    ">>> [ERROR] Cannot delete the Log File.", ">>> [ERROR] ",
    " Cannot Open a Log file and Cannot save any operation log at this time"};

constexpr win::LogTexts kTexts{
    LOG_VERSION_TEXT,
    "[%s]\t >>> Harborline Operator[%s] Log File closed[File Name : %s]",
    "[%s]\t [SELF INFO] >>> Harborline Operator[%s] Log File opened[FileName : %s]",
    {">>> [ERROR] Cannot delete the Log File.\n", ">>> [ERROR] ",
     " Cannot Open a Log file and cannot save any operation log at this time.\n"},
    ">>> [ERROR] "};

}  // namespace

CLogTracer::CLogTracer() : win::LogWriter(g_LogLineQueue, kTexts) {}

// The thread's lambda uses this object, so the thread is ended before the members are destroyed.
CLogTracer::~CLogTracer() { EndThread(); }

bool CLogTracer::CreateThread(std::shared_ptr<win::Event> startupEvent) {
  // Stored before the thread starts, because InitInstance reads it on the new thread.
  m_startupEvent = std::move(startupEvent);
  return StartThread([this]() -> DWORD {
    if (!InitInstance()) return ExitInstance();
    return Run();
  });
}

std::string CLogTracer::FormatTimeStamp() { return win::LogTimeStamp(); }

std::filesystem::path CLogTracer::LogFolder() { return win::LogFolder() / "Log"; }

std::filesystem::path CLogTracer::FileName(int number) {
  return win::NumberedLogFile(LogFolder(), kBaseName, number);
}

BOOL CLogTracer::InitInstance() {
  win::LogFiles& files = UseFiles(LogFolder(), kBaseName, FileCount(), MaxFileBytes());
  if (!files.MakeFolder()) {
    OutputDebugStringA("[ERROR] Log File Creation Failed");
    return FALSE;
  }
  // Level 0 means no logging, so the start stops before a file is opened.
  if (g_dwLogLevel.load() == 0) {
    OutputDebugStringA(
        ">>> [ERROR] Cannot open the log file for Harborline Operator. so it's not "
        "possible to save any operation log");
    return FALSE;
  }
  if (!files.OpenAnew(files.ChooseNumber(), kStartErrors)) return FALSE;
  WriteBanner("[%s]\t>>> Harborline Operator[%s] Log File opened[FileName : %s]");
  WriteLine(">>> Harborline Operator Log Tracer initialized");
  // The thread id is published before the event is set, so whoever waits on the event finds the id
  // stored and the file open.
  g_dwLogThreadId.store(GetCurrentThreadId());
  if (m_startupEvent) SetEvent(m_startupEvent.get());
  return TRUE;
}

DWORD CLogTracer::Run() {
  // The level is loaded whenever the filter is called, so a changed setting takes effect without
  // restarting the thread.
  Pump(WMUSER_LOG_LINE, [](WPARAM level) { return level <= g_dwLogLevel.load(); });
  WriteLine(">>> [SELF INFO] Harborline Operator Log Tracer pumps WM_QUIT");
  // The 0 returned here is dropped: a run ends with LOG_TRACER_EXIT_CODE, a failed start with 0.
  ExitInstance();
  return LOG_TRACER_EXIT_CODE;
}

DWORD CLogTracer::ExitInstance() {
  // Draining comes first, while the file is still open; after a failed start the closing line
  // below is skipped.
  Drain();
  if (IsFileOpen()) {
    WriteLine(">>> Harborline Operator Log Tracer terminated.");
    CloseFile();
  }
  return 0;
}
