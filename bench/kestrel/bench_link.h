#pragma once
// The link as the supervisor leaves it once in service, over a socket the benchmark connected:
// the queue's threads, the link flags, the silence watchdog and the event handler with the line
// handler as its sink.
#include <memory>

#include "link/event_handler.h"
#include "link/socket.h"

namespace bench {

bool RaiseLink(std::shared_ptr<TSPSocket> socket, KSPEventHandler& handler);
void LowerLink(KSPEventHandler& handler);

}  // namespace bench
