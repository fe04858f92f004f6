// libkestrel.so's entry points called directly, in this process, against the in-process test
// exchange: start, initialisation and stop, a new start after a stop or a failed start, version
// negotiation, and what the library shows of itself.
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contract/settings_key.h"
#include "exchange/test_exchange.h"
#include "tapi/tspi.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

using namespace std::chrono_literals;

// Calls the provider's exported functions against an exchange object living in the same process.
// PointAt writes the connection settings to the registry, Start enumerates the devices and
// initialises the provider if there are lines, and Negotiate then shows which device ids are
// known. The settings have to be written before Start, as a start without them finds no lines.
// Provider state belongs to the process, not to the fixture, so a shutdown has to separate one
// start from the next.
constexpr DWORD kPermanentID = 3;
constexpr DWORD kTSPIVersion = 0x20001;

void LineCreate(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

void Complete(DRV_REQUESTID, LONG) {}

class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two of the three devices make lines, which is why a successful start is expected to return
    // 2.
    m_exchange.SetDevices({{"201", exchange::kDigitalStation, 0},
                           {"701", exchange::kAnalogTrunk, 0},
                           {"990", 7, 0}});  // a type that makes no line
    m_exchange.AnswerLinkCommands();
    ASSERT_TRUE(m_exchange.Start());
  }

  // A test that stopped early must not leave the link threads running at exit.
  void TearDown() override { TSPI_providerShutdown(kTSPIVersion, kPermanentID); }

  void PointAt(std::uint16_t port) {
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1"));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", port));
  }

  // EnumDevices and, when it found lines, Init with base; the number of lines.
  DWORD Start(DWORD base = 0) {
    // The outputs start at 99 so that a call which succeeds without writing them is noticed:
    // phones must become 0, and a lines value left at 99 fails the callers' checks.
    DWORD lines = 99, phones = 99;
    EXPECT_EQ(TSPI_providerEnumDevices(kPermanentID, &lines, &phones, 7, LineCreate, nullptr), 0);
    EXPECT_EQ(phones, 0u);
    if (lines != 0) {
      // An arbitrary mark that must come back unchanged, showing that the initialisation leaves
      // the options alone.
      DWORD options = 0x55;
      EXPECT_EQ(
          TSPI_providerInit(kTSPIVersion, kPermanentID, base, 0, lines, 0, Complete, &options), 0);
      EXPECT_EQ(options, 0x55u);
    }
    return lines;
  }

  // Offers the versions from 0x10003 to 0x20001; the tests expect the upper end as the answer.
  static LONG Negotiate(DWORD device, DWORD* version) {
    return TSPI_lineNegotiateTSPIVersion(device, 0x10003, kTSPIVersion, version);
  }

  exchange::TestExchange m_exchange;
};

TEST_F(EntryPoints, NegotiationAnswersForTheServiceAtOnceAndForKnownDevicesOnly) {
  DWORD version = 0;
  EXPECT_EQ(Negotiate(INITIALIZE_NEGOTIATION, &version), 0);
  EXPECT_EQ(version, kTSPIVersion);
  // Before a start there are no devices, so even id 0 is refused, while the service-wide
  // negotiation above already works.
  EXPECT_EQ(Negotiate(0, &version), LINEERR_OPERATIONFAILED);

  PointAt(m_exchange.Port());
  ASSERT_EQ(Start(10), 2u);
  // Base 10 with two lines gives ids 10 and 11. Below, 0 and 12 check the ids outside that range.
  for (DWORD device : {10u, 11u}) {
    version = 0;
    EXPECT_EQ(Negotiate(device, &version), 0) << device;
    EXPECT_EQ(version, kTSPIVersion);
    DWORD ext = 0;
    EXPECT_EQ(TSPI_lineNegotiateExtVersion(device, kTSPIVersion, 0, 0x10001, &ext), 0);
    EXPECT_EQ(ext, 0x10001u);
  }
  DWORD ext = 0;
  EXPECT_EQ(Negotiate(0, &version), LINEERR_OPERATIONFAILED) << "the base moved every device";
  EXPECT_EQ(TSPI_lineNegotiateExtVersion(12, kTSPIVersion, 0, 0x10001, &ext),
            LINEERR_OPERATIONFAILED);
  EXPECT_EQ(TSPI_providerShutdown(kTSPIVersion, kPermanentID), 0);
}

TEST_F(EntryPoints, AStopAndANewStartInOneProcessBeginAgainFromACleanState) {
  PointAt(m_exchange.Port());
  ASSERT_EQ(Start(10), 2u);
  ASSERT_EQ(TSPI_providerShutdown(kTSPIVersion, kPermanentID), 0);
  // The exchange notices the closed connection in its own time, hence a wait rather than an
  // immediate check.
  EXPECT_TRUE(m_exchange.WaitForClientGone(5s)) << "the stop closes the link";
  DWORD version = 0;
  EXPECT_EQ(Negotiate(10, &version), LINEERR_OPERATIONFAILED) << "the devices are gone";

  // The second download numbers the devices from 0 again and keeps the new base only.
  ASSERT_EQ(Start(0), 2u);
  // The exchange keeps counting across starts: one connection from each of the two.
  EXPECT_EQ(m_exchange.Connections(), 2);
  EXPECT_EQ(Negotiate(0, &version), 0);
  EXPECT_EQ(Negotiate(1, &version), 0);
  EXPECT_EQ(Negotiate(10, &version), LINEERR_OPERATIONFAILED);
  int aliveCommands = 0;
  // Counts the payloads whose second byte is 'a'. One is expected per link start, so two in all;
  // the size check keeps shorter payloads from being read past their end.
  for (const exchange::Bytes& payload : m_exchange.Received())
    if (payload.size() > 1 && payload[1] == 'a') ++aliveCommands;
  EXPECT_EQ(aliveCommands, 2);
  EXPECT_EQ(TSPI_providerShutdown(kTSPIVersion, kPermanentID), 0);
}

TEST_F(EntryPoints, AFailedStartLeavesNothingRunningAndTheNextStartWorks) {
  // Missing settings: no attempt at all.
  EXPECT_EQ(Start(), 0u);
  EXPECT_EQ(m_exchange.Connections(), 0);

  // A port where nothing listens: refused.
  exchange::TestExchange gone;
  ASSERT_TRUE(gone.Start());
  // The port has to be read while this exchange is still up; stopping it then leaves a port number
  // with no listener.
  const std::uint16_t refusedPort = gone.Port();
  gone.Stop();
  PointAt(refusedPort);
  EXPECT_EQ(Start(), 0u);
  EXPECT_EQ(TSPI_providerShutdown(kTSPIVersion, kPermanentID), 0);

  PointAt(m_exchange.Port());
  // Follows directly on the failed starts in the same process, so anything they left behind would
  // show here.
  EXPECT_EQ(Start(), 2u);
  EXPECT_EQ(TSPI_providerShutdown(kTSPIVersion, kPermanentID), 0);
}

TEST_F(EntryPoints, AnAddressTooLongForItsBufferFailsTheStartInsteadOfMeaningThisHost) {
  PointAt(m_exchange.Port());
  ASSERT_TRUE(
      win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", std::string(512, '1')));
  EXPECT_EQ(Start(), 0u) << "512 characters fit; the name resolves to nothing";
  // 20 << 20 is 20,971,520 characters, far above the 512 that fit.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address",
                                  std::string(20 << 20, ' ')));
  EXPECT_EQ(Start(), 0u);
  EXPECT_EQ(m_exchange.Connections(), 0);
  ASSERT_EQ(TSPI_providerShutdown(kTSPIVersion, kPermanentID),
            0);  // the trace files are written by then
  std::string trace;
  // Joins all files of the folder into one string, so the search depends neither on their names
  // nor on which one holds the message.
  for (const auto& file : std::filesystem::directory_iterator(win::LogFolder() / "KSPLog")) {
    std::ifstream in(file.path(), std::ios::binary);
    trace.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(trace.find("\"IP Address\" in the System Registry is longer than 512 characters"),
            std::string::npos);
}

TEST_F(EntryPoints, ASecondStartWhileTheLinkRunsGetsNoLinesAndLeavesTheFirstAlone) {
  PointAt(m_exchange.Port());
  ASSERT_EQ(Start(10), 2u);
  DWORD lines = 99, phones = 99;
  // Uses a different provider id, as a second entry in the provider list would. The call itself
  // succeeds and reports zero lines rather than an error.
  EXPECT_EQ(TSPI_providerEnumDevices(kPermanentID + 1, &lines, &phones, 8, LineCreate, nullptr), 0);
  EXPECT_EQ(lines, 0u);
  EXPECT_EQ(m_exchange.Connections(), 1) << "no second connection";
  // False means the client was still connected after the full 300 ms.
  EXPECT_FALSE(m_exchange.WaitForClientGone(300ms)) << "the first link stays up";
  DWORD version = 0;
  EXPECT_EQ(Negotiate(10, &version), 0) << "the first start's devices keep their ids";
  EXPECT_EQ(Negotiate(11, &version), 0);
  EXPECT_EQ(TSPI_providerShutdown(kTSPIVersion, kPermanentID), 0);
  EXPECT_TRUE(m_exchange.WaitForClientGone(5s));
}

TEST(KestrelLibrary, ShowsOnlyItsEntryPointsAndNamesItsDialogLibrary) {
  // RTLD_DEFAULT searches the symbols visible to the whole process, so a null result means that a
  // name is either not exported or not there at all.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "TSPI_providerEnumDevices"), nullptr);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "TUISPI_providerConfig"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "gKSPIOQueue"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "gKSPServiceController"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "TSPI_phoneOpen"), nullptr) << "a provider of lines only";
  WCHAR name[32] = {};
  EXPECT_EQ(TSPI_providerUIIdentify(name), 0);
  EXPECT_EQ(std::u16string(name), u"KESTREL.TSP");
}

}  // namespace
