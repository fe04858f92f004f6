// The operator-line notice: it fills the UserInfo values under HKCU, else under HKLM, and never
// creates the key.
#include <gtest/gtest.h>

#include <string>

#include "event_frames.h"
#include "handler_fixture.h"
#include "win/debug.h"
#include "win/registry.h"

namespace {

using namespace event_frames;
using event_handler_test::RunningHandler;

// Fields start out empty or 0, and ReadUserInfo leaves DeviceID at 0 when its read fails.
struct UserInfo {
  std::string addrNum;
  std::string phoneNum;
  DWORD deviceID = 0;
};

// A test that expects stored values has to create the key first, because the notice only opens it.
// A failed ASSERT here leaves this helper only; the calling test runs on.
void CreateKey(HKEY root) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(root, KSP_USERINFO_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The three values, each checked for its type; texts are stored with their terminating zero.
UserInfo ReadUserInfo(HKEY root) {
  UserInfo info;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(root, KSP_USERINFO_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
  for (auto [name, text] : {std::pair{"AddrNum", &info.addrNum}, {"PhoneNum", &info.phoneNum}}) {
    char data[64] = {};
    // The size goes in as the buffer's capacity and comes back as the bytes stored, so it has to
    // be set afresh for each value.
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ) << name;
    *text = data;
    // The stored size counts the terminating zero: "201" takes 4 bytes.
    EXPECT_EQ(size, text->size() + 1) << name;
  }
  DWORD type = 0, size = sizeof info.deviceID;
  EXPECT_EQ(RegQueryValueEx(key, "DeviceID", nullptr, &type,
                            reinterpret_cast<BYTE*>(&info.deviceID), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  RegCloseKey(key);
  return info;
}

// This text and the next differ only in the root's name, which lets a test tell which of the two
// opens failed.
constexpr const char* kUserFailed =
    ">>> Parlant Registry Item[HKEY_CURRENT_USER\\Software\\Korvane "
    "Electronics\\Parlant\\UserInfo] "
    "Open Failed.[Seq No : 105].!!!";
constexpr const char* kMachineFailed =
    ">>> Parlant Registry Item[HKEY_LOCAL_MACHINE\\Software\\Korvane "
    "Electronics\\Parlant\\UserInfo] "
    "Open Failed.[Seq No : 105].!!!";

class LineInfoNotice : public RunningHandler {
 protected:
  // This override replaces the base SetUp, so it has to call it to get the handler started. The
  // device ID base must be set before a notice is sent.
  void SetUp() override {
    RunningHandler::SetUp();
    m_sink.m_nDeviceIDBase = 100;
  }

  // Device bytes 02 00 01 FF, line bytes 0 and 5.
  void SendNotice() { Dispatch(B({'0', 0, 0, 2, 0, 1, 0xFF, 0, 5})); }
};

// The device ID is the sink's base plus the line number: 100 + (0 * 256 + 5) = 105. The sink stays
// empty because the notice is not passed on as an event, and asking for the base is not recorded.
TEST_F(LineInfoNotice, WritesTheUserKey) {
  CreateKey(HKEY_CURRENT_USER);
  SendNotice();
  const UserInfo info = ReadUserInfo(HKEY_CURRENT_USER);
  EXPECT_EQ(info.addrNum, "201");
  EXPECT_EQ(info.phoneNum, "VRX Line 201");
  EXPECT_EQ(info.deviceID, 105u);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, KSP_USERINFO_KEY));
  EXPECT_TRUE(m_sink.Calls().empty());
}

TEST_F(LineInfoNotice, FallsBackToTheMachineKeyWithoutCreatingTheUserKey) {
  CreateKey(HKEY_LOCAL_MACHINE);
  win::DebugCapture debug;
  SendNotice();
  EXPECT_TRUE(debug.Contains(kUserFailed)) << debug.Text();
  EXPECT_FALSE(debug.Contains(kMachineFailed));
  const UserInfo info = ReadUserInfo(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(info.addrNum, "201");
  EXPECT_EQ(info.phoneNum, "VRX Line 201");
  EXPECT_EQ(info.deviceID, 105u);
  EXPECT_FALSE(win::RegKeyExists(HKEY_CURRENT_USER, KSP_USERINFO_KEY));
}

// Both failure texts appear, since the machine key is tried after the user key fails.
TEST_F(LineInfoNotice, WritesNothingWhenNeitherKeyExists) {
  win::DebugCapture debug;
  SendNotice();
  EXPECT_TRUE(debug.Contains(kUserFailed)) << debug.Text();
  EXPECT_TRUE(debug.Contains(kMachineFailed)) << debug.Text();
  EXPECT_FALSE(win::RegKeyExists(HKEY_CURRENT_USER, KSP_USERINFO_KEY));
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, KSP_USERINFO_KEY));
}

// Bytes of the device field that are not digits are skipped; a notice of 8 bytes has no low
// line byte, which counts as 0.
TEST_F(LineInfoNotice, SkipsNonDigitsAndTakesAMissingLowByteAsZero) {
  CreateKey(HKEY_CURRENT_USER);
  // The device field is 0A 02 FF 05, which leaves the digits 2 and 5; FF does not end the field.
  // The last byte is the high line byte, so the line is 1 * 256 + 0.
  Dispatch(B({'0', 0, 0, 0x0A, 2, 0xFF, 5, 1}));
  const UserInfo info = ReadUserInfo(HKEY_CURRENT_USER);
  EXPECT_EQ(info.addrNum, "25");
  EXPECT_EQ(info.phoneNum, "VRX Line 25");
  EXPECT_EQ(info.deviceID, 100u + 256u);
}

}  // namespace
