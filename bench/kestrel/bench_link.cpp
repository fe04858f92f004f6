/*
 * Brings the link up and down through its globals: the socket is in place before the queue's
 * threads start, and those threads are told to stop before it is closed.
 */
#include "bench_link.h"

#include "link/io_queue.h"
#include "link/link_state.h"
#include "provider/line_handler.h"

namespace bench {

bool RaiseLink(std::shared_ptr<TSPSocket> socket, KSPEventHandler& handler) {
  gpTSPSocket.store(std::move(socket));
  gKSPIOQueue.StartThreads();
  gbLinkUp.store(1);
  gbDownloadDone.store(1);
  gEventLinkAvailable.Set();
  gKSPIOQueue.StartSanityThread();
  return handler.Start(KSPLineHandler::Instance()) == 1;
}

void LowerLink(KSPEventHandler& handler) {
  handler.Stop();
  gKSPIOQueue.StopThreads();
  KSPCloseLinkSocket();
  handler.Join(3000);
  gbLinkUp.store(0);
  gbDownloadDone.store(0);
  gEventLinkAvailable.Reset();
}

}  // namespace bench
