#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "link/link_state.h"

namespace {

// Readers take the socket while the writer thread drops it and a new start stores another; each
// reader gets either no socket or a whole one. The sanitizer build reports any unordered access.
TEST(LinkSocketSlot, TakesAndReplacesTheSocketFromSeveralThreads) {
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread reader([&] {
    while (!done.load()) {
      if (const std::shared_ptr<TSPSocket> socket = gpTSPSocket.load()) {
        EXPECT_FALSE(socket->IsConnected());
        ++seen;
      }
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    gpTSPSocket.store(std::make_shared<TSPSocket>());
    KSPCloseLinkSocket();
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(gpTSPSocket.load(), nullptr);
  gpTSPSocket.store(std::make_shared<TSPSocket>());
  EXPECT_NE(gpTSPSocket.load(), nullptr);
  EXPECT_NE(gpTSPSocket.exchange(nullptr), nullptr);
  EXPECT_EQ(gpTSPSocket.load(), nullptr);
}

}  // namespace
