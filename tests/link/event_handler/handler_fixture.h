#pragma once
// An event handler running with a recording sink. The queue's kill event ends its read at
// tear-down, after the running flag is cleared.
#include <gtest/gtest.h>

#include "link/event_handler.h"
#include "link/io_queue.h"
#include "recording_sink.h"

namespace event_handler_test {

class RunningHandler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_handler.Start(m_sink), 1); }

  void TearDown() override {
    EXPECT_EQ(m_handler.Stop(), 1);
    gKSPIOQueue.StopThreads();
    EXPECT_TRUE(m_handler.Join(3000));
  }

  void Dispatch(const std::vector<BYTE>& payload) {
    m_handler.DispatchEvent(payload.data(), static_cast<int>(payload.size()));
  }

  RecordingSink m_sink;
  KSPEventHandler m_handler;
};

}  // namespace event_handler_test
