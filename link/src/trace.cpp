#include "link/trace.h"

#include <cstdarg>
#include <cstdio>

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

void DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

constexpr win::LogOpenErrors kStartErrors{
    ">>> [ERROR REPORT] cannot delete the log file.\n", ">>> [ERROR REPORT] ",
    " cannot open the Log file and cannot save any operation log at this time"};
constexpr win::LogOpenErrors kTurnOverErrors{
    ">>> [ERROR REPORT] Cannot delete the Log File.\n", ">>> [ERROR REPORT] ",
    " cannot Open a Log file and cannot save any operation log at this time.\n"};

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

KSPVRXDebugTracer::KSPVRXDebugTracer(std::filesystem::path folder)
    : m_files(std::move(folder), "ksptrace", KSP_LOG_FILE_COUNT, KSP_LOG_FILE_LIMIT) {}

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

std::string KSPVRXDebugTracer::GetTimestamp() { return win::LogTimeStamp(); }

std::filesystem::path KSPVRXDebugTracer::CurrentFile() const { return m_files.CurrentFile(); }

DWORD KSPVRXDebugTracer::ThreadBody() {
  if (!InitInstance()) return 0;
  return Run();
}

BOOL KSPVRXDebugTracer::InitInstance() {
  if (!m_files.MakeFolder()) return FALSE;
  if (!m_files.OpenAnew(m_files.ChooseNumber(), kStartErrors)) return FALSE;
  m_files.WriteLine(Format("[%s]\t>>> [KSP:INFO] KSP %s Module Log File opened[FileName : %s]",
                           GetTimestamp().c_str(), KSP_VERSION_TEXT, CurrentFile().c_str()));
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
  if (m_files.IsOpen()) {
    WriteLine("[KSP:Info] Message Tracer terminated.");
    m_files.Close();
  }
}

void KSPVRXDebugTracer::WriteLine(const std::string& text) {
  if (!m_files.IsOpen()) return;
  if (m_files.IsFull(text.size())) {
    m_files.WriteLine(Format("[%s]\t >>> [KSP:INFO] KSP %s Log File closed[File Name : %s]",
                             GetTimestamp().c_str(), KSP_VERSION_TEXT, CurrentFile().c_str()));
    if (!m_files.TurnOver(kTurnOverErrors)) return;
    m_files.WriteLine(Format("[%s]\t [KSP:INFO] >>> KSP %s Log File opened[FileName : %s]",
                             GetTimestamp().c_str(), KSP_VERSION_TEXT, CurrentFile().c_str()));
  }
  m_files.WriteLine(win::StampedLogLine(text));
}
