#include "testing/kestrel_chain.h"

#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tapi/tapi.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace testing_support {

namespace {

constexpr const char* kSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\KESTREL";

}  // namespace

bool KestrelChain::Start(const std::string& devices, bool commands) {
  const auto table = TempRoot() / "devices.txt";
  std::ofstream(table) << devices;
  return StartService(m_exchange.Start(table, commands));
}

bool KestrelChain::StartDemo(const std::string& passcode) {
  return StartService(m_exchange.StartWith({"--demo", "--passcode", passcode}, true));
}

bool KestrelChain::StartService(bool exchange) {
  setenv("HARBORLINE_PROVIDER_PATH", LibDir().c_str(), 1);
  DWORD id = 0;
  const LONG added = lineAddProvider("KESTREL.TSP", nullptr, &id);
  EXPECT_EQ(added, 0) << "lineAddProvider";
  EXPECT_TRUE(exchange) << "the test exchange did not start";
  if (added != 0 || !exchange) return false;
  const bool settings =
      win::RegWriteString(HKEY_LOCAL_MACHINE, kSettingsKey, "IP Address", "127.0.0.1") &&
      win::RegWriteDword(HKEY_LOCAL_MACHINE, kSettingsKey, "Port No", m_exchange.Port());
  EXPECT_TRUE(settings) << "KESTREL's settings";
  const bool service = settings && m_service.Start();
  EXPECT_TRUE(service) << "tapisrv did not start";
  return service;
}

int KestrelChain::Stop() {
  const int status = m_service.IsRunning() ? m_service.Stop() : 0;
  m_exchange.Stop();
  return status;
}

}  // namespace testing_support
