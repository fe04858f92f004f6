/*
 * Brings up the processes behind an end-to-end test in dependency order: the exchange first,
 * because its port goes into KESTREL's settings, then the provider's registration and settings,
 * then tapisrv. Each step runs when the one before it succeeded, and a failure is reported where
 * it happens as well as returned. Stopping goes the other way round.
 */
#include "testing/kestrel_chain.h"

#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "contract/settings_key.h"
#include "tapi/tapi.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace testing_support {

bool StartKestrel(DWORD port, ServiceProcess* service,
                  std::initializer_list<std::pair<const char*, DWORD>> settings) {
  // Set before tapisrv is spawned, because the child gets a copy of this process's environment.
  setenv("HARBORLINE_PROVIDER_PATH", LibDir().c_str(), 1);
  DWORD id = 0;
  LONG added = lineAddProvider("KESTREL.TSP", nullptr, &id);
  // The registry lasts the whole test process: an earlier test may have registered it already.
  if (added == LINEERR_NOMULTIPLEINSTANCE) added = 0;
  EXPECT_EQ(added, 0) << "lineAddProvider";
  if (added != 0) return false;
  bool written = win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1") &&
                 win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", port);
  // After one failed write the && skips the remaining ones, and tapisrv is not started.
  for (const auto& [name, value] : settings)
    written = written && win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, name, value);
  EXPECT_TRUE(written) << "KESTREL's settings";
  const bool started = written && service->Start();
  EXPECT_TRUE(started) << "tapisrv did not start";
  return started;
}

void StopService(ServiceProcess* service) {
  if (service->IsRunning()) {
    EXPECT_EQ(service->Stop(), 0) << "tapisrv's exit status";
  }
}

bool KestrelChain::Start(const std::string& devices, bool commands) {
  const auto table = TempRoot() / "devices.txt";
  // The temporary stream is closed at the end of this statement, so the table is complete before
  // the exchange opens it.
  std::ofstream(table) << devices;
  return StartService(m_exchange.Start(table, commands));
}

bool KestrelChain::StartDemo(const std::string& passcode) {
  return StartService(m_exchange.StartWith({"--demo", "--passcode", passcode}, true));
}

bool KestrelChain::StartService(bool exchange) {
  EXPECT_TRUE(exchange) << "the test exchange did not start";
  // The port is read after a successful start, which is what sets it.
  return exchange && StartKestrel(m_exchange.Port(), &m_service);
}

int KestrelChain::Stop() {
  // A service that is not running counts as 0 here, whereas ServiceProcess::Stop would answer -1.
  const int status = m_service.IsRunning() ? m_service.Stop() : 0;
  m_exchange.Stop();
  return status;
}

}  // namespace testing_support
