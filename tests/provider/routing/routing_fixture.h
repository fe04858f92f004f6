#pragma once
// Two open recording lines, 201 (device ID 0) and 202 (device ID 1), each with one call, in the
// line handler, whose completions are recorded.
#include <gtest/gtest.h>

#include <memory>

#include "provider/line_handler.h"
#include "recording_line.h"

namespace routing_test {

class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Handler().ResetDeviceTable();
    Handler().SetDeviceIDBase(0);
    Handler().SetCompletionProc(RecordCompletion);
    ClearCompletions();
    m_a = AddRecordingLine("201", 0);
    m_b = AddRecordingLine("202", 1);
    ASSERT_EQ(m_a->LineOpen(0x11, &m_hdLineA, IgnoreLineEvent), 0);
    ASSERT_EQ(m_b->LineOpen(0x12, &m_hdLineB, IgnoreLineEvent), 0);
    m_a->AddCall(std::make_shared<KSPTapiCall>());
    m_callB = std::make_shared<KSPTapiCall>();
    m_b->AddCall(m_callB);
  }

  void TearDown() override { Handler().ResetDeviceTable(); }

  static KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }
  HDRVCALL CallB() const { return m_callB->GetHandle(); }

  RecordingLinePtr m_a;
  RecordingLinePtr m_b;
  HDRVLINE m_hdLineA = 0;
  HDRVLINE m_hdLineB = 0;
  KSPTapiCallPtr m_callB;
};

}  // namespace routing_test
