// The test exchange's call events read back by the link's decoder, field by field, and its call
// model refusing what the calls at hand do not allow.
#include <gtest/gtest.h>

#include <sstream>

#include "exchange/call_model.h"
#include "link/event.h"

namespace {

// Runs the payload through the decoder and picks the expected record type out of the decoded
// variant. The function returns a value, so it can only use EXPECT and not ASSERT. On a wrong type
// it hands back a default Record, and the caller's field checks then fail instead of reading
// through a null pointer.
template <class Record>
Record Decode(const exchange::Bytes& payload) {
  const KSPDecodedEvent decoded = KSPDecodeEvent(payload.data(), static_cast<int>(payload.size()));
  EXPECT_EQ(decoded.m_result, KSPEventDecode::Decoded);
  const Record* record = std::get_if<Record>(&decoded.m_record);
  EXPECT_NE(record, nullptr);
  return record ? *record : Record{};
}

}  // namespace

TEST(ExchangeCallEvents, EveryFieldReadsBackAsSent) {
  exchange::Delivered d;
  d.calling = "700";
  d.alerting = "200";
  d.forwarding = "202";
  d.dnisDigits = "8000";
  d.dnisName = "Sales";
  d.aniDigits = "01632960123";
  d.aniName = "Bob";
  d.callReason = 8;
  d.groupReason = 1;
  d.groupDevice = "555";
  const auto delivered = Decode<KSPVRXDeliveredEvent>(exchange::DeliveredEvent(d));
  EXPECT_EQ(delivered.m_number.m_strText, "700");
  EXPECT_EQ(delivered.m_alerting.m_strText, "200");
  EXPECT_EQ(delivered.m_forwarding.m_strText, "202");
  EXPECT_EQ(delivered.m_strDNISDigits, "8000");
  EXPECT_EQ(delivered.m_strDNISName, "Sales");
  EXPECT_EQ(delivered.m_strANIDigits, "01632960123");
  EXPECT_EQ(delivered.m_strANIName, "Bob");
  EXPECT_EQ(delivered.m_nCallReason, 8);
  EXPECT_EQ(delivered.m_groupDevice.m_strText, "555");

  // The call mixes three parties, a mode and two digit strings. Each argument has its own value,
  // so two swapped fields cannot pass unnoticed.
  const auto transfer = Decode<KSPVRXTransferEvent>(
      exchange::TransferredEvent("200", "201", "202", 1, "5550123", "8000"));
  EXPECT_EQ(transfer.m_number.m_strText, "200");
  EXPECT_EQ(transfer.m_held.m_strText, "201");
  EXPECT_EQ(transfer.m_activeDestination.m_strText, "202");
  EXPECT_EQ(transfer.m_nMode, 1);
  EXPECT_EQ(transfer.m_strANI, "5550123");
  EXPECT_EQ(transfer.m_strDNIS, "8000");

  // The last two parties change places between builder and record: "201" is passed second but
  // reads back as m_third, and "202" is passed third but reads back as m_second.
  const auto pickup = Decode<KSPVRXDivertedEvent>(exchange::DivertedEvent("200", "201", "202", 2));
  EXPECT_EQ(pickup.m_number.m_strText, "200");
  EXPECT_EQ(pickup.m_second.m_strText, "202");
  EXPECT_EQ(pickup.m_third.m_strText, "201");
  EXPECT_EQ(pickup.m_nReason, 2);

  // Unlike the diverted event, this one keeps the argument order: "202" is m_second and "700" is
  // m_third.
  const auto park =
      Decode<KSPVRXDirectedParkedEvent>(exchange::DirectedParkEvent("200", "202", "700"));
  EXPECT_EQ(park.m_second.m_strText, "202");
  EXPECT_EQ(park.m_third.m_strText, "700");

  const auto failed = Decode<KSPVRXFailedEvent>(exchange::FailedEvent("200", 3, "202"));
  EXPECT_EQ(failed.m_nReason, 3);
  EXPECT_EQ(failed.m_other.m_strText, "202");

  // Five builders that share one record type, KSPVRXPartyEvent. The last two take no value, and
  // their m_nValue has to read back as 0.
  const struct {
    exchange::Bytes payload;
    int value;
  } parties[] = {{exchange::ConnectedEvent("201", "200", 1), 1},
                 {exchange::OnHookEvent("201", "200", 5), 5},
                 {exchange::HeldEvent("201", "200", 0), 0},
                 {exchange::RetrievedEvent("201", "200"), 0},
                 {exchange::ParkedCallRetrievalEvent("201", "200"), 0}};
  for (const auto& p : parties) {
    const auto party = Decode<KSPVRXPartyEvent>(p.payload);
    EXPECT_EQ(party.m_number.m_strText, "201") << p.payload[0];
    EXPECT_EQ(party.m_other.m_strText, "200") << p.payload[0];
    EXPECT_EQ(party.m_nValue, p.value) << p.payload[0];
  }
}

// The model's operations return an error text, and the empty string means that the operation was
// carried out.
TEST(ExchangeCallModel, OperationsThatFitNoCallAreRefusedAndTheOthersFollowTheCall) {
  exchange::TestExchange pbx;
  exchange::CallModel calls(pbx);
  EXPECT_EQ(calls.Answer("200"), "no call ringing at 200");
  EXPECT_EQ(calls.Hold("200"), "no connected call at 200");
  EXPECT_EQ(calls.Transfer("200"), "no consultation at 200");
  EXPECT_EQ(calls.Recall("200"), "no transfer of 200 to recall");
  // Run reports two things apart: the returned text says what went wrong, and known says whether
  // the command exists at all. "call" with one argument is known but refused. Because known is
  // true by then, the unknown "dance" has to set it back to false.
  bool known = false;
  std::istringstream arguments("200");
  EXPECT_EQ(calls.Run("call", arguments, &known), "call: wrong arguments");
  EXPECT_TRUE(known);
  std::istringstream none;
  calls.Run("dance", none, &known);
  EXPECT_FALSE(known);

  // The model follows a call through its steps.
  EXPECT_EQ(calls.Call("201", "200"), "");
  EXPECT_EQ(calls.Answer("200"), "");
  EXPECT_EQ(calls.Consult("200", "202"), "");
  // The consultation leaves two calls: 201's, held by 200, and the new one from 200 to 202. The
  // transfer then joins their outer ends into one call from 201 to 202, which still rings because
  // 202 has not answered.
  EXPECT_EQ(calls.Describe(),
            (std::vector<std::string>{"201 200 consult-held 200", "200 202 ringing"}));
  EXPECT_EQ(calls.Transfer("200"), "");
  EXPECT_EQ(calls.Describe(), std::vector<std::string>{"201 202 ringing"});
}
