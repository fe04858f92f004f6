/*
 * Cuts a stream of bytes into frames, however the receives split or join them. Each call makes one
 * receive, hands out every frame that is complete and keeps the unfinished rest at the front of
 * the buffer for the next call. The held bytes and the count still to be skipped carry over
 * between calls, so Clear must come before reading from another connection.
 */
#include "link/frame_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link/trace.h"

namespace {

std::size_t Length(const BYTE* bytes) { return bytes[0] * 256u + bytes[1]; }

}  // namespace

void VRXFrameReader::Clear() {
  m_nHeld = 0;
  m_nSkip = 0;
}

VRXReadResult VRXFrameReader::Receive(TSPSocket& socket, std::vector<std::vector<BYTE>>* frames,
                                      int* refused, std::vector<std::vector<BYTE>>* spares) {
  // Allocated at the first receive and kept afterwards, also by Clear.
  if (m_buffer.empty()) m_buffer.resize(kReceiveSize);
  const int rc =
      socket.Receive(m_buffer.data() + m_nHeld, static_cast<int>(kReceiveSize - m_nHeld));
  if (rc <= 0) {
    TraceEnd(rc, errno);
    return VRXReadResult::Ended;
  }
  m_nHeld += static_cast<std::size_t>(rc);
  std::size_t at = 0;
  for (;;) {
    // A refused payload can span several receives. If 5000 bytes are to be skipped and 3000 are
    // here, these are dropped and 2000 are left for later calls.
    if (m_nSkip > 0) {
      const std::size_t dropped = std::min(m_nSkip, m_nHeld - at);
      at += dropped;
      m_nSkip -= dropped;
      if (m_nSkip > 0) break;
    }
    if (m_nHeld - at < VRX_LENGTH_BYTES) break;
    const std::size_t n = Length(m_buffer.data() + at);
    if (n == 0 || n > VRX_MAX_RECEIVED_PAYLOAD) {
      KSPTrace(0, ">>> [ERROR] message length[%d] is too big or small. ignore it.",
               static_cast<int>(n));
      ++*refused;
      at += VRX_LENGTH_BYTES;
      m_nSkip = n;
      continue;
    }
    // The position stays at the length bytes, so the next call reads the length again with more
    // data behind it.
    if (m_nHeld - at < n + VRX_LENGTH_BYTES) break;
    const BYTE* frame = m_buffer.data() + at;
    if (spares != nullptr && !spares->empty()) {
      // Assigning into a used array can reuse its memory instead of allocating anew.
      frames->push_back(std::move(spares->back()));
      spares->pop_back();
      frames->back().assign(frame, frame + n + VRX_LENGTH_BYTES);
    } else {
      frames->emplace_back(frame, frame + n + VRX_LENGTH_BYTES);
    }
    at += n + VRX_LENGTH_BYTES;
  }
  TraceRemainder(at);
  // What is left is less than one frame: moving it to the front is cheap.
  std::memmove(m_buffer.data(), m_buffer.data() + at, m_nHeld - at);
  m_nHeld -= at;
  // Also returned when no frame was completed; the caller has to look at frames and refused.
  return VRXReadResult::Frame;
}

void VRXFrameReader::TraceEnd(int rc, int error) const {
  // Nothing held and nothing to skip means the connection ended between two frames.
  if (m_nHeld + m_nSkip == 0) {
    if (rc == 0)
      KSPTrace(0, ">>> [ERROR] the current socket is gracefully closed.");
    else
      KSPTrace(0, ">>> [ERROR] Socket Receive Function is returned as a error code[%d : %s].",
               error, FormatSystemErrorText(error).c_str());
    return;
  }
  if (rc == 0)
    KSPTrace(
        0, ">>> [ERROR] recv() returns 0 because its socket connection has been gracefully closed");
  else
    KSPTrace(0, ">>> [ERROR] Socket Receive Function is returned error.[error code %d : %s].",
             error, FormatSystemErrorText(error).c_str());
  KSPTrace(0, ">>> [ERROR] Terminating ReadSocketThread!!!");
}

// A frame whose rest is still on its way.
void VRXFrameReader::TraceRemainder(std::size_t at) const {
  if (!KSPTraceOn(0) || m_nSkip > 0) return;
  const std::size_t left = m_nHeld - at;
  if (left == 1) {
    KSPTrace(0, "[ERROR] just read 1 for the length field. it should read 1 byte again.");
  } else if (left >= VRX_LENGTH_BYTES) {
    // With 6 bytes left and a length of 10, this traces 10 in total, 4 read and 6 remaining.
    const int size = static_cast<int>(Length(m_buffer.data() + at));
    const int read = static_cast<int>(left - VRX_LENGTH_BYTES);
    KSPTrace(0,
             "[ERROR] the message to be read is still remained[total bytes : %d, read : %d, "
             "remained : %d].!!!",
             size, read, size - read);
  }
}
