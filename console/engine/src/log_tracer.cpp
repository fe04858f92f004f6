#include "console/log_tracer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/trace_log.h"
#include "win/debug.h"
#include "win/message.h"
#include "win/paths.h"

namespace {

constexpr const char* kBaseName = "console";

std::string Banner(const char* format, const std::filesystem::path& file) {
  const std::string stamp = CLogTracer::FormatTimeStamp();
  const int size = std::snprintf(nullptr, 0, format, stamp.c_str(), LOG_VERSION_TEXT, file.c_str());
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, stamp.c_str(), LOG_VERSION_TEXT, file.c_str());
  return text;
}

std::uint64_t MaxFileBytes() { return static_cast<std::uint64_t>(g_dwLogMaxFileSize.load()) << 20; }

int FileCount() { return static_cast<int>(std::max<DWORD>(1, g_dwLogFileCount.load())); }

constexpr win::LogOpenErrors kStartErrors{
    ">>> [ERROR] Cannot delete the Log File.", ">>> [ERROR] ",
    " Cannot Open a Log file and Cannot save any operation log at this time"};
constexpr win::LogOpenErrors kTurnOverErrors{
    ">>> [ERROR] Cannot delete the Log File.\n", ">>> [ERROR] ",
    " Cannot Open a Log file and cannot save any operation log at this time.\n"};

}  // namespace

CLogTracer::CLogTracer() = default;

CLogTracer::~CLogTracer() = default;

bool CLogTracer::CreateThread(std::shared_ptr<win::Event> startupEvent) {
  m_startupEvent = std::move(startupEvent);
  return m_thread.Start([this](std::stop_token) -> DWORD {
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
  m_files.emplace(LogFolder(), kBaseName, FileCount(), MaxFileBytes());
  if (!m_files->MakeFolder()) {
    OutputDebugStringA("[ERROR] Log File Creation Failed");
    return FALSE;
  }
  if (g_dwLogLevel.load() == 0) {
    OutputDebugStringA(">>> [ERROR] Cannot open the log file for Harborline Operator. so it's not "
                       "possible to save any operation log");
    return FALSE;
  }
  if (!m_files->OpenAnew(m_files->ChooseNumber(), kStartErrors)) return FALSE;
  WriteToFile(Banner("[%s]\t>>> Harborline Operator[%s] Log File opened[FileName : %s]",
                     m_files->CurrentFile()));
  WriteLine(">>> Harborline Operator Log Tracer initialized");
  g_dwLogThreadId.store(GetCurrentThreadId());
  if (m_startupEvent) SetEvent(m_startupEvent.get());
  return TRUE;
}

DWORD CLogTracer::Run() {
  MSG msg;
  while (GetMessage(&msg)) {
    if (msg.message != WMUSER_LOG_LINE) continue;
    g_LogLineQueue.Lock();
    const std::string line = g_LogLineQueue.RemoveHead();
    g_LogLineQueue.Unlock();
    if (msg.wParam <= g_dwLogLevel.load() && !line.empty()) WriteLine(line);
  }
  WriteLine(">>> [SELF INFO] Harborline Operator Log Tracer pumps WM_QUIT");
  ExitInstance();
  return LOG_TRACER_EXIT_CODE;
}

DWORD CLogTracer::ExitInstance() {
  // Lines are taken under the lock but written after it, so no tracing thread waits for the disk.
  for (;;) {
    std::vector<std::string> lines;
    g_LogLineQueue.Lock();
    while (!g_LogLineQueue.IsEmpty()) lines.push_back(g_LogLineQueue.RemoveHead());
    g_LogLineQueue.Unlock();
    if (lines.empty()) break;
    for (const std::string& line : lines) {
      if (!line.empty()) WriteLine(line);
    }
  }
  if (IsFileOpen()) {
    WriteLine(">>> Harborline Operator Log Tracer terminated.");
    m_files->Close();
  }
  return 0;
}

bool CLogTracer::WriteToFile(std::string_view line) { return m_files->WriteLine(line); }

void CLogTracer::WriteLine(std::string_view text) {
  if (!IsFileOpen()) return;
  const std::string line = win::StampedLogLine(text);
  if (m_files->IsFull(text.size())) {
    WriteToFile(Banner("[%s]\t >>> Harborline Operator[%s] Log File closed[File Name : %s]",
                       m_files->CurrentFile()));
    if (!m_files->TurnOver(kTurnOverErrors)) return;
    WriteToFile(Banner("[%s]\t [SELF INFO] >>> Harborline Operator[%s] Log File opened[FileName : %s]",
                       m_files->CurrentFile()));
  }
  if (!WriteToFile(line)) {
    std::string error = std::string(std::strerror(errno)).substr(0, 255);
    OutputDebugStringA((">>> [ERROR] " + error + "\n").c_str());
  }
}
