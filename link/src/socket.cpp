/*
 * Wraps one TCP or UDP socket that several threads may use at once. Send, TrySend and Receive
 * enter through Enter and go out through Leave, which count the threads inside under m_lock while
 * the system call itself runs unlocked. Close marks the socket closed and wakes those threads; the
 * last one out releases the descriptor. That way its number cannot be reused for another file
 * while a call still works on it.
 */
#include "link/socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/trace.h"

// Line breaks become spaces so that the text fits into a single trace line.
std::string FormatSystemErrorText(int code) {
  char buffer[1024];
  // The GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string result(text);
  for (char& c : result)
    if (c == '\r' || c == '\n') c = ' ';
  return result;
}

namespace {

// NI_NUMERICHOST asks for the address in digits, so no name lookup delays the trace.
std::string NumericHost(const sockaddr* address, socklen_t length, const char* fallback) {
  char host[1025];
  if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return fallback;
  return host;
}

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// Serves the trace alone: a failure in here leaves the connection as it is.
void TraceEnds(int socket, int socketType, int family) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
    const std::string text = NumericHost(reinterpret_cast<sockaddr*>(&peer), length, "<Unknown>");
    KSPTrace(2, ">>> TSP Connection created with Server [%s - %d], Protocol[%s], IP Type[%s].",
             text.c_str(), PortOf(peer), socketType == SOCK_STREAM ? "TCP" : "UDP",
             family == AF_INET6 ? "IPv6" : "IPv4");
  } else {
    const int error = errno;
    KSPTrace(2, ">>> ERROR REPORT : getpeername() failed with error %d : %s", error,
             FormatSystemErrorText(error).c_str());
  }
  sockaddr_storage local{};
  // getpeername has overwritten length with the size of the peer's address, so it is set back to
  // the full buffer.
  length = sizeof local;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    const std::string text = NumericHost(reinterpret_cast<sockaddr*>(&local), length, "<Unknown>");
    KSPTrace(2, ">>> TSP is using the local address [%s - %d].", text.c_str(), PortOf(local));
  } else {
    const int error = errno;
    KSPTrace(2, ">>> ERROR REPORT : getsockname() failed withe error code %d - %s.", error,
             FormatSystemErrorText(error).c_str());
  }
}

}  // namespace

// The use count is not consulted, so threads inside a call must keep the object alive, for example
// through their shared_ptr.
TSPSocket::~TSPSocket() {
  std::lock_guard lock(m_lock);
  ReleaseDescriptor();
}

bool TSPSocket::IsConnected() const {
  std::lock_guard lock(m_lock);
  return m_socket >= 0 && !m_bClosed;
}

// After true, one Leave with the same argument must follow, otherwise the count stays up and Close
// cannot get the descriptor released.
bool TSPSocket::Enter(bool sending) {
  std::lock_guard lock(m_lock);
  if (m_socket < 0 || m_bClosed) return false;
  ++m_nInUse;
  if (sending) ++m_nSending;
  return true;
}

// With two threads inside when Close comes, the first to leave brings the count from 2 to 1 and
// the second from 1 to 0, which releases the descriptor.
void TSPSocket::Leave(bool sending) {
  std::lock_guard lock(m_lock);
  --m_nInUse;
  if (sending) --m_nSending;
  if (m_bClosed && m_nInUse == 0) ReleaseDescriptor();
}

// The caller holds m_lock. The -1 makes a repeated call harmless.
void TSPSocket::ReleaseDescriptor() {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = -1;
}

int TSPSocket::Initialize() { return 1; }

// Answers 1 or -1. The lock is held throughout, name lookup included, so the other methods wait
// until the attempt is over.
int TSPSocket::Connect(const std::string& host, unsigned port, int socketType) {
  std::lock_guard lock(m_lock);
  ReleaseDescriptor();
  m_bClosed = false;
  const std::string hostText = host.empty() ? "localhost" : host;
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socketType;
  addrinfo* list = nullptr;
  if (const int rc = getaddrinfo(hostText.c_str(), service.c_str(), &hints, &list); rc != 0) {
    KSPTrace(2, ">>> ERROR REPORT : getaddrinfo(%s - %s) failed. [ErrorCode %d - %s]",
             hostText.c_str(), service.c_str(), rc, gai_strerror(rc));
    return -1;
  }
  int result = -1;
  for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    const int candidate =
        ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (candidate < 0) continue;
    int rc;
    do {
      rc = ::connect(candidate, entry->ai_addr, entry->ai_addrlen);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      // Saved at once, because the calls that build the trace may change errno.
      const int error = errno;
      const std::string address = NumericHost(entry->ai_addr, entry->ai_addrlen, "Unknown");
      KSPTrace(2,
               entry->ai_family == AF_INET6 ? ">>> ERROR REPORT : TSP's IPv6 connection to %s[Name "
                                              ": %s] failed.[ErrorCode %d - %s]"
                                            : ">>> ERROR REPORT : TSP's IPv4 connection to %s[Name "
                                              ": %s] failed.[ErrorCode %d - %s]",
               hostText.c_str(), address.c_str(), error, FormatSystemErrorText(error).c_str());
      ::close(candidate);
      break;
    }
    m_socket = candidate;
    // Commands are small and each waits for its answer: send them at once.
    if (socketType == SOCK_STREAM) {
      const int on = 1;
      setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    TraceEnds(m_socket, socketType, entry->ai_family);
    result = 1;
    break;
  }
  freeaddrinfo(list);
  return result;
}

// Blocks until the whole block is out and answers length, or -1 with errno set. After a partial
// send it goes on from there: with 4 of 9 bytes gone, the next call offers 5 bytes from offset 4.
int TSPSocket::Send(const BYTE* bytes, int length) {
  if (!Enter(true)) {
    KSPTrace(2, ">>> ERROR REPORT : send() failed with error %d : %s", ENOTCONN,
             FormatSystemErrorText(ENOTCONN).c_str());
    errno = ENOTCONN;
    return -1;
  }
  int sent = 0;
  int error = 0;
  while (sent < length) {
    const ssize_t rc =
        ::send(m_socket, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (rc > 0) {
      sent += static_cast<int>(rc);
      continue;
    }
    // A result of 0 sets no errno, so EPIPE stands in for it.
    error = rc < 0 ? errno : EPIPE;
    if (rc < 0 && (error == EINTR || error == EAGAIN || error == EWOULDBLOCK)) continue;
    break;
  }
  Leave(true);
  if (sent == length) return length;
  KSPTrace(2, ">>> ERROR REPORT : send() failed with error %d : %s", error,
           FormatSystemErrorText(error).c_str());
  // Set again for the caller, since tracing may have changed it.
  errno = error;
  return -1;
}

// Does not wait for buffer space. It answers the bytes taken, which may be fewer than length, and
// 0 when the buffer is full at once. A failure after 4 of 9 bytes still answers 4; -1 means that
// nothing was sent.
int TSPSocket::TrySend(const BYTE* bytes, int length) {
  if (!Enter(true)) return -1;
  int sent = 0;
  bool failed = false;
  while (sent < length) {
    const ssize_t rc = ::send(m_socket, bytes + sent, static_cast<std::size_t>(length - sent),
                              MSG_NOSIGNAL | MSG_DONTWAIT);
    if (rc > 0) {
      sent += static_cast<int>(rc);
      continue;
    }
    if (rc < 0 && errno == EINTR) continue;
    failed = !(rc < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    break;
  }
  Leave(true);
  return failed && sent == 0 ? -1 : sent;
}

// 0 means either that the peer ended the stream or that this socket is not open. Errors answer -1
// with errno.
int TSPSocket::Receive(BYTE* buffer, int size) {
  if (!Enter(false)) return 0;
  ssize_t rc;
  do {
    rc = ::recv(m_socket, buffer, static_cast<std::size_t>(size), 0);
  } while (rc < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
  const int error = errno;
  Leave(false);
  // Leave may close the descriptor and so change errno; the caller gets the value from recv.
  errno = error;
  return rc < 0 ? -1 : static_cast<int>(rc);
}

void TSPSocket::Close() {
  std::lock_guard lock(m_lock);
  if (m_socket < 0 || m_bClosed) return;
  // Set under the lock before anything is woken, so Enter turns newcomers away and the count can
  // only fall.
  m_bClosed = true;
  // Linger 0: releasing the descriptor resets the connection instead of closing it in order.
  const linger option{1, 0};
  setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  // With nobody inside there is no Leave to come that would release the descriptor, so it is done
  // here.
  if (m_nInUse == 0) {
    ReleaseDescriptor();
    return;
  }
  // Wake the threads inside: a receive is woken without sending anything; a send blocked on a
  // full buffer only by shutting the sending side too, which the peer sees before the reset.
  ::shutdown(m_socket, m_nSending > 0 ? SHUT_RDWR : SHUT_RD);
}
