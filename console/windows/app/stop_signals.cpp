/*
 * Carries stop signals out of the handler into the Qt event loop. OnStopSignal writes one byte per
 * signal, the notifier wakes Read, and Read passes each number to the owner. The pipe outlives the
 * object, so a later one reuses it.
 */
#include "windows/app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, for the handler; one pair per process.
int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  // write may change errno under the code the signal interrupted.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &number, 1);
  errno = saved;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

CStopSignals::CStopSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
  if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Read(); });
  // Installed last, so that the handler finds the pipe open.
  SetHandler(OnStopSignal);
}

CStopSignals::~CStopSignals() {
  if (m_notifier) SetHandler(SIG_DFL);
}

void CStopSignals::Read() {
  // The read end does not block: an empty pipe gives -1 and ends the loop.
  unsigned char number = 0;
  while (read(g_signalPipe[0], &number, 1) == 1) m_onSignal(number);
}
