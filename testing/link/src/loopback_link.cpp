/*
 * Joins the process-wide link objects (gpTSPSocket, gKSPIOQueue, the link flags and events) to a
 * test exchange on 127.0.0.1. Connect publishes the connected socket before it starts the queue's
 * threads, and BringUp is a separate step, so a test decides when the link counts as up. Close
 * takes both down again.
 */
#include "testing/loopback_link.h"

#include <sys/socket.h>

#include <chrono>
#include <memory>

#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/socket.h"

namespace link_test {

::testing::AssertionResult LoopbackLink::Connect() {
  // The failure event is the process's: an earlier link's loss must not count for this one.
  gEventLinkFail.Reset();
  if (!m_exchange.Start()) return ::testing::AssertionFailure() << "the exchange did not start";
  auto socket = std::make_shared<TSPSocket>();
  if (socket->Connect("127.0.0.1", m_exchange.Port(), SOCK_STREAM) != 1) {
    return ::testing::AssertionFailure() << "no connection to port " << m_exchange.Port();
  }
  gpTSPSocket.store(socket);
  if (!m_exchange.WaitForClient(std::chrono::seconds(3))) {
    return ::testing::AssertionFailure() << "the exchange never saw the link connect";
  }
  gKSPIOQueue.StartThreads();
  return ::testing::AssertionSuccess();
}

void LoopbackLink::BringUp(bool downloadDone) {
  gbLinkUp.store(1);
  // False leaves the flag as it was; Close is what zeroes it.
  if (downloadDone) gbDownloadDone.store(1);
  gEventLinkAvailable.Set();
}

int LoopbackLink::Close() {
  // The result is kept until the end because the rest of the teardown must run whatever it is.
  const int stopped = gKSPIOQueue.StopThreads();
  KSPCloseLinkSocket();
  gbLinkUp.store(0);
  gbDownloadDone.store(0);
  gEventLinkAvailable.Reset();
  m_exchange.Stop();
  return stopped;
}

}  // namespace link_test
