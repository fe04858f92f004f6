#pragma once
// The chain an end-to-end test of a TAPI application runs against: the test exchange with a
// device table, KESTREL registered with tapisrv and pointed at the exchange, and tapisrv running.
// The test's own process then opens the lines through libtapi.
#include <initializer_list>
#include <string>
#include <utility>

#include "testing/processes.h"
#include "win/types.h"

namespace testing_support {

// KESTREL registered with tapisrv and pointed at an exchange listening on 127.0.0.1:port (with
// any further DWORD settings), then tapisrv started; for tests whose exchange runs in their own
// process. False when a step failed, which it reports as a test failure.
bool StartKestrel(DWORD port, ServiceProcess* service,
                  std::initializer_list<std::pair<const char*, DWORD>> settings = {});
// tapisrv stopped when it runs, which a test expects to end with status 0.
void StopService(ServiceProcess* service);

class KestrelChain {
 public:
  // devices is the exchange's device table ("200 digital-station" lines); with commands the
  // exchange takes call operations (Exchange().Command). False when a step failed, which it
  // reports as a test failure.
  bool Start(const std::string& devices, bool commands = true);
  // The same with the exchange's demo office (harborline-exchange --demo), whose stations'
  // programming service takes passcode.
  bool StartDemo(const std::string& passcode);
  // tapisrv, then the exchange; tapisrv's exit status (0 when it ended by itself).
  int Stop();

  ExchangeProcess& Exchange() { return m_exchange; }
  ServiceProcess& Service() { return m_service; }

 private:
  // Registers KESTREL, points it at the started exchange and starts tapisrv.
  bool StartService(bool exchangeStarted);

  ExchangeProcess m_exchange;
  ServiceProcess m_service;
};

}  // namespace testing_support
