#pragma once
// The one TCP connection of KESTREL to the exchange's CTI port.
#include <sys/socket.h>  // SOCK_STREAM for Connect

#include <mutex>
#include <string>

#include "win/types.h"

// The operating system's message text for an error code (errno or a resolver code's text is
// given by the caller), without line breaks.
std::string FormatSystemErrorText(int code);

class TSPSocket {
 public:
  TSPSocket() = default;
  virtual ~TSPSocket();
  TSPSocket(const TSPSocket&) = delete;
  TSPSocket& operator=(const TSPSocket&) = delete;

  // Nothing to start on this platform: always 1.
  int Initialize();
  // 1 when connected to host (empty: "localhost") and port, -1 otherwise. Only the first address
  // of a usable family (IPv4, IPv6) for which a socket can be made is tried.
  int Connect(const std::string& host, unsigned port, int socketType);
  // Sends all length bytes: length when every byte is written, -1 when the connection failed
  // first (a partly written buffer is a failure, never a short success).
  int Send(const BYTE* bytes, int length);
  // Sends what the socket takes without waiting: the bytes written (0 when it takes none now),
  // -1 when the connection failed.
  int TrySend(const BYTE* bytes, int length);
  // One receive of at most size bytes: the count (at least 1), 0 when the peer closed the
  // connection or the socket was closed here, -1 on any other failure.
  int Receive(BYTE* buffer, int size);
  // Resets the connection (unsent data dropped, the peer sees a reset) and wakes a thread that is
  // blocked in Receive or Send. Safe to call from any thread, more than once. The descriptor is
  // released once no other thread is inside Send or Receive, so it is never reused under them.
  void Close();

  bool IsConnected() const;
  static std::string FormatErrorText(int code) { return FormatSystemErrorText(code); }

 private:
  // Marks one thread inside Send or Receive; false once the socket is closed.
  bool Enter(bool sending);
  void Leave(bool sending);
  void ReleaseDescriptor();  // m_lock held

  mutable std::mutex m_lock;
  int m_socket = -1;
  bool m_bClosed = false;
  int m_nInUse = 0;
  int m_nSending = 0;
};
