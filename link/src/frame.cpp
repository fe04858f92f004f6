/*
 * Reads one length-prefixed frame from a socket and turns frames into text for the trace. A frame
 * is two length bytes, high byte first, followed by that many payload bytes. ReadVRXFrame takes
 * the length, checks it and then takes the payload, so after a frame or a refusal the stream
 * stands at the next length. The dump functions work on a complete frame, length bytes included,
 * and leave their text empty for frames that are not to be shown.
 */
#include "link/frame.h"

#include <cerrno>
#include <charconv>

#include "link/trace.h"

namespace {

// High byte first: 0x01 0x2C gives 1 * 256 + 44 = 300. Two bytes limit the result to 0..65535.
int Length(const BYTE* frame) { return frame[0] * 256 + frame[1]; }

// Receives exactly size bytes into buffer; false when the connection ended first. Each short
// receive is traced, as are the ends.
bool ReceivePayload(TSPSocket& socket, BYTE* buffer, int size) {
  int received = 0;
  while (received < size) {
    // Asks only for the bytes still missing, so that nothing of the next frame is consumed.
    const int rc = socket.Receive(buffer + received, size - received);
    if (rc <= 0) {
      // Saved before any trace call, which could change errno.
      const int error = errno;
      if (rc == 0)
        KSPTrace(0,
                 ">>> [ERROR] recv() returns 0 because its socket connection has been gracefully "
                 "closed");
      else
        KSPTrace(0, ">>> [ERROR] Socket Receive Function is returned error.[error code %d : %s].",
                 error, FormatSystemErrorText(error).c_str());
      KSPTrace(0, ">>> [ERROR] Terminating ReadSocketThread!!!");
      KSPTrace(0, "[ERROR] Terminating ReadSocketThread !!!");
      return false;
    }
    received += rc;
    if (received < size)
      KSPTrace(0,
               "[ERROR] the message to be read is still remained[total bytes : %d, read : %d, "
               "remained : %d].!!!",
               size, received, size - received);
  }
  return true;
}

// Fills both length bytes or returns false. A first receive may bring just one of them; the second
// is then asked for once more.
bool ReceiveLength(TSPSocket& socket, BYTE* length) {
  const int rc = socket.Receive(length, VRX_LENGTH_BYTES);
  if (rc == 0) {
    KSPTrace(0, ">>> [ERROR] the current socket is gracefully closed.");
    return false;
  }
  if (rc < 0) {
    const int error = errno;
    KSPTrace(0, ">>> [ERROR] Socket Receive Function is returned as a error code[%d : %s].", error,
             FormatSystemErrorText(error).c_str());
    return false;
  }
  // Two bytes were asked for, so any other positive result is 1 and the low byte is still to come.
  if (rc == VRX_LENGTH_BYTES) return true;
  KSPTrace(0, "[ERROR] just read 1 for the length field. it should read 1 byte again.");
  const int low = socket.Receive(length + 1, 1);
  if (low == 1) return true;
  const int error = errno;
  if (low == 0)
    KSPTrace(0,
             "[ERROR] recv() returns 0 because its socket connection has been gracefully closed");
  else
    KSPTrace(0, "[ERROR] Socket Receive Function is returned as a error code[%d : %s].", error,
             FormatSystemErrorText(error).c_str());
  KSPTrace(0, "[ERROR] Terminating ReadSocketThread");
  return false;
}

// Payload bytes [first, last) that hold the station passcode, or an empty range.
std::pair<int, int> PasscodeBytes(const BYTE* payload, int length) {
  // The ranges are not cut to the payload; the dump loop stops at its end anyway. The second case
  // reads byte 10 and so needs more than 10 bytes.
  if (length >= 2 && payload[1] == 'K') return {10, 14};
  if (length > 10 && payload[1] == 'i' && payload[10] == 3) return {20, 24};
  return {0, 0};
}

}  // namespace

// On Frame the block holds the length bytes and the payload. On Refused it is left as it was, and
// on Ended it may be partly filled, so its content counts only after Frame.
VRXReadResult ReadVRXFrame(TSPSocket& socket, win::Event& signOfLife, std::vector<BYTE>* block) {
  BYTE length[VRX_LENGTH_BYTES];
  if (!ReceiveLength(socket, length)) return VRXReadResult::Ended;
  const int n = Length(length);
  if (n == 0 || n > VRX_MAX_RECEIVED_PAYLOAD) {
    KSPTrace(0, ">>> [ERROR] message length[%d] is too big or small. ignore it.", n);
    signOfLife.Set();
    // A refused payload is still read and thrown away; otherwise its bytes would be taken for the
    // next length. With n = 0 there is nothing to drop.
    std::vector<BYTE> skipped(static_cast<std::size_t>(n));
    if (n > 0 && !ReceivePayload(socket, skipped.data(), n)) return VRXReadResult::Ended;
    return VRXReadResult::Refused;
  }
  block->assign(length, length + VRX_LENGTH_BYTES);
  block->resize(static_cast<std::size_t>(n + VRX_LENGTH_BYTES));
  if (!ReceivePayload(socket, block->data() + VRX_LENGTH_BYTES, n)) return VRXReadResult::Ended;
  return VRXReadResult::Frame;
}

// Writes into the caller's string, so that repeated dumps can reuse its room. The size shown
// counts the length bytes too.
void VRXFrameDumpText(const BYTE* frame, int size, int direction, std::string* text) {
  text->clear();
  if (size <= VRX_LENGTH_BYTES) return;
  const BYTE* payload = frame + VRX_LENGTH_BYTES;
  const int n = size - VRX_LENGTH_BYTES;
  // Sent payloads start 0x02 and the command letter; received ones with the event letter.
  const int letterAt = direction == VRX_DIRECTION_SENT ? 1 : 0;
  const int markAt = direction == VRX_DIRECTION_SENT ? 9 : 8;
  if (n <= letterAt) return;
  const BYTE letter = payload[letterAt];
  if (letter == 'u' || letter == 'a' || (n > markAt && payload[markAt] == 'm')) return;
  // Built by hand rather than by a format: every frame at the trace level is dumped.
  text->append(direction == VRX_DIRECTION_SENT ? "[KESTREL] ==>> [" : "[KESTREL] <<== [");
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
  text->append(digits, end);
  text->append("] '");
  // A zero letter ended the text there, as the head was a C string.
  if (letter != 0) {
    text->push_back(static_cast<char>(letter));
    text->append("' ");
  }
  const auto [hiddenFrom, hiddenTo] =
      direction == VRX_DIRECTION_SENT ? PasscodeBytes(payload, n) : std::pair<int, int>{0, 0};
  // Every byte shown as two digits and a blank, written in place in one pass.
  constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t start = text->size();
  // Makes room for the most the loop can write, three characters per payload byte, and cuts it
  // back afterwards. A received payload of 4 bytes gets 12 characters, of which 9 are used, as its
  // letter is already shown.
  text->resize(start + 3 * static_cast<std::size_t>(n));
  char* out = text->data() + start;
  for (int i = letterAt + 1; i < n; ++i) {
    // Hidden bytes leave no gap or mark: the bytes after them close up, while the size at the head
    // still counts them.
    if (i >= hiddenFrom && i < hiddenTo) continue;
    const BYTE value = payload[i];
    // High half first: 0x4B becomes "4B".
    out[0] = kDigits[value >> 4];
    out[1] = kDigits[value & 0xF];
    out[2] = ' ';
    out += 3;
  }
  text->resize(static_cast<std::size_t>(out - text->data()));
}

std::string VRXFrameDumpText(const BYTE* frame, int size, int direction) {
  std::string text;
  VRXFrameDumpText(frame, size, direction, &text);
  return text;
}
