#pragma once
// The link reader's receive buffer: one receive takes whatever the socket has, and every whole
// frame in the buffer is cut from it, so that a burst of events costs one system call rather
// than two per frame. A frame cut in two by the network waits in the buffer for its rest.
#include <cstddef>
#include <vector>

#include "link/frame.h"
#include "link/socket.h"
#include "win/types.h"

class VRXFrameReader {
 public:
  // Bytes asked for in one receive.
  static constexpr std::size_t kReceiveSize = 64 * 1024;

  // One receive (waiting for at least one byte), then every whole frame now held appended to
  // frames, N + 2 bytes each. A length of 0 or above VRX_MAX_RECEIVED_PAYLOAD is traced, counted
  // in *refused and its N payload bytes are dropped, in this receive or later ones, so that they
  // are never taken for further lengths. Ended when the peer closed the connection or the
  // receive failed; Frame otherwise, also when no frame is whole yet. A frame is cut into one of
  // spares when there is one (its room reused), else into a new array.
  VRXReadResult Receive(TSPSocket& socket, std::vector<std::vector<BYTE>>* frames, int* refused,
                        std::vector<std::vector<BYTE>>* spares = nullptr);
  // Forgets what is held (for a new connection).
  void Clear();

 private:
  void TraceEnd(int rc, int error) const;
  void TraceRemainder(std::size_t at) const;

  std::vector<BYTE> m_buffer;
  std::size_t m_nHeld = 0;
  std::size_t m_nSkip = 0;  // payload bytes of a refused length still to drop
};
