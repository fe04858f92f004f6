// tapisrv: the telephony service. Serves applications over the Unix socket tapisrv.sock in the
// runtime folder and runs the providers listed in the registry while any application is
// initialised. One instance per runtime folder (tapisrv.lock); its process id is in tapisrv.pid.
// SIGTERM, SIGINT or SIGHUP shut the providers down and end it; when that does not finish in time
// (a provider stuck in its start or stop) it ends anyway, with status 1. Started on demand by an
// application (--on-demand), it also ends once no application has been connected for the idle
// time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/provider_registry.h"
#include "common/wire.h"
#include "service_log.h"
#include "session.h"
#include "tapi/host.h"
#include "win/debug.h"
#include "win/paths.h"
#include "win/program_options.h"
#include "win/registry.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sessions served at once; each has two threads. A connection that has not asked to be
// initialised within kInitTime is closed, and gives way at once to a new connection when the
// sessions are full, so that connections that ask nothing never keep an application out.
constexpr std::size_t kMaxSessions = 64;
constexpr auto kInitTime = 2s;
// How long a stop may take before the service ends without waiting for it.
constexpr auto kStopLimit = 8s;
// The providers outlive the last application by this much, so that an application that shuts
// down and initialises again keeps their links.
constexpr auto kStopGrace = 2s;

constexpr win::ProgramUsage kProgram{
    "tapisrv",
    "Usage: tapisrv [--on-demand]\n"
    "The telephony service: loads the providers listed in the registry and serves TAPI\n"
    "applications over tapisrv.sock in the runtime folder, until SIGTERM, SIGINT or SIGHUP.\n"
    "It logs to stderr and to the folder tapisrv under the log folder.\n"
    "  --on-demand   started by an application: end once no application has been connected\n"
    "                for \"ServiceIdleSeconds\" (REG_DWORD under HKLM\n"
    "                Software\\Microsoft\\Windows\\CurrentVersion\\Telephony; default 30, 0 "
    "never)\n"};

constexpr const char* kTelephonyKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony";
constexpr DWORD kDefaultIdleSeconds = 30;
// How often the loop looks for sessions that ended, when nothing else wakes it.
constexpr int kSweepMs = 200;

int Listen(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    close(fd);
    errno = ENAMETOOLONG;
    return -1;
  }
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Only processes of the same user may use the service.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

DWORD IdleSeconds() {
  DWORD seconds = kDefaultIdleSeconds;
  win::RegReadDword(HKEY_LOCAL_MACHINE, kTelephonyKey, "ServiceIdleSeconds", &seconds);
  return seconds;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The host's own lines and the providers' error lines (a provider explains in its debugger
// output why it has no lines) join the log; the rest of a provider's output stays in its trace.
constexpr std::string_view kOwn = "tapisrv: ";
constexpr std::string_view kError = "ERROR";

void LogDebugOutput(tapi::ServiceLog& log, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.starts_with(kOwn))
    log.Write(text.substr(kOwn.size()));
  else if (text.find(kError) != std::string_view::npos)
    log.Write("provider said: " + std::string(text));
}

// Reads the process's debugger output (win::RouteDebugOutputToPipe) on a thread of its own, line
// by line, into the log, until it is stopped.
class DebugOutputReader {
 public:
  DebugOutputReader(int pipeFd, tapi::ServiceLog& log)
      : m_pipe(pipeFd), m_stop(eventfd(0, EFD_CLOEXEC)), m_log(log) {
    if (m_pipe >= 0 && m_stop >= 0) m_thread = std::thread([this] { Run(); });
  }
  ~DebugOutputReader() {
    if (m_thread.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(m_stop, &one, sizeof one);
      m_thread.join();
    }
    if (m_stop >= 0) close(m_stop);
    if (m_pipe >= 0) close(m_pipe);
  }
  DebugOutputReader(const DebugOutputReader&) = delete;
  bool Running() const { return m_thread.joinable(); }
  DebugOutputReader& operator=(const DebugOutputReader&) = delete;

 private:
  void Run() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      pollfd fds[] = {{m_pipe, POLLIN, 0}, {m_stop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      // Lines written before the stop are still taken.
      const ssize_t n = (fds[0].revents & POLLIN) ? read(m_pipe, buffer, sizeof buffer) : 0;
      if (n > 0) {
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
          LogDebugOutput(m_log, std::string_view(pending).substr(0, end));
          pending.erase(0, end + 1);
        }
        continue;
      }
      if (fds[1].revents & POLLIN) return;
    }
  }

  int m_pipe;
  int m_stop;
  tapi::ServiceLog& m_log;
  std::thread m_thread;
};

class PidFile {
 public:
  explicit PidFile(std::filesystem::path path) : m_path(std::move(path)) {
    std::ofstream(m_path, std::ios::trunc) << getpid() << '\n';
  }
  ~PidFile() { unlink(m_path.c_str()); }
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

 private:
  std::filesystem::path m_path;
};

// Reads the command line; an exit status when it is answered or refused.
std::optional<int> ReadArguments(int argc, char** argv, bool* onDemand) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--on-demand") == 0)
      *onDemand = true;
    else
      return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[i]);
  }
  return std::nullopt;
}

// One instance per runtime folder: tapisrv.lock stays locked while the process lives.
bool TakeInstanceLock(const std::filesystem::path& run) {
  int lockFd = open((run / "tapisrv.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "tapisrv: already running for %s\n", run.c_str());
    return false;
  }
  return true;
}

// Blocked before any thread starts, so that only the returned descriptor takes them.
int BlockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

// The log with the debugger output that joins it. The service's own lines take the way of its
// providers' lines, so the log keeps their order.
class ServiceOutput {
 public:
  ServiceOutput() {
    // Only output the log may take is written to the pipe.
    const int debugPipe = win::RouteDebugOutputToPipe({std::string(kOwn), std::string(kError)});
    if (!m_log.Start())
      std::fprintf(stderr, "tapisrv: cannot open a log file in %s\n",
                   tapi::ServiceLogFolder().c_str());
    m_debugOutput.emplace(debugPipe, m_log);
  }

  void Say(const std::string& text) {
    if (m_debugOutput && m_debugOutput->Running())
      OutputDebugStringA(("tapisrv: " + text + "\n").c_str());
    else
      m_log.Write(text);
  }
  std::string LogFile() const { return m_log.CurrentFile().string(); }
  // Takes the debugger output still on its way, then writes the last line.
  void Stop(const std::string& last) {
    m_debugOutput.reset();
    m_log.Write(last);
  }

 private:
  tapi::ServiceLog m_log{tapi::ServiceLogFolder()};
  std::optional<DebugOutputReader> m_debugOutput;
};

// Serves the applications that connect until a stop signal, a failure, or (on demand) the idle
// time with no application.
class Server {
 public:
  Server(int listenFd, int signalFd, DWORD idleSeconds, tapi::TapiHost& host, ServiceOutput& output)
      : m_listenFd(listenFd),
        m_signalFd(signalFd),
        m_idleSeconds(idleSeconds),
        m_host(host),
        m_output(output) {}

  // The exit status.
  int Run() {
    for (;;) {
      pollfd fds[] = {{m_listenFd, POLLIN, 0}, {m_signalFd, POLLIN, 0}};
      const int ready = poll(fds, 2, kSweepMs);
      if (ready < 0 && errno != EINTR) {
        m_output.Say(std::string("poll failed: ") + std::strerror(errno));
        return 1;
      }
      if (fds[1].revents & POLLIN) {
        SayStopSignal();
        return 0;
      }
      ForgetEndedSessions();
      CloseUninitialised(Clock::now() - kInitTime);
      if ((fds[0].revents & POLLIN) && !Accept()) return 1;
      if (IdleTimeUp()) {
        m_output.Say("no application for " + Plural(m_idleSeconds, "second", "seconds") +
                     "; stopping");
        return 0;
      }
    }
  }

  // Ends the sessions; the host is shut down first, so that they end without waiting on it.
  void EndSessions() { m_sessions.clear(); }

 private:
  void SayStopSignal() {
    signalfd_siginfo info{};
    if (read(m_signalFd, &info, sizeof info) == sizeof info)
      m_output.Say(std::string("stopping on SIG") + sigabbrev_np(static_cast<int>(info.ssi_signo)));
  }

  void ForgetEndedSessions() {
    const std::size_t before = m_sessions.size();
    m_sessions.remove_if([](const auto& s) { return s->Done(); });
    if (m_sessions.size() < before) {
      m_output.Say("an application left; " +
                   Plural(m_sessions.size(), "application", "applications"));
      if (m_sessions.empty()) m_idleSince = Clock::now();
    }
  }

  // Closes the sessions that connected before the time and have not asked to be initialised;
  // with a count, only as many of the oldest of them. The number closed.
  std::size_t CloseUninitialised(Clock::time_point before, std::size_t count = kMaxSessions) {
    std::size_t closed = 0;
    for (auto it = m_sessions.begin(); it != m_sessions.end() && closed < count;) {
      auto& s = **it;
      if (s.Initialising() || s.Connected() >= before) {
        ++it;
        continue;
      }
      s.Abort();
      it = m_sessions.erase(it);
      ++closed;
    }
    if (closed)
      m_output.Say("closed " + Plural(closed, "connection", "connections") +
                   " that did not initialise; " +
                   Plural(m_sessions.size(), "application", "applications"));
    return closed;
  }

  // Takes one waiting connection; false when accepting fails for good.
  bool Accept() {
    int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0 && !SameUser(fd)) {
      close(fd);
    } else if (fd >= 0 && m_sessions.size() >= kMaxSessions &&
               CloseUninitialised(Clock::now(), 1) == 0) {
      m_output.Say("refused an application: " +
                   Plural(kMaxSessions, "application is", "applications are") + " served already");
      m_refusals.Add(fd);
    } else if (fd >= 0) {
      m_sessions.push_back(std::make_unique<tapi::Session>(fd, m_host));
      m_output.Say("an application connected; " +
                   Plural(m_sessions.size(), "application", "applications"));
    } else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
      m_output.Say(std::string("accept failed: ") + std::strerror(errno));
      return false;
    }
    return true;
  }

  bool IdleTimeUp() {
    // An application that connected meanwhile is served rather than left in the backlog.
    pollfd pending{m_listenFd, POLLIN, 0};
    return m_idleSeconds != 0 && m_sessions.empty() &&
           Clock::now() - m_idleSince >= std::chrono::seconds(m_idleSeconds) &&
           poll(&pending, 1, 0) == 0;
  }

  int m_listenFd;
  int m_signalFd;
  DWORD m_idleSeconds;
  tapi::TapiHost& m_host;
  ServiceOutput& m_output;
  std::list<std::unique_ptr<tapi::Session>> m_sessions;
  tapi::Refusals m_refusals{LINEERR_RESOURCEUNAVAIL};
  Clock::time_point m_idleSince = Clock::now();
};

// Shuts the providers down and ends the sessions; a provider stuck in its stop must not keep the
// service from ending.
void StopWithinLimit(tapi::TapiHost& host, Server& server, const std::string& socketPath) {
  std::mutex stopLock;
  std::condition_variable stopChanged;
  bool finished = false;
  std::thread stopLimit([&] {
    std::unique_lock l(stopLock);
    if (!stopChanged.wait_for(l, kStopLimit, [&] { return finished; })) {
      std::fprintf(stderr, "tapisrv: the providers did not stop in time; ending without them\n");
      _exit(1);
    }
  });
  unlink(socketPath.c_str());
  host.Shutdown();
  server.EndSessions();
  {
    std::lock_guard l(stopLock);
    finished = true;
  }
  stopChanged.notify_all();
  stopLimit.join();
}

}  // namespace

int main(int argc, char** argv) {
  bool onDemand = false;
  if (const auto answered = ReadArguments(argc, argv, &onDemand)) return *answered;

  auto run = win::RuntimeFolder();
  if (run.empty()) {
    std::fprintf(stderr, "tapisrv: the runtime folder is not a private folder of this user\n");
    return 1;
  }
  if (!TakeInstanceLock(run)) return 1;
  const int signalFd = BlockStopSignals();

  ServiceOutput output;
  const DWORD idleSeconds = onDemand ? IdleSeconds() : 0;
  const std::string logFile = output.LogFile();
  output.Say(std::string("started, version ") + win::SystemVersion() + ", process " +
             std::to_string(getpid()) + (onDemand ? ", on demand" : "") +
             (logFile.empty() ? "" : "; log " + logFile));

  auto socketPath = tapi::wire::SocketPath().string();
  int listenFd = Listen(socketPath);
  if (listenFd < 0 || signalFd < 0) {
    output.Say(std::string("cannot listen on ") + socketPath + ": " + std::strerror(errno));
    return 1;
  }
  int exitCode = 0;
  {
    PidFile pid(run / "tapisrv.pid");
    tapi::TapiHost host(kStopGrace);
    std::vector<tapi::ProviderEntry> listed;
    tapi::ReadProviderList(&listed);  // a registry that cannot be read is reported by the registry
    if (listed.empty()) output.Say("no provider is listed in the registry");
    output.Say("serving on " + socketPath + "; " +
               Plural(listed.size(), "listed provider", "listed providers") +
               " start with the first application");
    Server server(listenFd, signalFd, idleSeconds, host, output);
    exitCode = server.Run();
    StopWithinLimit(host, server, socketPath);
  }
  close(listenFd);
  close(signalFd);
  output.Stop("stopped");
  return exitCode;
}
