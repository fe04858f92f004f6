/*
 * Puts the process-wide line handler into a known state before each test and reads back what the
 * requests did. SetUp empties the device table, installs a recording completion callback and opens
 * four lines; commands sent after that pile up in the shared output queue. TakeCommands and
 * TakeCompletions return the results and empty their stores, so a check sees only what came since
 * the last one.
 */
#include "control_fixture.h"

#include <mutex>

#include "link/io_queue.h"

namespace control_test {

namespace {

const char* const kNumbers[] = {"200", "201", "202", "700"};
// Runs parallel to kNumbers and m_hdLine: index 3 is trunk 700, with type 4.
constexpr int kTypes[] = {2, 2, 2, 4};

std::mutex g_lock;
std::vector<Completion> g_completions;

void RecordCompletion(DRV_REQUESTID requestID, LONG result) {
  std::lock_guard guard(g_lock);
  g_completions.push_back({requestID, result});
}

void IgnoreLineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

}  // namespace

Bytes Cmd(const KSPVRXCommand& command) {
  return Bytes(command.Payload(), command.Payload() + command.Length());
}

void ControlTest::SetUp() {
  Handler().ResetDeviceTable();
  Handler().SetDeviceIDBase(0);
  Handler().SetCompletionProc(RecordCompletion);
  SetSwitchVersion(13, 5, 20);
  for (int i = 0; i < 4; ++i) {
    Handler().AddLineDevice(kNumbers[i], kTypes[i], 1);
    ASSERT_EQ(Line(kNumbers[i])->LineOpen(0x10 + i, &m_hdLine[i], IgnoreLineEvent), 0);
  }
  // Whatever resetting and opening the lines left in the two stores is discarded, so a test starts
  // from empty ones.
  gKSPIOQueue.Flush();
  TakeCompletions();
}

void ControlTest::TearDown() {
  Handler().ResetDeviceTable();
  gKSPIOQueue.Flush();
}

HDRVLINE ControlTest::LineHandle(const std::string& number) const {
  for (int i = 0; i < 4; ++i) {
    if (number == kNumbers[i]) return m_hdLine[i];
  }
  return 0;
}

KSPTapiCallPtr ControlTest::AddCall(const std::string& number, DWORD state,
                                    const std::string& party, DWORD mode,
                                    const std::string& trunk) {
  auto call = std::make_shared<KSPTapiCall>();
  call->SetCallState(state);
  call->SetCallMode(mode);
  call->Update([&](KSPCallFields& c) {
    c.m_strOtherParty = party;
    c.m_strTrunk = trunk;
  });
  Line(number)->AddCall(call);
  return call;
}

std::vector<Bytes> ControlTest::TakeCommands() {
  std::vector<Bytes> commands = gKSPIOQueue.SnapshotOutput();
  gKSPIOQueue.Flush();
  return commands;
}

std::vector<Completion> ControlTest::TakeCompletions() {
  std::lock_guard guard(g_lock);
  return std::exchange(g_completions, {});
}

void ControlTest::SetSwitchVersion(int systemID, int major, int minor) {
  KSPSwitchInfo info;
  info.m_nSystemID = systemID;
  info.m_nMajorVersion = major;
  info.m_nMinorVersion = minor;
  Handler().SetSwitchInfo(info);
}

}  // namespace control_test
