/*
 * Feeds a line handler from the test exchange and turns what its lines report into data a test can
 * compare. SetUp connects the link, starts the event handler, announces the stations, waits in
 * Sync and opens the lines with RecordLineEvent as their callback. Messages go into one global
 * list, from which the readers pick a line's own by the handle HandleOf made of its number.
 * TearDown ends the event handler before it empties the device table.
 */
#include "status_fixture.h"

#include <chrono>
#include <thread>

#include "link/link_state.h"

namespace status_test {

namespace {

using namespace std::chrono_literals;

// The callback is a plain function with no fixture to write to, so the list is global. The lock
// lets a test read it while lines report from another thread.
std::mutex gMessageLock;
std::vector<LineMessage> gMessages;

void RecordLineEvent(HTAPILINE htLine, HTAPICALL, DWORD message, DWORD_PTR param1, DWORD_PTR param2,
                     DWORD_PTR) {
  std::lock_guard guard(gMessageLock);
  gMessages.push_back({htLine, message, param1, param2});
}

// The TAPI handle of a line is its number read as hex, 0x201 for 201.
HTAPILINE HandleOf(const std::string& number) {
  return static_cast<HTAPILINE>(std::stoul(number, nullptr, 16));
}

constexpr const char* kLines[] = {"201", "202", "205", "210"};

}  // namespace

std::vector<BYTE> StatusRead::DevSpecific() const {
  const LINEADDRESSSTATUS& status = Status();
  if (status.dwDevSpecificSize == 0) return {};
  return std::vector<BYTE>(bytes.begin() + status.dwDevSpecificOffset,
                           bytes.begin() + status.dwDevSpecificOffset + status.dwDevSpecificSize);
}

DWORD StatusRead::HeaderDword(int offset) const {
  const std::vector<BYTE> part = DevSpecific();
  // A missing header gives a value that cannot pass for the 0 tests expect of a line with nothing
  // to report.
  return part.size() >= 332 ? KSPGetDword(part.data(), offset) : 0xDEADBEEF;
}

std::vector<BYTE> StatusRead::Block() const {
  const std::vector<BYTE> part = DevSpecific();
  return part.size() > 332 ? std::vector<BYTE>(part.begin() + 332, part.end())
                           : std::vector<BYTE>();
}

ReplyLine::ReplyLine(std::string number, int sequence)
    : KSPTapiLineDevice(KSPLineHandler::Instance(), std::move(number), sequence, 1,
                        KSP_TYPE_DIGITAL_STATION) {}

KSPStepResult ReplyLine::ReservedContinue(KSPReplyCode reply, std::string other) {
  std::lock_guard guard(m_lock);
  m_replies.push_back(reply);
  return KSP_STEP_KEEP_WAITING;
}

void ReplyLine::Pend() {
  SetRequestID(1);
  // The pointer names the base class's virtual method, so the call lands in ReplyLine's override.
  SetContinuation(&KSPTapiLineDevice::ReservedContinue);
}

std::vector<KSPReplyCode> ReplyLine::Replies() const {
  std::lock_guard guard(m_lock);
  return m_replies;
}

void StatusTest::SetUp() {
  Handler().ResetDeviceTable();
  Handler().SetDeviceIDBase(0);
  ClearMessages();
  ASSERT_TRUE(m_link.Connect());
  link_test::LoopbackLink::BringUp(false);
  ASSERT_EQ(m_handler.Start(Handler()), 1);
  Send(exchange::DeviceEvent({"201", exchange::kDigitalStation}));
  Send(exchange::DeviceEvent({"202", exchange::kDigitalStation}));
  Send(exchange::DeviceEvent({"205", exchange::kIsdnStation}));
  Send(exchange::DeviceListEndEvent());
  // A station can be looked up only once the handler has taken its event, so the loop below needs
  // this wait. Station 210 is inserted directly instead.
  Sync();
  m_replyLine = std::make_shared<ReplyLine>("210", 10);
  Handler().InsertLineDevice(m_replyLine);
  for (const char* number : kLines) {
    const KSPTapiLineDevicePtr line = Line(number);
    ASSERT_TRUE(line) << number;
    HDRVLINE hdLine = 0;
    ASSERT_EQ(line->LineOpen(HandleOf(number), &hdLine, RecordLineEvent), 0);
  }
}

void StatusTest::TearDown() {
  m_handler.Stop();
  m_link.Close();
  EXPECT_TRUE(m_handler.Join(3000));
  Handler().ResetDeviceTable();
}

void StatusTest::Sync() {
  // Each call needs a fresh number, 901 then 902, since a mark already in the table would end the
  // wait at once.
  const std::string mark = std::to_string(900 + ++m_nSyncMarks);
  Send(exchange::DeviceEvent({mark, exchange::kAnalogStation}));
  for (int i = 0; i < 500 && !Line(mark); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(Line(mark)) << mark;
}

StatusRead StatusTest::ReadStatus(const std::string& number, DWORD totalSize) {
  StatusRead read;
  // The buffer holds a whole structure even for a smaller totalSize, while the line is told the
  // caller's figure. The zeros make an unwritten device-specific part read as empty.
  read.bytes.assign(std::max<DWORD>(totalSize, sizeof(LINEADDRESSSTATUS)), 0);
  auto* status = reinterpret_cast<LINEADDRESSSTATUS*>(read.bytes.data());
  status->dwTotalSize = totalSize;
  const KSPTapiLineDevicePtr line = Line(number);
  read.result = line ? line->LineGetAddressStatus(0, status) : LINEERR_INVALLINEHANDLE;
  return read;
}

std::vector<LineMessage> StatusTest::Messages(const std::string& number) const {
  std::lock_guard guard(gMessageLock);
  std::vector<LineMessage> messages;
  for (const LineMessage& m : gMessages)
    if (m.htLine == HandleOf(number)) messages.push_back(m);
  return messages;
}

std::vector<DWORD> StatusTest::AddressStates(const std::string& number) const {
  std::vector<DWORD> states;
  // LINE_ADDRESSSTATE carries the state in its second parameter, LINE_LINEDEVSTATE in its first.
  for (const LineMessage& m : Messages(number))
    if (m.message == LINE_ADDRESSSTATE) states.push_back(static_cast<DWORD>(m.param2));
  return states;
}

std::vector<DWORD> StatusTest::LineDevStates(const std::string& number) const {
  std::vector<DWORD> states;
  for (const LineMessage& m : Messages(number))
    if (m.message == LINE_LINEDEVSTATE) states.push_back(static_cast<DWORD>(m.param1));
  return states;
}

void StatusTest::ClearMessages() {
  std::lock_guard guard(gMessageLock);
  gMessages.clear();
}

}  // namespace status_test
