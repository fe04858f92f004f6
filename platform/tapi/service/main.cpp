// tapisrv: the telephony service. Serves applications over the Unix socket tapisrv.sock in the
// runtime folder and runs the providers listed in the registry while any application is
// initialised. One instance per runtime folder (tapisrv.lock); its process id is in tapisrv.pid.
// SIGTERM or SIGINT shut the providers down and end it; when that does not finish in time (a
// provider stuck in its start or stop) it ends anyway, with status 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "common/wire.h"
#include "session.h"
#include "tapi/host.h"
#include "win/paths.h"

namespace {

using namespace std::chrono_literals;

// Sessions served at once; each has two threads.
constexpr std::size_t kMaxSessions = 64;
// How long a stop may take before the service ends without waiting for it.
constexpr auto kStopLimit = 8s;

int Listen(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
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

}  // namespace

int main() {
  auto run = win::RuntimeFolder();
  int lockFd = open((run / "tapisrv.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "tapisrv: already running for %s\n", run.c_str());
    return 1;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto socketPath = tapi::wire::SocketPath().string();
  int listenFd = Listen(socketPath);
  if (listenFd < 0) {
    std::perror("tapisrv: socket");
    return 1;
  }
  {
    std::ofstream pid(run / "tapisrv.pid", std::ios::trunc);
    pid << getpid() << '\n';
  }

  std::mutex stopLock;
  std::condition_variable stopChanged;
  bool finished = false;
  std::thread signalWaiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    shutdown(listenFd, SHUT_RDWR);
    std::unique_lock l(stopLock);
    if (!stopChanged.wait_for(l, kStopLimit, [&] { return finished; })) {
      std::fprintf(stderr, "tapisrv: the providers did not stop in time; ending without them\n");
      _exit(1);
    }
  });

  tapi::TapiHost host;
  std::list<std::unique_ptr<tapi::Session>> sessions;
  tapi::Refusals refusals(LINEERR_RESOURCEUNAVAIL);
  for (;;) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    sessions.remove_if([](const auto& s) { return s->Done(); });
    if (!SameUser(fd)) {
      close(fd);
      continue;
    }
    if (sessions.size() >= kMaxSessions) {
      refusals.Add(fd);
      continue;
    }
    sessions.push_back(std::make_unique<tapi::Session>(fd, host));
  }

  unlink(socketPath.c_str());
  host.Shutdown();
  sessions.clear();
  {
    std::lock_guard l(stopLock);
    finished = true;
  }
  stopChanged.notify_all();
  pthread_kill(signalWaiter.native_handle(), SIGTERM);  // when accept failed on its own
  signalWaiter.join();
  unlink((run / "tapisrv.pid").c_str());
  close(listenFd);
  return 0;
}
