/*
 * Links an application to tapisrv over one Unix stream socket, launching the service when nothing
 * answers. A thread in Call sends its request, then reads the socket itself or waits for the
 * thread that holds the read turn. Whatever is read goes through Take, which files responses by
 * sequence number and moves events towards the queue that Dispatch empties. m_lock guards that
 * shared state and is released while a thread polls or reads the socket, sends a request or runs
 * the application's callback. An event that might overtake the response to its own request is held
 * back until no asynchronous response is outstanding.
 */
#include "client/connection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tapi {

namespace {

using namespace std::chrono_literals;

// Providers may take up to two minutes to enumerate their devices while the service starts.
constexpr auto kResponseTimeout = 200s;
constexpr auto kStartTimeout = 10s;

int ConnectSocket() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  auto path = wire::SocketPath().string();
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// tapisrv beside this library (the build's bin/ next to its lib/, or the installation's bin/ seen
// from its library folder), beside the program, or the one HARBORLINE_TAPISRV names.
std::filesystem::path ServiceProgram() {
  if (const char* env = std::getenv("HARBORLINE_TAPISRV")) return env;
  std::vector<std::filesystem::path> candidates;
  Dl_info info{};
  // The address of a function in this library leads to the file it was loaded from. A library in
  // /opt/x/lib gives /opt/x/bin/tapisrv as the first candidate; the first executable one in the
  // list wins.
  if (dladdr(reinterpret_cast<void*>(&ConnectSocket), &info) && info.dli_fname) {
    auto dir = std::filesystem::path(info.dli_fname).parent_path();
    candidates.push_back(dir.parent_path() / "bin" / "tapisrv");
    candidates.push_back(dir / HARBORLINE_BINDIR_FROM_LIBDIR / "tapisrv");
    candidates.push_back(dir / "tapisrv");
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) candidates.push_back(exe.parent_path() / "tapisrv");
  for (const auto& c : candidates)
    if (access(c.c_str(), X_OK) == 0) return c;
  return {};
}

// Starts tapisrv detached from this process (its own session, not our child), told that it was
// started on demand so that it ends once its applications have gone. It writes its log file;
// it keeps none of our descriptors.
void StartService() {
  auto program = ServiceProgram();
  if (program.empty()) return;
  std::string path = program.string();
  // Forks twice: the first child exits at once, so waitpid returns quickly, and the second is
  // adopted by the system, so this process has no service to reap later.
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setsid();
    if (fork() == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      close_range(3, ~0u, 0);
      char onDemand[] = "--on-demand";
      char* argv[] = {path.data(), onDemand, nullptr};
      execv(path.c_str(), argv);
    }
    // Not exit(), which would run the application's exit handlers and flush its copied stdio
    // buffers a second time. The second child also ends here when execv fails.
    _exit(0);
  }
  waitpid(child, nullptr, 0);
}

}  // namespace

std::shared_ptr<Connection> Connection::Open() {
  int fd = ConnectSocket();
  if (fd < 0) {
    StartService();
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      fd = ConnectSocket();
    }
  }
  if (fd < 0) return nullptr;
  return std::shared_ptr<Connection>(new Connection(fd));
}

// The event descriptor is non-blocking because Dispatch also reads it when its counter is zero.
// The reader thread starts in the body, once every member it uses is initialised.
Connection::Connection(int fd) : m_fd(fd), m_eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  m_reader = std::thread([this] { ReadLoop(); });
}

// The shutdown wakes the reader from its unlimited poll. The descriptors are closed only after the
// join, or the reader could poll a number already given to another file.
Connection::~Connection() {
  shutdown(m_fd, SHUT_RDWR);
  m_reader.join();
  close(m_fd);
  close(m_eventFd);
}

std::optional<wire::Frame> Connection::Call(wire::Frame request,
                                            std::optional<ReplyTarget> target) {
  request.kind = wire::kRequest;
  {
    std::lock_guard l(m_lock);
    if (m_dead) return std::nullopt;
    request.seq = m_nextSeq++;
    // Registered before the request is sent, since another thread may read the response before
    // this one takes m_lock again.
    if (target) m_asyncCalls[request.seq] = std::move(*target);
  }
  bool sent;
  {
    // A lock of its own keeps frames from mixing on the socket, while a send that blocks leaves
    // m_lock free for reading and dispatching.
    std::lock_guard l(m_sendLock);
    sent = wire::SendFrame(m_fd, request);
  }
  std::unique_lock l(m_lock);
  auto deadline = std::chrono::steady_clock::now() + kResponseTimeout;
  while (sent && !m_dead && !m_responses.count(request.seq)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left truncates to 0 and counts as expired. This also keeps a
    // negative timeout, which poll takes as no limit, out of ReadSome.
    if (left.count() <= 0) break;
    if (!m_reading) {
      ReadSome(l, static_cast<int>(left.count()));
    } else {
      m_changed.wait_until(l, deadline);
    }
  }
  auto it = m_responses.find(request.seq);
  if (it == m_responses.end()) {
    // No response came, so the target is withdrawn. If it was the last one outstanding, the events
    // held for it must be let go here, as no response will do it.
    if (m_asyncCalls.erase(request.seq) && m_asyncCalls.empty()) ReleaseHeld();
    return std::nullopt;
  }
  wire::Frame response = std::move(it->second);
  m_responses.erase(it);
  return response;
}

// Signals both kinds of waiter: the event descriptor for an application that polls it, the
// condition for WaitForEvents. With m_lock held.
void Connection::PushEvent(wire::Frame event) {
  m_events.push_back(std::move(event));
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(m_eventFd, &one, sizeof one);
  m_changed.notify_all();
}

void Connection::Deliver(wire::Frame event) {
  if (!wire::ValidEvent(event)) return;
  // Marks the request as answered, so that Die does not queue a second, failing reply while this
  // one waits to be dispatched.
  if (static_cast<DWORD>(event.n[1]) == LINE_REPLY)
    if (auto it = m_replies.find(static_cast<DWORD>(event.n[3])); it != m_replies.end())
      it->second.answered = true;
  PushEvent(std::move(event));
}

void Connection::ReleaseHeld() {
  for (auto& e : m_held) Deliver(std::move(e));
  m_held.clear();
}

void Connection::FailReply(DWORD requestId) {
  wire::Frame reply;
  reply.kind = wire::kEvent;
  reply.n = {0, LINE_REPLY, 0, requestId, static_cast<DWORD>(LINEERR_OPERATIONFAILED), 0};
  PushEvent(std::move(reply));
}

void Connection::ReadLoop() {
  std::unique_lock l(m_lock);
  while (!m_dead) {
    if (m_reading) {
      m_changed.wait(l);
      continue;
    }
    // Waits for the socket without the read turn, so that a caller can take it meanwhile; the
    // caller may then have read what woke this thread.
    l.unlock();
    pollfd p{m_fd, POLLIN, 0};
    int ready = poll(&p, 1, -1);
    l.lock();
    if (ready < 0 && errno != EINTR) {
      Die();
    } else if (!m_reading && !m_dead) {
      ReadSome(l, 0);
    }
  }
}

bool Connection::ReadSome(std::unique_lock<std::mutex>& l, int timeoutMs) {
  m_reading = true;
  l.unlock();
  // One read takes every frame that has arrived; they are taken under one lock.
  std::vector<wire::Frame> frames;
  pollfd p{m_fd, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  bool failed = ready < 0 && errno != EINTR;
  if (ready > 0) {
    failed = !m_input.Fill(m_fd);
    while (auto frame = m_input.Next()) frames.push_back(std::move(*frame));
    failed = failed || m_input.Failed();
  }
  l.lock();
  m_reading = false;
  // Frames that came whole before a failure are taken first, so that a last response or reply
  // counts before Die fails what remains.
  for (auto& frame : frames) Take(std::move(frame));
  if (failed) Die();
  m_changed.notify_all();
  return !frames.empty();
}

void Connection::Take(wire::Frame frame) {
  if (frame.kind == wire::kResponse) {
    if (auto it = m_asyncCalls.find(frame.seq); it != m_asyncCalls.end()) {
      LONG result = frame.n.empty() ? LINEERR_OPERATIONFAILED : static_cast<LONG>(frame.n[0]);
      // Moves the target from sequence number to request id: a response to request 7 with result
      // 42 puts it in m_replies[42], where the LINE_REPLY carrying 42 finds it. This must precede
      // ReleaseHeld, which may deliver that reply.
      if (result > 0) m_replies[static_cast<DWORD>(result)] = std::move(it->second);
      m_asyncCalls.erase(it);
      if (m_asyncCalls.empty()) ReleaseHeld();
    }
    m_responses[frame.seq] = std::move(frame);
    m_changed.notify_all();
  } else if (wire::ValidEvent(frame)) {
    DWORD msg = static_cast<DWORD>(frame.n[1]);
    // Handles are noted on arrival, before dispatch, so that a line function called from the
    // callback can already find the connection by its call.
    if (msg == LINE_CALLSTATE || msg == LINE_CALLINFO)
      m_calls.insert(static_cast<HCALL>(frame.n[0]));
    if (msg == LINE_APPNEWCALL) m_calls.insert(static_cast<HCALL>(frame.n[4]));
    // Closed as it arrives, so that the end of the connection does not close it a second time.
    if (msg == LINE_CLOSE) m_lines.erase(static_cast<HLINE>(frame.n[0]));
    for (std::size_t i = 6; i < frame.n.size(); ++i) m_calls.insert(static_cast<HCALL>(frame.n[i]));
    bool early = msg == LINE_REPLY && !m_asyncCalls.empty() &&
                 !m_replies.count(static_cast<DWORD>(frame.n[3]));
    // Once one event is held, those after it queue behind it, or a call state could reach the
    // application ahead of an earlier reply.
    if (early || !m_held.empty())
      m_held.push_back(std::move(frame));
    else
      Deliver(std::move(frame));
  }
}

void Connection::Die() {
  m_dead = true;
  // Held events go first: a real reply among them marks its request answered, and only the others
  // then get a failing one.
  ReleaseHeld();
  for (auto& [id, target] : m_replies)
    if (!target.answered) FailReply(id);
  for (auto& [line, instance] : m_lines) {
    wire::Frame close;
    close.kind = wire::kEvent;
    close.n = {line, LINE_CLOSE, instance, 0, 0, 0};
    PushEvent(std::move(close));
  }
  m_lines.clear();
  m_changed.notify_all();
}

void Connection::LineOpened(HLINE line, DWORD_PTR instance) {
  std::lock_guard l(m_lock);
  m_lines[line] = instance;
}

bool Connection::HasLine(HLINE line) {
  std::lock_guard l(m_lock);
  return m_lines.count(line) != 0;
}

bool Connection::HasCall(HCALL call) {
  std::lock_guard l(m_lock);
  return m_calls.count(call) != 0;
}

void Connection::AddCall(HCALL call) {
  std::lock_guard l(m_lock);
  m_calls.insert(call);
}

void Connection::LineClosed(HLINE line) {
  std::lock_guard l(m_lock);
  m_lines.erase(line);
}

LONG Connection::Dispatch() {
  LONG count = 0;
  for (;;) {
    wire::Frame e;
    std::optional<ReplyTarget> target;
    {
      std::lock_guard l(m_lock);
      if (m_events.empty()) {
        // Emptied under m_lock with the queue seen empty, so that the signal of an event pushed
        // meanwhile cannot be lost.
        std::uint64_t drained;
        [[maybe_unused]] auto n = read(m_eventFd, &drained, sizeof drained);
        return count;
      }
      e = std::move(m_events.front());
      m_events.pop_front();
      DWORD msg = static_cast<DWORD>(e.n[1]);
      if (msg == LINE_REPLY) {
        auto it = m_replies.find(static_cast<DWORD>(e.n[3]));
        if (it != m_replies.end()) {
          target = std::move(it->second);
          m_replies.erase(it);
        }
      }
    }
    // Results are written before the callback runs, so that it can use them. Two call pointers
    // take n[6] and n[7]; a null pointer is skipped, and a failed reply writes nothing.
    if (target && static_cast<LONG>(e.n[4]) == 0) {
      for (std::size_t i = 0; i < target->calls.size(); ++i)
        if (target->calls[i] && 6 + i < e.n.size())
          *target->calls[i] = static_cast<HCALL>(e.n[6 + i]);
      if (target->structure && !e.b.empty())
        wire::FillStructure(target->structure, target->structure->dwTotalSize, e.b[0]);
    }
    ++count;
    // Runs without m_lock, as the callback may call line functions that take it.
    if (m_callback)
      m_callback(static_cast<DWORD>(e.n[0]), static_cast<DWORD>(e.n[1]),
                 static_cast<DWORD_PTR>(e.n[2]), static_cast<DWORD_PTR>(e.n[3]),
                 static_cast<DWORD_PTR>(e.n[4]), static_cast<DWORD_PTR>(e.n[5]));
  }
}

bool Connection::WaitForEvents(DWORD timeoutMs) {
  std::unique_lock l(m_lock);
  return m_changed.wait_for(l, std::chrono::milliseconds(timeoutMs),
                            [this] { return !m_events.empty(); });
}

}  // namespace tapi
