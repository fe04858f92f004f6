/*
 * Prints each line to stderr on the caller's thread and queues it for a writer thread, which opens
 * and closes the numbered file itself. Lines are queued only between a successful Start and Stop;
 * otherwise they reach stderr alone.
 */
#include "service_log.h"

#include <cstdio>

#include "win/message.h"
#include "win/paths.h"
#include "win/program_options.h"

namespace tapi {

namespace {

constexpr UINT kWakeMessage = WM_USER + 1;
constexpr int kFileCount = 10;
constexpr std::uint64_t kFileLimit = 1u << 20;
constexpr DWORD kStartWaitMs = 1000;

constexpr win::LogOpenErrors kOpenErrors{"tapisrv: cannot delete the log file\n",
                                         "tapisrv: cannot open the log file: ", "\n"};
win::LogTexts Texts() {
  return {win::SystemVersion(), "[%s]\ttapisrv %s log file closed [%s]",
          "[%s]\ttapisrv %s log file opened [%s]", kOpenErrors,
          "tapisrv: cannot write the log file: "};
}

}  // namespace

std::filesystem::path ServiceLogFolder() { return win::LogFolder() / "tapisrv"; }

ServiceLog::ServiceLog(std::filesystem::path folder)
    : win::LogWriter(m_queue, Texts()),
      m_files(UseFiles(std::move(folder), "tapisrv", kFileCount, kFileLimit)) {}

// The writer thread uses this object's members, so it must end before they are destroyed.
ServiceLog::~ServiceLog() { Stop(); }

bool ServiceLog::Start() {
  const bool started = StartThread([this]() -> DWORD {
    if (!m_files.MakeFolder() || !m_files.OpenAnew(m_files.ChooseNumber(), kOpenErrors)) return 1;
    m_started.Set();
    Pump(kWakeMessage);
    Drain();
    CloseFile();
    return 0;
  });
  // A failed open ends the thread without setting the event, so Start then waits the full 1000 ms
  // before returning false.
  m_running = started && WaitForSingleObject(&m_started, kStartWaitMs) == WAIT_OBJECT_0;
  return m_running;
}

void ServiceLog::Stop() {
  // Cleared first, so that later lines are not queued for a thread that is ending.
  m_running = false;
  EndThread();
}

void ServiceLog::Write(std::string_view line) {
  std::fprintf(stderr, "tapisrv: %.*s\n", static_cast<int>(line.size()), line.data());
  if (m_running && m_queue.Add(std::string(line)))
    PostThreadMessage(ThreadId(), kWakeMessage, 0, 0);
}

}  // namespace tapi
