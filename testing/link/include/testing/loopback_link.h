#pragma once
// The link as the supervisor brings it up, against the test exchange: the exchange listens on a
// free loopback port, the link socket is connected to it and the queue's writer and reader run.
// Close takes it all down again and lowers the process-wide link flags, so the next test starts
// from a clean link.
#include <gtest/gtest.h>

#include "exchange/test_exchange.h"

namespace link_test {

class LoopbackLink {
 public:
  LoopbackLink() = default;
  LoopbackLink(const LoopbackLink&) = delete;
  LoopbackLink& operator=(const LoopbackLink&) = delete;

  // Set up before Connect: devices, answers, observers.
  exchange::TestExchange& Exchange() { return m_exchange; }

  // Starts the exchange, connects the link socket to it, waits until the exchange has the
  // client, then starts the queue's threads.
  ::testing::AssertionResult Connect();
  // What the supervisor raises once the link is in service: the link-up flag and the link's
  // event, and with downloadDone also the end of the device download.
  static void BringUp(bool downloadDone);
  // Stops the queue's threads, closes the link socket, lowers the link flags and the link's
  // event, and stops the exchange. Answers StopThreads' result (1 when every thread ended).
  int Close();

 private:
  exchange::TestExchange m_exchange;
};

}  // namespace link_test
