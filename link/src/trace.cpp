#include "link/trace.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "win/clock.h"
#include "win/debug.h"
#include "win/message.h"
#include "win/paths.h"

std::atomic<DWORD> gdwKSPTraceThreadId{KSP_NO_TRACE_THREAD};
KSPTraceQueue gKSPTraceQueue;

namespace {

std::string FormatText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  return text;
}

// The files are text files of the old platform: every line break is stored as CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

}  // namespace

void KSPTrace(int level, const char* format, ...) {
  if (level > KSP_TRACE_LEVEL) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  DebugOutput(text);
  const DWORD writer = gdwKSPTraceThreadId.load();
  if (writer == KSP_NO_TRACE_THREAD) return;
  gKSPTraceQueue.AddLine(std::move(text));
  PostThreadMessage(writer, WMUSER_TRACE_LINE, static_cast<WPARAM>(level), 0);
}

void KSPTraceQueue::AddLine(std::string text) {
  std::lock_guard lock(m_lock);
  m_lines.push_back(std::move(text));
}

void KSPTraceQueue::Lock() { m_lock.lock(); }

void KSPTraceQueue::Unlock() { m_lock.unlock(); }

std::string KSPTraceQueue::RemoveLine() {
  if (m_lines.empty()) return {};
  std::string line = std::move(m_lines.front());
  m_lines.pop_front();
  return line;
}

std::filesystem::path KSPLogFolder() { return win::LogFolder() / "KSPLog"; }

KSPVRXDebugTracer::KSPVRXDebugTracer(std::filesystem::path folder) : m_folder(std::move(folder)) {}

KSPVRXDebugTracer::~KSPVRXDebugTracer() {
  if (m_thread.IsRunning()) Stop();
}

bool KSPVRXDebugTracer::Start(DWORD waitMs) {
  m_startEvent.Reset();
  if (!m_thread.Start([this](std::stop_token) { return ThreadBody(); })) return false;
  return WaitForSingleObject(&m_startEvent, waitMs) == WAIT_OBJECT_0;
}

DWORD KSPVRXDebugTracer::Stop() {
  gdwKSPTraceThreadId.store(KSP_NO_TRACE_THREAD);
  if (m_thread.ThreadId() == 0) return 0;
  PostThreadMessage(m_thread.ThreadId(), WM_QUIT, 0, 0);
  m_thread.Join(INFINITE);
  return m_thread.ExitCode();
}

std::string KSPVRXDebugTracer::GetTimestamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return Format("%04d:%02d:%02d %02d:%02d:%02d.%03d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
}

std::filesystem::path KSPVRXDebugTracer::CurrentFile() const {
  std::lock_guard lock(m_nameLock);
  return m_currentFile;
}

DWORD KSPVRXDebugTracer::ThreadBody() {
  if (!InitInstance()) return 0;
  return Run();
}

std::filesystem::path KSPVRXDebugTracer::FileOfIndex(int index) const {
  return m_folder / ("ksptrace" + std::to_string(index) + ".log");
}

// The first free index, else the file written longest ago (the lowest index among equals).
int KSPVRXDebugTracer::ChooseFileIndex() const {
  std::int64_t oldest = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  int chosen = 0;
  for (int index = 0; index < KSP_LOG_FILE_COUNT; ++index) {
    const std::filesystem::path file = FileOfIndex(index);
    if (!win::FileExists(file)) return index;
    const std::optional<std::int64_t> modified = win::FileModificationTime(file);
    if (modified && *modified < oldest) {
      oldest = *modified;
      chosen = index;
    }
  }
  return chosen;
}

bool KSPVRXDebugTracer::OpenLogFile(const std::filesystem::path& path) {
  if (!m_file.Open(path, true)) return false;
  std::lock_guard lock(m_nameLock);
  m_currentFile = path;
  return true;
}

BOOL KSPVRXDebugTracer::InitInstance() {
  m_bOpened = 0;
  if (!win::FolderExists(m_folder) && !win::CreateFolder(m_folder)) return FALSE;
  m_nCurrentIndex = ChooseFileIndex();
  const std::filesystem::path file = FileOfIndex(m_nCurrentIndex);
  if (win::FileExists(file) && !win::DeleteFileAt(file)) {
    DebugOutput(">>> [ERROR REPORT] cannot delete the log file.\n");
    return FALSE;
  }
  if (!OpenLogFile(file)) {
    DebugOutput(Format(">>> [ERROR REPORT] %s%s", std::strerror(errno),
                       " cannot open the Log file and cannot save any operation log at this time"));
    return FALSE;
  }
  m_bOpened = 1;
  m_file.WriteLine(Format("[%s]\t>>> [KSP:INFO] KSP %s Module Log File opened[FileName : %s]",
                          GetTimestamp().c_str(), KSP_VERSION_TEXT, file.c_str()));
  WriteLine(">>> [SELF INFO] Message Tracer initialized");
  gdwKSPTraceThreadId.store(GetCurrentThreadId());
  m_startEvent.Set();
  return TRUE;
}

DWORD KSPVRXDebugTracer::Run() {
  MSG msg;
  while (GetMessage(&msg)) {
    if (msg.message != WMUSER_TRACE_LINE) continue;
    gKSPTraceQueue.Lock();
    const std::string line = gKSPTraceQueue.RemoveLine();
    gKSPTraceQueue.Unlock();
    if (static_cast<int>(msg.wParam) <= KSP_TRACE_LEVEL && !line.empty()) WriteLine(line);
  }
  WriteLine("[KSP INFO] Debug Writer pumps WM_QUIT");
  ExitInstance();
  return KSP_TRACER_EXIT_CODE;
}

void KSPVRXDebugTracer::ExitInstance() {
  gKSPTraceQueue.Lock();
  for (std::string line = gKSPTraceQueue.RemoveLine(); !line.empty();
       line = gKSPTraceQueue.RemoveLine())
    WriteLine(line);
  gKSPTraceQueue.Unlock();
  if (m_bOpened) {
    WriteLine("[KSP:Info] Message Tracer terminated.");
    m_file.Close();
    m_bOpened = 0;
  }
}

void KSPVRXDebugTracer::WriteLine(const std::string& text) {
  if (!m_bOpened) return;
  const std::uint64_t length = m_file.Length();
  if (KSP_LOG_FILE_LIMIT < length + 2 * text.size() + 2) {
    const std::filesystem::path closing = CurrentFile();
    m_file.WriteLine(Format("[%s]\t >>> [KSP:INFO] KSP %s Log File closed[File Name : %s]",
                            GetTimestamp().c_str(), KSP_VERSION_TEXT, closing.c_str()));
    m_file.Close();
    m_bOpened = 0;
    m_nCurrentIndex = (m_nCurrentIndex + 1) % KSP_LOG_FILE_COUNT;
    const std::filesystem::path next = FileOfIndex(m_nCurrentIndex);
    if (win::FileExists(next) && !win::DeleteFileAt(next)) {
      DebugOutput(">>> [ERROR REPORT] Cannot delete the Log File.\n");
      return;
    }
    if (!OpenLogFile(next)) {
      DebugOutput(Format(">>> [ERROR REPORT] %s%s", std::strerror(errno),
                         " cannot Open a Log file and cannot save any operation log at this time.\n"));
      return;
    }
    m_file.WriteLine(Format("[%s]\t [KSP:INFO] >>> KSP %s Log File opened[FileName : %s]",
                            GetTimestamp().c_str(), KSP_VERSION_TEXT, next.c_str()));
    m_bOpened = 1;
  }
  m_file.WriteLine(WithCrLf("[" + GetTimestamp() + "]\t" + text));
}
