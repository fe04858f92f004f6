#include "console/log_tracer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "console/trace_log.h"
#include "win/clock.h"
#include "win/debug.h"
#include "win/message.h"
#include "win/paths.h"

namespace {

std::string SystemErrorText(int error) { return std::strerror(error); }

// The file is written as text: every line end becomes CR LF.
std::string ToTextMode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Banner(const char* format, const std::string& fileName) {
  const std::string stamp = CLogTracer::FormatTimeStamp();
  const int size = std::snprintf(nullptr, 0, format, stamp.c_str(), LOG_VERSION_TEXT, fileName.c_str());
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, stamp.c_str(), LOG_VERSION_TEXT, fileName.c_str());
  // The line end comes from the file's own CR LF.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::uint64_t MaxFileBytes() { return static_cast<std::uint64_t>(g_dwLogMaxFileSize.load()) << 20; }

int FileCount() { return static_cast<int>(std::max<DWORD>(1, g_dwLogFileCount.load())); }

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

std::string CLogTracer::FormatTimeStamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d.%03d", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return text;
}

std::filesystem::path CLogTracer::LogFolder() { return win::LogFolder() / "Log"; }

std::filesystem::path CLogTracer::FileName(int number) {
  return LogFolder() / ("console" + std::to_string(number) + ".log");
}

int CLogTracer::ChooseFile() const {
  using namespace std::chrono;
  const std::int64_t now =
      duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  std::int64_t oldest = now;
  int chosen = -1;
  // With every file dated in the future (the clock was set back) none is older than now:
  // the one dated earliest is overwritten all the same.
  std::optional<std::int64_t> earliest;
  int earliestNumber = 0;
  for (int n = 0; n < FileCount(); ++n) {
    const std::filesystem::path name = FileName(n);
    if (!win::FileExists(name)) return n;
    const std::int64_t modified = win::FileModificationTime(name).value_or(0);
    if (modified < oldest) {
      oldest = modified;
      chosen = n;
    }
    if (!earliest || modified < *earliest) {
      earliest = modified;
      earliestNumber = n;
    }
  }
  return chosen >= 0 ? chosen : earliestNumber;
}

bool CLogTracer::OpenFile(const std::filesystem::path& path) {
  if (!m_file.Open(path, true)) return false;
  m_filePath = path;
  return true;
}

BOOL CLogTracer::InitInstance() {
  m_nFileNumber = 0;
  m_bFileOpen = FALSE;
  const std::filesystem::path folder = LogFolder();
  if (!win::FolderExists(folder) && !win::CreateFolder(folder)) {
    OutputDebugStringA("[ERROR] Log File Creation Failed");
    return FALSE;
  }
  if (g_dwLogLevel.load() == 0) {
    OutputDebugStringA(">>> [ERROR] Cannot open the log file for Harborline Operator. so it's not "
                       "possible to save any operation log");
    return FALSE;
  }
  m_nFileNumber = ChooseFile();
  const std::filesystem::path name = FileName(m_nFileNumber);
  if (win::FileExists(name) && !win::DeleteFileAt(name)) {
    OutputDebugStringA(">>> [ERROR] Cannot delete the Log File.");
    return FALSE;
  }
  if (!OpenFile(name)) {
    const std::string text = ">>> [ERROR] " + SystemErrorText(errno) +
                             " Cannot Open a Log file and Cannot save any operation log at this time";
    OutputDebugStringA(text.c_str());
    return FALSE;
  }
  m_bFileOpen = TRUE;
  WriteToFile(Banner("[%s]\t>>> Harborline Operator[%s] Log File opened[FileName : %s]\n",
                     m_filePath.string()));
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
  if (m_bFileOpen) {
    WriteLine(">>> Harborline Operator Log Tracer terminated.");
    m_file.Close();
    m_bFileOpen = FALSE;
  }
  return 0;
}

bool CLogTracer::WriteToFile(std::string_view line) { return m_file.WriteLine(line); }

bool CLogTracer::TurnOver() {
  WriteToFile(Banner("[%s]\t >>> Harborline Operator[%s] Log File closed[File Name : %s]\n",
                     m_filePath.string()));
  m_file.Close();
  m_bFileOpen = FALSE;
  const int next = m_nFileNumber >= FileCount() - 1 ? 0 : m_nFileNumber + 1;
  const std::filesystem::path name = FileName(next);
  if (win::FileExists(name) && !win::DeleteFileAt(name)) {
    OutputDebugStringA(">>> [ERROR] Cannot delete the Log File.\n");
    return false;
  }
  if (!OpenFile(name)) {
    const std::string text = ">>> [ERROR] " + SystemErrorText(errno) +
                             " Cannot Open a Log file and cannot save any operation log at this time.\n";
    OutputDebugStringA(text.c_str());
    return false;
  }
  m_nFileNumber = next;
  WriteToFile(Banner("[%s]\t [SELF INFO] >>> Harborline Operator[%s] Log File opened[FileName : %s]\n",
                     m_filePath.string()));
  m_bFileOpen = TRUE;
  return true;
}

void CLogTracer::WriteLine(std::string_view text) {
  if (!m_bFileOpen) return;
  const std::string line = "[" + FormatTimeStamp() + "]\t" + ToTextMode(text);
  // Room for each character taking two bytes plus the line end.
  if (m_file.Length() + 2 * text.size() + 2 > MaxFileBytes() && !TurnOver()) return;
  if (!WriteToFile(line)) {
    std::string error = SystemErrorText(errno).substr(0, 255);
    OutputDebugStringA((">>> [ERROR] " + error + "\n").c_str());
  }
}
