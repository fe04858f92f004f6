#pragma once
// The line handler fed by the test exchange over a loopback link, with stations 201 (digital),
// 202 (digital) and 205 (ISDN) downloaded and open. Every TAPI message the lines send is
// recorded, and ReadStatus reads a line's address status as TAPI would.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "exchange/station_data.h"
#include "link/event_handler.h"
#include "provider/line_handler.h"
#include "testing/loopback_link.h"

namespace status_test {

struct LineMessage {
  HTAPILINE htLine;
  DWORD message;
  DWORD_PTR param1;
  DWORD_PTR param2;
};

// A read's result and the structure it filled.
struct StatusRead {
  LONG result = 0;
  std::vector<BYTE> bytes;
  const LINEADDRESSSTATUS& Status() const {
    return *reinterpret_cast<const LINEADDRESSSTATUS*>(bytes.data());
  }
  // The device-specific part (empty when none was written).
  std::vector<BYTE> DevSpecific() const;
  DWORD HeaderDword(int offset) const;
  // The data block behind the 332-byte header.
  std::vector<BYTE> Block() const;
};

// A station line whose pending request records the reply codes that reach it and keeps
// waiting, so that every event's code shows.
class ReplyLine : public KSPTapiLineDevice {
 public:
  ReplyLine(std::string number, int sequence);
  KSPStepResult ReservedContinue(KSPReplyCode reply, std::string other) override;
  // Arms the recording continuation for a request.
  void Pend();
  std::vector<KSPReplyCode> Replies() const;

 private:
  mutable std::mutex m_lock;
  std::vector<KSPReplyCode> m_replies;
};

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }
  KSPTapiLineDevicePtr Line(const std::string& number) const {
    return Handler().FindLineDeviceByNumber(number);
  }
  void Send(const exchange::Bytes& payload) { ASSERT_TRUE(m_exchange.Send(payload)); }
  // Waits until the handler has taken every frame sent so far.
  void Sync();
  StatusRead ReadStatus(const std::string& number, DWORD totalSize = 64 * 1024);

  // The messages recorded for a line, oldest first, and the address states among them.
  std::vector<LineMessage> Messages(const std::string& number) const;
  std::vector<DWORD> AddressStates(const std::string& number) const;
  std::vector<DWORD> LineDevStates(const std::string& number) const;
  void ClearMessages();

  // Station 210, a ReplyLine, open like the others.
  std::shared_ptr<ReplyLine> m_replyLine;
  link_test::LoopbackLink m_link;
  exchange::TestExchange& m_exchange = m_link.Exchange();
  exchange::StationExchange m_stations{m_exchange};
  KSPEventHandler m_handler;
  int m_nSyncMarks = 0;
};

}  // namespace status_test
