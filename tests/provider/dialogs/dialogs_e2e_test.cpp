// A TAPI application installs and configures KESTREL with an owner window: libtapi runs the
// provider's TUISPI_ entry points here, KESTREL shows this application's settings dialog, and
// tapisrv's next start of KESTREL connects where the dialog said.
#include <stdlib.h>

#include <chrono>
#include <fstream>

#include "dialog_driver.h"
#include "tapi/tapi.h"
#include "testing/processes.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using namespace dialogs_test;

constexpr const char* kDevices = "201 digital-station\n202 analog-station 1\n701 analog-trunk\n";
constexpr DWORD kLineCount = 3;

void IgnoreEvents(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

class SettingsEndToEnd : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    m_devices = testing_support::TempRoot() / "devices.txt";
    std::ofstream(m_devices) << kDevices;
  }
  void TearDown() override {
    m_exchange.Stop();
    DialogTest::TearDown();
  }

  // Enters the link settings in the next settings dialog and presses OK.
  void EnterSettings(const std::string& address, DWORD port) {
    WhenShown(IDD_COMMUNICATION_PARAMS, [address, port](QDialog& dialog) {
      Type(dialog, IDC_SERVER_ADDRESS, address);
      Type(dialog, IDC_SERVER_PORT, std::to_string(port));
      Press(dialog, IDC_TRACE_LEVEL2);
      Press(dialog, IDOK);
    });
  }

  // Starts tapisrv, which starts KESTREL; the lines an application sees, then stops it again.
  DWORD LinesAtNextStart() {
    testing_support::ServiceProcess service;
    EXPECT_TRUE(service.Start());
    HLINEAPP app = 0;
    DWORD devices = 0, version = TAPI_VERSION2_0;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    EXPECT_EQ(
        lineInitializeEx(&app, nullptr, IgnoreEvents, "dialogs test", &devices, &version, &params),
        0);
    lineShutdown(app);
    EXPECT_EQ(service.Stop(), 0) << "tapisrv stops KESTREL and ends";
    return devices;
  }

  std::filesystem::path m_devices;
  testing_support::ExchangeProcess m_exchange;
};

TEST_F(SettingsEndToEnd, TheAddressAndPortSavedInTheDialogAreWhereKestrelConnectsAtItsNextStart) {
  // A port that was just free: nothing listens there.
  ASSERT_TRUE(m_exchange.Start(m_devices));
  const DWORD deadPort = m_exchange.Port();
  m_exchange.Stop();
  ASSERT_TRUE(m_exchange.Start(m_devices));

  DWORD id = 0;
  EnterSettings("127.0.0.1", deadPort);
  ASSERT_EQ(lineAddProvider("KESTREL.TSP", m_owner.GetSafeHwnd(), &id), 0);
  EXPECT_TRUE(m_boxes.empty()) << "installing tells of no restart";
  DWORD traceType = 0;
  ASSERT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", &traceType));
  EXPECT_EQ(traceType, 2u);
  EXPECT_EQ(LinesAtNextStart(), 0u);

  bool shown = false;
  WhenShown(IDD_COMMUNICATION_PARAMS, [&](QDialog& dialog) {
    shown = true;
    EXPECT_EQ(Text(dialog, IDC_SERVER_PORT), std::to_string(deadPort));
    EXPECT_EQ(CheckedTrace(dialog), IDC_TRACE_LEVEL2);
  });
  EnterSettings("localhost", m_exchange.Port());
  ASSERT_EQ(lineConfigProvider(m_owner.GetSafeHwnd(), id), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{
                "You need to close and restart all TAPI applications for changes to take effect."});
  EXPECT_EQ(LinesAtNextStart(), kLineCount);
  EXPECT_TRUE(m_exchange.WaitForReceived(1, 5s)) << "the alive command";
}

TEST_F(SettingsEndToEnd, WithoutAnOwnerWindowInstallingShowsNothing) {
  DWORD id = 0;
  ASSERT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), 0);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, KESTREL_KEY));
  EXPECT_EQ(lineConfigProvider(nullptr, id), 0);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, KESTREL_KEY));
}

}  // namespace
