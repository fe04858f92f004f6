/*
 * A TCP server on the loopback address that serves one client at a time and exchanges frames with
 * a two-byte length prefix. A single thread in Serve polls the wake pipe, the listening socket and
 * the client, records each complete frame and runs the handlers. Other threads write to the client
 * directly under m_sendLock, but leave closing it to the server thread through m_request and Wake.
 * m_lock guards the recorded state and the handlers, and m_changed announces changes to the
 * waiting methods. Only the server thread changes m_client, under m_sendLock, so it can read it
 * without the lock.
 */
#include "exchange/test_exchange.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace exchange {

namespace {

// Sets the descriptor to -1, so a second call does nothing and cannot close a number that has
// since been reused.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

TestExchange::TestExchange() = default;

// The thread must be joined before its std::thread member is destroyed, or the program terminates.
TestExchange::~TestExchange() { Stop(); }

// Returns false if the server already runs or the socket cannot be set up. With port 0 the system
// picks a free one, which getsockname reads back for Port().
bool TestExchange::Start(std::uint16_t port) {
  if (m_server.joinable()) return false;
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return false;
  const int yes = 1;
  // Lets a port be bound again while connections of an earlier run linger in TIME_WAIT.
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // pipe2 comes last, so a failure in any of these calls leaves just the listening socket to
  // close. The pipe is non-blocking because Serve drains it until a read fails.
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listen, 4) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    CloseFd(m_listen);
    return false;
  }
  m_port = ntohs(address.sin_port);
  m_stopping = false;
  m_server = std::thread([this] { Serve(); });
  return true;
}

// The descriptors are closed only after the join, as the thread polls them until then. Not to be
// called from a handler, since a thread cannot join itself.
void TestExchange::Stop() {
  if (!m_server.joinable()) return;
  {
    std::lock_guard lock(m_lock);
    m_stopping = true;
  }
  Wake();
  m_server.join();
  CloseFd(m_listen);
  CloseFd(m_wake[0]);
  CloseFd(m_wake[1]);
}

std::uint16_t TestExchange::Port() const { return m_port; }

// m_lastEnd is empty while a client is connected but also before the first one came, so the
// connection count is needed as well.
bool TestExchange::WaitForClient(Milliseconds timeout) {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, timeout,
                            [this] { return m_lastEnd.empty() && m_connections > 0; });
}

bool TestExchange::HasClient() const {
  std::lock_guard lock(m_lock);
  return m_connections > 0 && m_lastEnd.empty();
}

// True at once if the latest client has already gone. Before any client has come, it waits.
bool TestExchange::WaitForClientGone(Milliseconds timeout) {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, timeout, [this] { return !m_lastEnd.empty(); });
}

// Counts every client accepted so far, including those that have left.
int TestExchange::Connections() const {
  std::lock_guard lock(m_lock);
  return m_connections;
}

std::string TestExchange::LastClientEnd() const {
  std::lock_guard lock(m_lock);
  return m_lastEnd;
}

std::vector<Bytes> TestExchange::Received() const {
  std::lock_guard lock(m_lock);
  return m_received;
}

bool TestExchange::WaitForReceived(std::size_t count, Milliseconds timeout) {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

// The length excludes its own two bytes and goes high byte first: a 300-byte payload starts with
// 01 2C. It must fit 16 bits, which Send checks.
Bytes TestExchange::Frame(const Bytes& payload) {
  Bytes frame;
  frame.reserve(payload.size() + 2);
  frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// Call with m_sendLock held. send may take only part of the data, so it is repeated from where it
// stopped; MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end
// the process.
bool TestExchange::WriteAll(const std::uint8_t* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t rc = ::send(m_client, bytes + written, size - written, MSG_NOSIGNAL);
    if (rc > 0) {
      written += static_cast<std::size_t>(rc);
    } else if (rc < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool TestExchange::Send(const Bytes& payload, Delivery delivery) {
  if (payload.size() > 0xFFFF) return false;
  const Bytes frame = Frame(payload);
  // Held for the whole delivery, gaps included, so that no other frame lands between the pieces
  // and the client is not closed midway.
  std::lock_guard lock(m_sendLock);
  if (m_client < 0) return false;
  switch (delivery.kind) {
    case Delivery::Kind::Whole: return WriteAll(frame.data(), frame.size());
    case Delivery::Kind::SplitLength:
      // The first length byte travels alone, so the receiver has to cope with half a length.
      if (!WriteAll(frame.data(), 1)) return false;
      std::this_thread::sleep_for(delivery.gap);
      return WriteAll(frame.data() + 1, frame.size() - 1);
    case Delivery::Kind::Segmented: {
      // The length goes first, then the payload in steps: 10 bytes at segment 4 are sent as 4, 4
      // and 2, with a gap before each.
      if (!WriteAll(frame.data(), 2)) return false;
      const std::size_t step = delivery.segment == 0 ? 1 : delivery.segment;
      for (std::size_t at = 2; at < frame.size(); at += step) {
        std::this_thread::sleep_for(delivery.gap);
        if (!WriteAll(frame.data() + at, std::min(step, frame.size() - at))) return false;
      }
      return true;
    }
  }
  return false;
}

bool TestExchange::SendRaw(const Bytes& bytes) {
  std::lock_guard lock(m_sendLock);
  return m_client >= 0 && WriteAll(bytes.data(), bytes.size());
}

void TestExchange::Reset() { RequestOnServer(Request::Reset); }

void TestExchange::Close() { RequestOnServer(Request::Close); }

// Returns once the server thread has carried out the request or is stopping. On the server thread
// itself, waiting would never end, hence the direct call.
void TestExchange::RequestOnServer(Request request) {
  // A handler runs on the server thread: it does the work itself.
  if (std::this_thread::get_id() == m_server.get_id()) {
    Perform(request);
    return;
  }
  std::unique_lock lock(m_lock);
  if (!m_server.joinable() || m_stopping) return;
  m_request = request;
  // The value the counter reaches when this request is done: with 4 finished, it waits for 5.
  const std::uint64_t ticket = m_requestsDone + 1;
  lock.unlock();
  Wake();
  lock.lock();
  m_changed.wait(lock, [&] { return m_requestsDone >= ticket || m_stopping; });
}

void TestExchange::Perform(Request request) {
  if (m_client < 0) return;
  if (request == Request::Reset) {
    // Linger switched on with a time of zero makes close send a reset instead of an orderly end.
    const linger option{1, 0};
    setsockopt(m_client, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  }
  DropClient(request == Request::Reset ? "reset by exchange" : "closed by exchange");
}

// Stops just the handlers; frames are still recorded and passed to the observer.
void TestExchange::SetSilent(bool silent) {
  std::lock_guard lock(m_lock);
  m_silent = silent;
}

// One handler per letter, the latest replacing the one before. It runs on the server thread, so no
// further frames are read until it returns.
void TestExchange::OnCommand(char letter, CommandHandler handler) {
  std::lock_guard lock(m_lock);
  m_handlers[letter] = std::move(handler);
}

void TestExchange::OnQuery(char subCode, CommandHandler handler) {
  std::lock_guard lock(m_lock);
  m_queryHandlers[subCode] = std::move(handler);
}

void TestExchange::OnStationSetting(char subCode, CommandHandler handler) {
  std::lock_guard lock(m_lock);
  m_settingHandlers[subCode] = std::move(handler);
}

void TestExchange::SetFrameObserver(std::function<void(const Bytes& payload)> observer) {
  std::lock_guard lock(m_lock);
  m_observer = std::move(observer);
}

void TestExchange::SetDevices(std::vector<Device> devices) {
  std::lock_guard lock(m_lock);
  m_devices = std::move(devices);
}

std::vector<Device> TestExchange::Devices() const {
  std::lock_guard lock(m_lock);
  return m_devices;
}

void TestExchange::SetSwitchVersion(std::optional<SwitchVersion> version) {
  std::lock_guard lock(m_lock);
  m_version = std::move(version);
}

std::optional<SwitchVersion> TestExchange::CurrentSwitchVersion() const {
  std::lock_guard lock(m_lock);
  return m_version;
}

void TestExchange::Wake() {
  const char byte = 1;
  // A full pipe already guarantees a wake-up, so a failed write can be ignored.
  [[maybe_unused]] const ssize_t rc = ::write(m_wake[1], &byte, 1);
}

void TestExchange::Serve() {
  for (;;) {
    Request request;
    {
      std::lock_guard lock(m_lock);
      // Checked before the request, so stopping wins over a request still pending.
      if (m_stopping) break;
      request = m_request;
      m_request = Request::None;
    }
    if (request != Request::None) {
      // Runs without m_lock, which DropClient takes itself. The counter rises afterwards, so a
      // released waiter finds the client already gone.
      Perform(request);
      std::lock_guard lock(m_lock);
      ++m_requestsDone;
      m_changed.notify_all();
      continue;
    }
    const int polled = m_client;
    pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}, {polled, POLLIN, 0}};
    // Without a client the third entry is left out of the poll.
    const nfds_t count = m_client >= 0 ? 3 : 2;
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      char drain[64];
      // Emptied completely, or the next poll would return at once.
      while (::read(m_wake[0], drain, sizeof drain) > 0) {
      }
    }
    // Read before accepting, so that a replaced client's last bytes are still recorded.
    if (count == 3 && fds[2].revents != 0) ReadClient();
    if (fds[1].revents & POLLIN) Accept();
  }
  if (m_client >= 0) DropClient("closed by exchange");
  std::lock_guard lock(m_lock);
  // Releases threads in RequestOnServer that wait for a request this loop will no longer serve.
  m_changed.notify_all();
}

void TestExchange::Accept() {
  const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  // Events are small frames that the link must see as they happen: without this, a frame sent
  // while an earlier one is not yet acknowledged waits for the peer's delayed ACK (~40 ms).
  const int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The old client is dropped first, which sets m_lastEnd; clearing it below then marks the new
  // one as connected.
  if (m_client >= 0) DropClient("replaced by a new client");
  {
    std::lock_guard sendLock(m_sendLock);
    m_client = client;
  }
  // Half a frame from the old client must not become the start of the new one's first frame.
  m_pending.clear();
  std::lock_guard lock(m_lock);
  ++m_connections;
  m_lastEnd.clear();
  m_changed.notify_all();
}

// The text must not be empty, because an empty m_lastEnd means connected. Taking m_sendLock waits
// for a running Send, and it is released before m_lock is taken.
void TestExchange::DropClient(const char* how) {
  {
    std::lock_guard sendLock(m_sendLock);
    CloseFd(m_client);
  }
  std::lock_guard lock(m_lock);
  m_lastEnd = how;
  m_changed.notify_all();
}

// Does one recv per poll and keeps an incomplete frame in m_pending for the next call.
void TestExchange::ReadClient() {
  std::uint8_t buffer[4096];
  const ssize_t rc = ::recv(m_client, buffer, sizeof buffer, 0);
  if (rc < 0 && errno == EINTR) return;
  if (rc <= 0) {
    DropClient(rc == 0 ? "closed" : (errno == ECONNRESET ? "reset" : "failed"));
    return;
  }
  m_pending.insert(m_pending.end(), buffer, buffer + rc);
  std::size_t at = 0;
  // m_client is checked each time because a handler run by Dispatch may have closed it; the frames
  // still pending are then discarded.
  while (m_client >= 0 && m_pending.size() - at >= 2) {
    const std::size_t n = m_pending[at] * 256u + m_pending[at + 1];
    // With 00 03 41 42 pending, n is 3 and 5 bytes are needed, so the frame waits for its last
    // byte.
    if (m_pending.size() - at < n + 2) break;
    Bytes payload(m_pending.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  m_pending.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
    at += n + 2;
    Dispatch(payload);
  }
  if (m_client < 0)
    m_pending.clear();
  else
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

// Copies the observer and handler under m_lock but calls them after releasing it, so they can use
// methods that take the lock. The frame is recorded first, so a waiting thread may see it before
// the handler has answered.
void TestExchange::Dispatch(const Bytes& payload) {
  CommandHandler handler;
  std::function<void(const Bytes&)> observer;
  {
    std::lock_guard lock(m_lock);
    m_received.push_back(payload);
    m_changed.notify_all();
    observer = m_observer;
    if (!m_silent && payload.size() >= 2) {
      const auto found = m_handlers.find(static_cast<char>(payload[1]));
      if (found != m_handlers.end()) handler = found->second;
      // Byte 9 holds the sub code, hence the 10-byte minimum. A handler for the sub code displaces
      // the one for the letter, which otherwise stays in effect.
      if ((payload[1] == 'Q' || payload[1] == 'S') && payload.size() >= 10) {
        const auto& bySubCode = payload[1] == 'Q' ? m_queryHandlers : m_settingHandlers;
        const auto sub = bySubCode.find(static_cast<char>(payload[9]));
        if (sub != bySubCode.end()) handler = sub->second;
      }
    }
  }
  if (observer) observer(payload);
  if (handler) handler(*this, payload);
}

}  // namespace exchange
