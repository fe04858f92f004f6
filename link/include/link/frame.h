#pragma once
// VRXFrame, the unit on the link in both directions: N (two bytes, high first) and N payload
// bytes. Received frames are kept whole, length bytes included (N + 2 bytes).
#include <string>
#include <vector>

#include "link/socket.h"
#include "win/sync.h"
#include "win/types.h"

inline constexpr int VRX_LENGTH_BYTES = 2;
// The reader accepts 1 <= N <= VRX_MAX_RECEIVED_PAYLOAD.
inline constexpr int VRX_MAX_RECEIVED_PAYLOAD = 399;
// What two length bytes can say.
inline constexpr int VRX_MAX_PAYLOAD = 0xFFFF;

inline constexpr int VRX_DIRECTION_RECEIVED = 0;
inline constexpr int VRX_DIRECTION_SENT = 1;

enum class VRXReadResult {
  Frame,    // block holds one whole frame
  Refused,  // a length of 0 or above the limit; its payload was read past
  Ended,    // the peer closed the connection or the receive failed: stop reading
};

// Reads one frame from the socket. A refused length sets signOfLife (the exchange is alive
// even when it sends nonsense) and its N payload bytes are read and dropped, so that they are
// never taken for further lengths.
VRXReadResult ReadVRXFrame(TSPSocket& socket, win::Event& signOfLife, std::vector<BYTE>* block);

// The hex dump text of one frame (N + 2 bytes), or an empty text when this frame is not dumped
// (keep-alives, alive commands and their answers). Passcode bytes never appear in it.
std::string VRXFrameDumpText(const BYTE* frame, int size, int direction);
// The same into text (emptied first), so that a caller can keep one buffer for every frame.
void VRXFrameDumpText(const BYTE* frame, int size, int direction, std::string* text);
