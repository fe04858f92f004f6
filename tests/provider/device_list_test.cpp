// The device list's maps: each key finds the first listed device that has it now, through every
// change a device makes to its device ID, its line handle and its calls, and a reset forgets all.
#include "provider/device_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "link/event_thread.h"
#include "provider/line_device_factory.h"
#include "provider/line_handler.h"
#include "testing/recorder.h"

namespace {

constexpr int kDigitalStation = 2;

KSPTapiLineDevicePtr Make(const std::string& number, int sequence) {
  return KSPCreateLineDevice(KSPLineHandler::Instance(), kDigitalStation, number, sequence, 1);
}

HDRVLINE Open(KSPTapiLineDevice& line) {
  HDRVLINE hdLine = 0;
  EXPECT_EQ(line.LineOpen(0x55, &hdLine, provider_test::RecordLineEvent), 0);
  return hdLine;
}

KSPTapiCallPtr AddCall(KSPTapiLineDevice& line) {
  auto call = std::make_shared<KSPTapiCall>();
  line.AddCall(call);
  return call;
}

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override { provider_test::Clear(); }
  void TearDown() override { m_list.RemoveAll(); }

  KSPDeviceList m_list;
};

TEST_F(DeviceListTest, DeviceIDsFollowEveryRenumbering) {
  const KSPTapiLineDevicePtr first = Make("201", 0), second = Make("202", 1);
  m_list.Add(first);
  m_list.Add(second);
  EXPECT_EQ(m_list.FindByDeviceID(1), second);
  // Renumbered one after the other, as the provider's start adds its base: for a moment both
  // hold ID 1, and the first in the list is the one found.
  first->SetDeviceID(1);
  EXPECT_EQ(m_list.FindByDeviceID(1), first);
  second->SetDeviceID(2);
  EXPECT_EQ(m_list.FindByDeviceID(0), nullptr);
  EXPECT_EQ(m_list.FindByDeviceID(1), first);
  EXPECT_EQ(m_list.FindByDeviceID(2), second);
}

TEST_F(DeviceListTest, LineHandlesAreFoundWhileTheLineIsOpen) {
  const KSPTapiLineDevicePtr line = Make("201", 0);
  // Opened before it was listed: the list learns the handle when it takes the device.
  const HDRVLINE before = Open(*line);
  m_list.Add(line);
  EXPECT_EQ(m_list.FindByLineHandle(before), line);
  line->LineClose();
  EXPECT_EQ(m_list.FindByLineHandle(before), nullptr);
  EXPECT_EQ(m_list.FindByLineHandle(KSP_LINE_HANDLE_CLOSED), nullptr);
  const HDRVLINE again = Open(*line);
  EXPECT_NE(again, before);
  EXPECT_EQ(m_list.FindByLineHandle(again), line);
}

TEST_F(DeviceListTest, CallsAreFoundUntilRemovedOneByOneOrAll) {
  const KSPTapiLineDevicePtr a = Make("201", 0), b = Make("202", 1);
  m_list.Add(a);
  m_list.Add(b);
  Open(*a);
  const KSPTapiCallPtr onA = AddCall(*a), onB = AddCall(*b), second = AddCall(*b);
  EXPECT_EQ(m_list.FindByCall(onA->GetHandle()), a);
  EXPECT_EQ(m_list.FindByCall(onB->GetHandle()), b);
  b->RemoveCall(onB);
  EXPECT_EQ(m_list.FindByCall(onB->GetHandle()), nullptr);
  EXPECT_EQ(m_list.FindByCall(second->GetHandle()), b);
  a->LineClose();  // closing a line drops its calls
  EXPECT_EQ(m_list.FindByCall(onA->GetHandle()), nullptr);
  b->RemoveAllCalls();
  EXPECT_EQ(m_list.FindByCall(second->GetHandle()), nullptr);
}

TEST_F(DeviceListTest, NumbersFindTheFirstListedAndAResetForgetsEveryKey) {
  const KSPTapiLineDevicePtr first = Make("*12", 0), twin = Make("*12", 1);
  m_list.Add(first);
  m_list.Add(twin);
  m_list.Add(first);  // listed once only
  EXPECT_EQ(m_list.GetCount(), 2);
  EXPECT_EQ(m_list.FindByNumber("*12"), first);
  const HDRVLINE hdLine = Open(*twin);
  const KSPTapiCallPtr call = AddCall(*twin);

  m_list.RemoveAll();
  for (const auto& found : {m_list.FindByNumber("*12"), m_list.FindByDeviceID(1),
                            m_list.FindByLineHandle(hdLine), m_list.FindByCall(call->GetHandle())})
    EXPECT_EQ(found, nullptr);
  // A removed device still in use tells the list nothing more.
  twin->SetDeviceID(7);
  AddCall(*twin);
  EXPECT_EQ(m_list.FindByDeviceID(7), nullptr);
  EXPECT_EQ(m_list.GetCount(), 0);
}

}  // namespace

TEST_F(DeviceListTest, ARenumberedDeviceMovesItsNumberAndIndexEntry) {
  const KSPTapiLineDevicePtr line = Make("201", 0);
  m_list.Add(line);
  ASSERT_EQ(line->LineNumberChangedEvent("250"), 1);
  EXPECT_EQ(m_list.FindByNumber("250"), line);
  EXPECT_EQ(m_list.FindByIndex(250), line);
  EXPECT_EQ(m_list.FindByNumber("201"), nullptr);
  EXPECT_EQ(m_list.FindByIndex(201), nullptr);
  // A new device may take the old number without the renumbered one standing in its way.
  const KSPTapiLineDevicePtr next = Make("201", 1);
  m_list.Add(next);
  EXPECT_EQ(m_list.FindByNumber("201"), next);
  EXPECT_EQ(m_list.FindByIndex(201), next);
}

// Only a number that "%d" writes back as the same text has an index entry.
TEST(IndexedNumber, OnlyPlainDecimalsFromOneTo9999) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"1", 1},     {"201", 201}, {"9999", 9999}, {"0", 0},   {"0201", 0}, {"10000", 0},
               {"20001", 0}, {"*1", 0},    {"2#", 0},      {"20a", 0}, {"", 0},     {" 20", 0}};
  for (const auto& c : cases) EXPECT_EQ(KSPIndexedNumber(c.text), c.value) << c.text;
}

// The event thread's copy of the index follows every renumbering, addition and reset that
// another thread makes, and never hands out a device that no longer has the number.
TEST_F(DeviceListTest, TheEventThreadsIndexFollowsChangesOfAnotherThread) {
  const KSPEventThreadClaim claim;
  ASSERT_TRUE(claim.Held());
  const auto onOtherThread = [](auto work) { std::thread(work).join(); };
  const KSPTapiLineDevicePtr line = Make("201", 0);
  EXPECT_EQ(m_list.FindByIndex(201), nullptr);
  onOtherThread([&] { m_list.Add(line); });
  EXPECT_EQ(m_list.FindByIndex(201), line);
  DWORD typeCode = 0;
  EXPECT_TRUE(m_list.TypeCodeByIndex(201, &typeCode));
  EXPECT_EQ(typeCode, line->GetTypeCode());
  onOtherThread([&] { ASSERT_EQ(line->LineNumberChangedEvent("250"), 1); });
  EXPECT_EQ(m_list.FindByIndex(201), nullptr);
  EXPECT_FALSE(m_list.TypeCodeByIndex(201, &typeCode));
  EXPECT_EQ(m_list.FindByIndex(250), line);
  const KSPTapiLineDevicePtr next = Make("201", 1);
  onOtherThread([&] { m_list.Add(next); });
  EXPECT_EQ(m_list.FindByIndex(201), next);
  const std::weak_ptr<KSPTapiLineDevice> watch = next;
  onOtherThread([&] { m_list.RemoveAll(); });
  EXPECT_EQ(m_list.FindByIndex(250), nullptr);
  EXPECT_EQ(m_list.FindByIndex(201), nullptr);
  EXPECT_EQ(watch.lock(), next) << "the test's own share";
}

// Finds and reads of the number race the renumbering; run under the sanitizers this shows a
// number read outside its lock.
TEST_F(DeviceListTest, FindsByNumberRaceARenumberingSafely) {
  const KSPTapiLineDevicePtr line = Make("201", 0);
  const KSPTapiLineDevicePtr other = Make("202", 1);
  m_list.Add(line);
  m_list.Add(other);
  std::atomic<bool> done{false};
  std::thread renumber([&] {
    for (int i = 0; i < 2000; ++i) line->LineNumberChangedEvent(i % 2 ? "201" : "20001");
    done = true;
  });
  int strays = 0;
  for (int i = 0; i < 200000 && !done; ++i) {
    for (const char* number : {"201", "20001"}) {
      const KSPTapiLineDevicePtr found = m_list.FindByNumber(number);
      if (found && (found != line || found->GetDeviceNumber().empty())) ++strays;
    }
    if (m_list.FindByNumber("202") != other) ++strays;
  }
  renumber.join();
  EXPECT_EQ(strays, 0);
  // The last change gave back the first number.
  EXPECT_EQ(m_list.FindByNumber("20001"), nullptr);
  EXPECT_EQ(m_list.FindByNumber("201"), line);
}
