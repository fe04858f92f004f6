// The address status end to end: the test exchange in this process, tapisrv with KESTREL, and
// this process as the TAPI application that reads the status through libtapi.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/station_data.h"
#include "processes.h"
#include "tapi/tapi.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace {

using namespace std::chrono_literals;
using exchange::Bytes;

constexpr const char* kSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\KESTREL";
constexpr DWORD kFixed = 64;
constexpr DWORD kHeader = 332;

std::vector<DWORD> g_addressStates;

void Callback(DWORD, DWORD msg, DWORD_PTR, DWORD_PTR, DWORD_PTR p2, DWORD_PTR) {
  if (msg == LINE_ADDRESSSTATE) g_addressStates.push_back(static_cast<DWORD>(p2));
}

DWORD Dword(const std::vector<BYTE>& bytes, std::size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

class StatusEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    g_addressStates.clear();
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    m_exchange.SetDevices({{"201", exchange::kDigitalStation}, {"205", exchange::kIsdnStation}});
    m_exchange.AnswerLinkCommands();
    m_stations.AnswerStatusQueries();
    ASSERT_TRUE(m_exchange.Start());
    DWORD id = 0;
    ASSERT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), 0);
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, kSettingsKey, "IP Address", "127.0.0.1"));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kSettingsKey, "Port No", m_exchange.Port()));
    ASSERT_TRUE(m_service.Start());
    DWORD devices = 0, version = TAPI_VERSION2_0;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    ASSERT_EQ(
        lineInitializeEx(&m_app, nullptr, Callback, "status test", &devices, &version, &params), 0);
    ASSERT_EQ(devices, 2u);
  }

  void TearDown() override {
    if (m_app) lineShutdown(m_app);
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
    m_exchange.Stop();
  }

  HLINE Open(DWORD device) {
    DWORD api = 0;
    LINEEXTENSIONID extension{};
    EXPECT_EQ(lineNegotiateAPIVersion(m_app, device, 0x10003, TAPI_VERSION2_0, &api, &extension),
              0);
    HLINE line = 0;
    EXPECT_EQ(lineOpen(m_app, device, &line, api, 0, 0, LINECALLPRIVILEGE_MONITOR,
                       LINEMEDIAMODE_INTERACTIVEVOICE, nullptr),
              0);
    return line;
  }

  // One read with a structure of totalSize bytes; the result in *result.
  std::vector<BYTE> Read(HLINE line, DWORD totalSize, LONG* result) {
    std::vector<BYTE> bytes(totalSize, 0);
    reinterpret_cast<LINEADDRESSSTATUS*>(bytes.data())->dwTotalSize = totalSize;
    *result = lineGetAddressStatus(line, 0, reinterpret_cast<LINEADDRESSSTATUS*>(bytes.data()));
    return bytes;
  }

  static const LINEADDRESSSTATUS& Status(const std::vector<BYTE>& bytes) {
    return *reinterpret_cast<const LINEADDRESSSTATUS*>(bytes.data());
  }

  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lineWaitForEvents(m_app, 20);
      lineDispatchEvents(m_app);
    }
    return true;
  }

  exchange::TestExchange m_exchange;
  exchange::StationExchange m_stations{m_exchange};
  kestrel_test::ServiceProcess m_service;
  HLINEAPP m_app = 0;
};

TEST_F(StatusEndToEnd, ADIDTableIsReadThroughLibtapiWithTheSizeTheFirstReadAsksFor) {
  const HLINE line = Open(0);
  exchange::StationData data;
  for (int i = 0; i < 10; ++i) {
    Bytes record(52, static_cast<BYTE>('0' + i));
    record[27] = 6;
    data.did.push_back(record);
  }
  m_stations.SetData(data);
  m_stations.SendDIDTable("201");

  // The first read learns the size; a small structure never takes the data away.
  LONG result = -1;
  const DWORD needed = kFixed + kHeader + 520;
  ASSERT_TRUE(
      WaitFor([&] { return Status(Read(line, kFixed, &result)).dwNeededSize == needed; }, 5s));
  EXPECT_EQ(result, 0);

  const std::vector<BYTE> full = Read(line, needed, &result);
  ASSERT_EQ(result, 0);
  const LINEADDRESSSTATUS& status = Status(full);
  ASSERT_EQ(status.dwDevSpecificSize, kHeader + 520);
  const std::size_t part = status.dwDevSpecificOffset;
  EXPECT_EQ(Dword(full, part + 280), 14u);
  EXPECT_EQ(Dword(full, part + 316), 10u);
  EXPECT_EQ(full[part + 249], 15);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(
        Bytes(full.begin() + part + kHeader + 52 * i, full.begin() + part + kHeader + 52 * (i + 1)),
        data.did[i])
        << i;
  }

  const std::vector<BYTE> after = Read(line, needed, &result);
  EXPECT_EQ(Status(after).dwDevSpecificSize, kHeader);
  EXPECT_EQ(Dword(after, Status(after).dwDevSpecificOffset + 280), 0u);
}

TEST_F(StatusEndToEnd, StationStatusFromTheSnapshotReachesTheApplicationsRead) {
  exchange::StationData data;
  exchange::StationState& state = data.stations["205"];
  state.forwardType = 19;
  state.forwardDevice = "201";
  state.name = "Lobby";
  state.messageSenders = {"201"};
  state.lockState = 0;
  m_stations.SetData(data);
  const HLINE line = Open(1);

  // The ISDN station's first read asks the exchange for its snapshot and waits for it.
  LONG result = -1;
  const std::vector<BYTE> bytes = Read(line, 4096, &result);
  ASSERT_EQ(result, 0);
  const LINEADDRESSSTATUS& status = Status(bytes);
  ASSERT_EQ(status.dwDevSpecificSize, kHeader);
  const std::size_t part = status.dwDevSpecificOffset;
  EXPECT_EQ(Dword(bytes, part), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + part + 4)), "201");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + part + 250)), "Lobby");
  EXPECT_EQ(bytes[part + 249], 0);
  // The forwarding entry's destination arrives as the application's text.
  ASSERT_EQ(status.dwForwardNumEntries, 1u);
  const auto* entry = reinterpret_cast<const LINEFORWARD*>(bytes.data() + status.dwForwardOffset);
  EXPECT_EQ(entry->dwForwardMode, LINEFORWARDMODE_NOANSW);
  ASSERT_LE(entry->dwDestAddressOffset + entry->dwDestAddressSize, bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + entry->dwDestAddressOffset)),
            "201");
  const auto received = m_exchange.Received();
  EXPECT_TRUE(std::any_of(received.begin(), received.end(), [](const Bytes& command) {
    return command.size() >= 10 && command[1] == 'Q' && command[9] == 'z';
  }));
}

}  // namespace
