/*
 * Holds the events, flags and socket slot that the link's threads share; closing empties the slot
 * before closing the socket.
 */
#include "link/link_state.h"

win::Event gEventLinkAvailable{true, false};
win::Event gEventLinkFail{false, false};
std::atomic<int> gbLinkUp{0};
std::atomic<int> gbDownloadDone{0};
KSPSocketSlot gpTSPSocket;

void KSPCloseLinkSocket() {
  if (std::shared_ptr<TSPSocket> socket = gpTSPSocket.exchange(nullptr)) socket->Close();
}
