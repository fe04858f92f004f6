#include "link/trace.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/trace_format.h"
#include "win/debug.h"
#include "win/message.h"
#include "win/paths.h"
#include "win/registry.h"

std::atomic<int> gnKSPTraceLevel{KSP_DEFAULT_TRACE_LEVEL};
std::atomic<DWORD> gdwKSPTraceThreadId{KSP_NO_TRACE_THREAD};
KSPTraceQueue gKSPTraceQueue;

namespace {

// Lines on their way to the writer, as bytes in one reused buffer: a line costs the thread that
// traces it one copy under one lock and no allocation. The writer takes the buffer whole and
// writes the lines from it, with no string made of any. Bounded to a quarter of what a log queue
// holds (the lines stand here and in the writer's copy at once under a flood): a line that would
// pass the limit, and every later one until the writer takes the lines, is dropped, and the
// queue's note on dropped lines stands where they are missing.
class TraceStage {
  static constexpr std::size_t kLimitBytes = win::LOG_QUEUE_LIMIT_BYTES / 4;
  // The writer's copy keeps at most this much room between takes.
  static constexpr std::size_t kKeptBytes = 256u << 10;

 public:
  // True when the writer should be told that lines wait: the first line since it last took
  // them, and again once the stage is half full.
  bool Add(std::string_view text) {
    Lock();
    const bool wake = AddLocked(text);
    m_lock.unlock();
    return wake;
  }
  // A run of lines, each as its 4-byte length and its bytes, under one lock; the same for each
  // line as Add.
  bool AddRun(std::string_view run, std::size_t count) {
    // What its lines cost one by one; a run that fits whole is one copy under the lock.
    const std::size_t cost = run.size() + count * (sizeof(std::string) - sizeof(std::uint32_t));
    bool wake = false;
    Lock();
    if (m_dropped == 0 && m_bytes + cost <= kLimitBytes) {
      m_bytes += cost;
      m_lines.append(run);
      wake = Grown();
    } else {
      ForEachLine(run, [&](std::string_view line) { wake = AddLocked(line) || wake; });
    }
    m_lock.unlock();
    return wake;
  }

  static void AppendLine(std::string& lines, std::string_view text) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    lines.append(reinterpret_cast<const char*>(&size), sizeof size);
    lines.append(text);
  }
  template <class Each>
  static void ForEachLine(std::string_view lines, Each each) {
    for (std::size_t at = 0; at + sizeof(std::uint32_t) <= lines.size();) {
      std::uint32_t size = 0;
      std::memcpy(&size, lines.data() + at, sizeof size);
      at += sizeof size;
      each(lines.substr(at, size));
      at += size;
    }
  }

  // On the writer thread: every staged line, in order, then the note on the dropped (the views
  // stand until the next take).
  const std::vector<std::string_view>& Take() {
    std::uint64_t dropped = 0;
    m_taken.clear();
    if (m_taken.capacity() > kKeptBytes) std::string().swap(m_taken);
    {
      std::lock_guard guard(m_lock);
      m_taken.swap(m_lines);
      dropped = std::exchange(m_dropped, 0);
      m_bytes = 0;
      m_wakePending = false;
      m_hurried = false;
    }
    m_views.clear();
    ForEachLine(m_taken, [this](std::string_view line) { m_views.push_back(line); });
    m_note = dropped > 0 ? win::LogQueue::DroppedNote(dropped) : std::string();
    if (!m_note.empty()) m_views.emplace_back(m_note);
    return m_views;
  }

 private:
  // The lock is held for a copy only: a thread that finds it taken tries again a while before it
  // sleeps, as the tracing threads meet here on every line.
  void Lock() {
    for (int i = 0; i < 64; ++i) {
      if (m_lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    m_lock.lock();
  }
  // The caller holds m_lock.
  bool AddLocked(std::string_view text) {
    const std::size_t cost = text.size() + sizeof(std::string);
    if (m_dropped > 0 || m_bytes + cost > kLimitBytes) {
      ++m_dropped;
      return false;
    }
    m_bytes += cost;
    AppendLine(m_lines, text);
    return Grown();
  }
  // After lines joined the stage (the caller holds m_lock): whether to wake the writer.
  bool Grown() {
    if (!m_wakePending) {
      m_wakePending = true;
      return true;
    }
    if (m_hurried || m_bytes < kLimitBytes / 2) return false;
    m_hurried = true;
    return true;
  }

  std::mutex m_lock;
  std::string m_lines;  // each line as its 4-byte length and its bytes
  std::size_t m_bytes = 0;
  std::uint64_t m_dropped = 0;
  bool m_wakePending = false;
  bool m_hurried = false;
  // The writer's, kept for their capacity.
  std::string m_taken;
  std::vector<std::string_view> m_views;
  std::string m_note;
};

TraceStage gTraceStage;

// This thread's lines while a KSPTraceRun stands, and the level of the first.
struct PendingRun {
  int depth = 0;
  int level = 0;
  std::size_t count = 0;
  std::string lines;
};
thread_local PendingRun tRun;

void Wake(DWORD writer, int level) {
  PostThreadMessage(writer, WMUSER_TRACE_LINE, static_cast<WPARAM>(level), 0);
}

// Debugger output at once; to the writer while one runs.
void OutputLine(int level, std::string_view text, const char* zeroEnded) {
  OutputDebugStringA(zeroEnded);
  const DWORD writer = gdwKSPTraceThreadId.load();
  if (writer == KSP_NO_TRACE_THREAD) return;
  if (tRun.depth > 0) {
    if (tRun.lines.empty()) tRun.level = level;
    TraceStage::AppendLine(tRun.lines, text);
    ++tRun.count;
    return;
  }
  if (gTraceStage.Add(text)) Wake(writer, level);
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
  // Formatted on the stack, or for a longer line into this thread's own buffer: no allocation
  // once the buffer has grown.
  char buffer[512];
  va_list args;
  va_start(args, format);
  int length = KSPFormatTraceLine(buffer, sizeof buffer, format, args);
  if (length < 0) {
    va_list copy;
    va_copy(copy, args);
    length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
  }
  if (length <= 0) {
    va_end(args);
    OutputLine(level, {}, "");
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    va_end(args);
    OutputLine(level, std::string_view(buffer, static_cast<std::size_t>(length)), buffer);
    return;
  }
  thread_local std::string longer;
  longer.resize(static_cast<std::size_t>(length));
  std::vsnprintf(longer.data(), longer.size() + 1, format, args);
  va_end(args);
  OutputLine(level, longer, longer.c_str());
}

KSPTraceRun::KSPTraceRun() { ++tRun.depth; }

KSPTraceRun::~KSPTraceRun() {
  if (--tRun.depth > 0 || tRun.lines.empty()) return;
  const DWORD writer = gdwKSPTraceThreadId.load();
  if (writer != KSP_NO_TRACE_THREAD && gTraceStage.AddRun(tRun.lines, tRun.count))
    Wake(writer, tRun.level);
  tRun.lines.clear();
  tRun.count = 0;
  // A long run's room is not kept by a thread that may trace little after it.
  if (tRun.lines.capacity() > (64u << 10)) std::string().swap(tRun.lines);
}

void KSPTraceText(int level, const std::string& text) {
  if (!KSPTraceOn(level)) return;
  OutputLine(level, text, text.c_str());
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
  // KSPTrace stages only lines up to the trace level, so every staged line is written.
  Pump(
      WMUSER_TRACE_LINE,
      [this](WPARAM) {
        WriteLines(gTraceStage.Take());
        return true;
      },
      kLingerMs);
  WriteLine("[KSP INFO] Debug Writer pumps WM_QUIT");
  ExitInstance();
  return KSP_TRACER_EXIT_CODE;
}

void KSPVRXDebugTracer::ExitInstance() {
  Drain();
  WriteLines(gTraceStage.Take());
  if (IsFileOpen()) {
    WriteLine("[KSP:Info] Message Tracer terminated.");
    CloseFile();
  }
}
