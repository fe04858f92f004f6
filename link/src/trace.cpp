#include "link/trace.h"

#include <cstdarg>
#include <cstdio>

#include "win/debug.h"
#include "win/message.h"
#include "win/paths.h"
#include "win/registry.h"

std::atomic<int> gnKSPTraceLevel{KSP_DEFAULT_TRACE_LEVEL};
std::atomic<DWORD> gdwKSPTraceThreadId{KSP_NO_TRACE_THREAD};
KSPTraceQueue gKSPTraceQueue;

namespace {

// One formatting pass into a buffer on the stack for the usual line; only a longer one is
// formatted again at its size (a measuring pass alone costs more than the line).
std::string FormatText(const char* format, va_list args) {
  char buffer[512];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  if (static_cast<std::size_t>(length) < sizeof buffer)
    return std::string(buffer, static_cast<std::size_t>(length));
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

constexpr win::LogOpenErrors kStartErrors{
    ">>> [ERROR REPORT] cannot delete the log file.\n", ">>> [ERROR REPORT] ",
    " cannot open the Log file and cannot save any operation log at this time"};

constexpr win::LogTexts kTexts{
    KSP_VERSION_TEXT,
    "[%s]\t >>> [KSP:INFO] KSP %s Log File closed[File Name : %s]",
    "[%s]\t [KSP:INFO] >>> KSP %s Log File opened[FileName : %s]",
    {">>> [ERROR REPORT] Cannot delete the Log File.\n", ">>> [ERROR REPORT] ",
     " cannot Open a Log file and cannot save any operation log at this time.\n"},
    ">>> [ERROR REPORT] "};

// How long the writer gathers lines after a wake-up: requests each trace a few lines, and a
// wake-up and a write per request cost more than the request.
constexpr DWORD kLingerMs = 10;

}  // namespace

void(KSPTrace)(int level, const char* format, ...) {
  if (!KSPTraceOn(level)) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  KSPTraceText(level, std::move(text));
}

void KSPTraceText(int level, std::string text) {
  if (!KSPTraceOn(level)) return;
  OutputDebugStringA(text.c_str());
  const DWORD writer = gdwKSPTraceThreadId.load();
  if (writer == KSP_NO_TRACE_THREAD) return;
  if (gKSPTraceQueue.AddLine(std::move(text)))
    PostThreadMessage(writer, WMUSER_TRACE_LINE, static_cast<WPARAM>(level), 0);
}

int KSPTraceLevelOfDebugType(DWORD debugType) {
  return debugType == 1 || debugType == 2 ? static_cast<int>(debugType) : KSP_TRACE_NONE;
}

void KSPReadTraceLevel() {
  int level = KSP_DEFAULT_TRACE_LEVEL;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueEx(key, "DebugType", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(value))
      level = KSPTraceLevelOfDebugType(value);
    RegCloseKey(key);
  }
  gnKSPTraceLevel.store(level);
}

std::filesystem::path KSPLogFolder() { return win::LogFolder() / "KSPLog"; }

KSPVRXDebugTracer::KSPVRXDebugTracer(std::filesystem::path folder)
    : win::LogWriter(gKSPTraceQueue, kTexts),
      m_files(UseFiles(std::move(folder), "ksptrace", KSP_LOG_FILE_COUNT, KSP_LOG_FILE_LIMIT)) {}

KSPVRXDebugTracer::~KSPVRXDebugTracer() {
  if (IsRunning()) Stop();
}

bool KSPVRXDebugTracer::Start(DWORD waitMs) {
  m_startEvent.Reset();
  if (!StartThread([this] { return ThreadBody(); })) return false;
  return WaitForSingleObject(&m_startEvent, waitMs) == WAIT_OBJECT_0;
}

DWORD KSPVRXDebugTracer::Stop() {
  gdwKSPTraceThreadId.store(KSP_NO_TRACE_THREAD);
  if (ThreadId() == 0) return 0;
  EndThread();
  return ExitCode();
}

std::string KSPVRXDebugTracer::GetTimestamp() { return win::LogTimeStamp(); }

DWORD KSPVRXDebugTracer::ThreadBody() {
  if (!InitInstance()) return 0;
  return Run();
}

BOOL KSPVRXDebugTracer::InitInstance() {
  if (!m_files.MakeFolder()) return FALSE;
  if (!m_files.OpenAnew(m_files.ChooseNumber(), kStartErrors)) return FALSE;
  WriteBanner("[%s]\t>>> [KSP:INFO] KSP %s Module Log File opened[FileName : %s]");
  WriteLine(">>> [SELF INFO] Message Tracer initialized");
  gdwKSPTraceThreadId.store(GetCurrentThreadId());
  m_startEvent.Set();
  return TRUE;
}

DWORD KSPVRXDebugTracer::Run() {
  // KSPTrace queues only lines up to the trace level, so every queued line is written.
  Pump(WMUSER_TRACE_LINE, {}, kLingerMs);
  WriteLine("[KSP INFO] Debug Writer pumps WM_QUIT");
  ExitInstance();
  return KSP_TRACER_EXIT_CODE;
}

void KSPVRXDebugTracer::ExitInstance() {
  Drain();
  if (IsFileOpen()) {
    WriteLine("[KSP:Info] Message Tracer terminated.");
    CloseFile();
  }
}
