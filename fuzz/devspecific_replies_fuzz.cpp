// Arbitrary bytes as the operator line's address status when Console reads the reply to a
// device-specific request: each reply reader takes the same status, with the stand-ins of the
// engine's tests in place of libtapi's lineGetAddressStatus and lineDevSpecific.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/dev_specific.h"
#include "console/tapi_line.h"
#include "devspecific/fake_tapi.h"
#include "testing/recording_windows.h"

namespace {

constexpr HLINE kOperator = 11;

struct Session {
  console_test::ConsoleWindows windows;
  CTAPILine tapi{&windows.document, windows.ui};
  Session() {
    windows.document.m_pTapi = &tapi;
    tapi.m_pLines.resize(2);
    tapi.m_pLines[0].strAddress = "201";
    tapi.m_pLines[0].devType = 1;
    tapi.m_pLines[0].hLine = kOperator;
    tapi.m_pLines[1].strAddress = "202";
    tapi.m_pLines[1].devType = 1;
    tapi.m_pLines[1].hLine = kOperator + 1;
    tapi.m_nFirstLine = 0;
    tapi.m_nLineEnd = 2;
    tapi.m_nOperatorLine = 0;
    tapi.m_bLoggedIn = 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libtapi always hands back at least the fixed part.
  if (size < sizeof(LINEADDRESSSTATUS) || size > 65536) return 0;
  static Session* session = new Session;  // kept for the whole run, as Console keeps its own
  CTAPILine& tapi = session->tapi;
  const std::vector<BYTE> image(data, data + size);
  auto read = [&](auto reader) {
    fake_tapi::Fake().Clear();
    fake_tapi::Fake().statuses[kOperator] = {image};
    fake_tapi::Fake().statuses[kOperator + 1] = {image};
    reader();
  };
  read([&] { tapi.ProcDevSpecificLogin(); });
  read([&] { tapi.ProcDevSpecificKeyProgram(); });
  read([&] { tapi.ProcDevSpecificStationSpeedDial(); });
  read([&] { tapi.ProcDevSpecificStationInfo(1); });
  read([&] { tapi.ProcDevSpecificSystemSpeedDial(); });
  read([&] { tapi.ProcDevSpecificDID(); });
  read([&] { tapi.ProcDevSpecificCLI(); });
  read([&] { tapi.ProcDevSpecificStationGroupList(); });
  read([&] { tapi.ProcDevSpecificStationGroupInfo("10"); });
  read([&] { tapi.ProcDevSpecificIMRcvd(nullptr); });
  read([&] { tapi.ReadAddressStatus(0, VRX_READ_ALL); });
  session->windows.ui.m_shown.clear();
  session->windows.frame.m_posted.clear();
  return 0;
}
