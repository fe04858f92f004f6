// KESTREL end to end: the test exchange, tapisrv with libkestrel.so and this process as a TAPI
// application, each a process of its own in the test's root.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "contract/settings_key.h"
#include "tapi/tapi.h"
#include "testing/processes.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Bytes;

// Runs the provider inside a real tapisrv process and watches it from both ends: as a TAPI
// application through the line functions, and through what the exchange process received. The
// fixture installs the provider, StartAll brings up the exchange, the registry settings and the
// service in that order, and Initialize connects this process as the application. Events reach
// g_events through Callback while WaitFor dispatches them. HoldingProxy stands between provider
// and exchange where a second connection has to be detected.
constexpr int kKeepAliveMs = 200;

// Two tenants' stations, a voice-mail port, two trunks and a record of a type that makes no line.
constexpr const char* kDevices =
    "201 digital-station\n"
    "202 analog-station 1\n"
    "300 voice-mail\n"
    "701 analog-trunk\n"
    "702 isdn-trunk\n"
    "990 7   # no line for this type\n";

struct ExpectedLine {
  const char* name;
  const char* kind;
};
// The index is the device id, so the order must follow kDevices. Its six records give five lines
// because 990 makes none.
constexpr ExpectedLine kLines[] = {{"VRX Line 201", "EXTENSION"},
                                   {"VRX Line 202", "EXTENSION"},
                                   {"VRX Line 300", "EXTENSION"},
                                   {"VRX Line 701", "TRUNK"},
                                   {"VRX Line 702", "TRUNK"}};

const Bytes kAliveCommand = {0x02, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0x00, 'R', 0x0B, 0x17, 0x03, 0x01, 0x01};
// Asked of the first station, 201.
const Bytes kVersionQuery = {0x02, 'Q', 0xFF, 0xFF, 0x02, 0x00, 0x01, 0xFF, 0x00, 'i'};
const Bytes kKeepAlive = {0x02, 'u', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

struct Event {
  DWORD hDevice, msg;
  DWORD_PTR p1, p2, p3;
};
std::vector<Event> g_events;

// The unnamed parameter is the application's instance value, which these tests do not use.
void Callback(DWORD hDevice, DWORD msg, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
  g_events.push_back({hDevice, msg, p1, p2, p3});
}

// Reads a variable-length field of a TAPI structure, given by its size and its offset from the
// start of the block. A size of 0 or a field reaching past the block gives an empty string.
// Trailing zeros are cut, so a counted terminator does not disturb comparisons.
std::string Text(const std::vector<BYTE>& block, DWORD size, DWORD offset) {
  if (size == 0 || offset + size > block.size()) return {};
  std::string text(reinterpret_cast<const char*>(block.data()) + offset, size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Puts a zero after each character, as UTF-16 little-endian does for ASCII. "TRUNK" becomes 10
// bytes and then 9 when the last zero goes. The text must not be empty, as there would be nothing
// to remove.
std::string Utf16Bytes(const std::string& text) {
  std::string bytes;
  for (char c : text) bytes += std::string{c, '\0'};
  bytes.pop_back();  // Text drops the zeros at the end
  return bytes;
}

// Stands in front of the exchange: the first connection is passed through both ways, every
// later one is accepted and held open without a word, as an exchange that keeps serving its
// first client does.
class HoldingProxy {
 public:
  // The thread uses the descriptors, so it is joined before they are closed. It sees m_stop after
  // at most one poll timeout of 50 ms.
  ~HoldingProxy() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_listen, m_first, m_upstream})
      if (fd >= 0) close(fd);
    for (int fd : m_held) close(fd);
  }

  bool Start(std::uint16_t target) {
    m_target = target;
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port, which getsockname reads back below. The thread
    // starts last, when the target and the listening socket are ready.
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listen, 8) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
  }
  std::uint16_t Port() const { return m_port; }
  // Reads the atomic counter rather than the size of m_held, which belongs to the proxy's thread
  // while that runs.
  int Held() const { return m_heldCount; }

 private:
  static sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }

  // False when the far side is gone.
  static bool Pass(int from, int to) {
    char buf[4096];
    const ssize_t got = recv(from, buf, sizeof buf, 0);
    // A recv result of 0 is an orderly close and -1 an error; both count as gone, and so does a
    // send that takes only part of the data. MSG_NOSIGNAL turns a write to a closed peer into an
    // error instead of a SIGPIPE that would end the test process.
    return got > 0 && send(to, buf, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
  }

  void Run() {
    while (!m_stop) {
      // poll ignores negative descriptors and reports no events for them, so m_first and
      // m_upstream can stay in the array before a client has come.
      pollfd fds[3] = {{m_listen, POLLIN, 0}, {m_first, POLLIN, 0}, {m_upstream, POLLIN, 0}};
      if (poll(fds, 3, 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        // SOCK_CLOEXEC keeps the descriptor out of programs started later. A copy inherited there
        // would hold the connection open after this process closed its own.
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 && m_first < 0) {
          m_first = fd;
          m_upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          const sockaddr_in addr = Loopback(m_target);
          connect(m_upstream, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        } else if (fd >= 0) {
          m_held.push_back(fd);
          ++m_heldCount;
        }
      }
      // poll reports hang-ups and errors even though only POLLIN was asked for. Any event
      // therefore goes to Pass, where recv tells data from a closed connection.
      const bool broken = (fds[1].revents && !Pass(m_first, m_upstream)) ||
                          (fds[2].revents && !Pass(m_upstream, m_first));
      if (broken) {
        // Shutting down both sockets passes the loss on to both sides. The descriptors stay open
        // until the destructor closes them.
        shutdown(m_first, SHUT_RDWR);
        shutdown(m_upstream, SHUT_RDWR);
      }
    }
  }

  std::uint16_t m_target = 0, m_port = 0;
  int m_listen = -1, m_first = -1, m_upstream = -1;
  std::vector<int> m_held;
  std::atomic<int> m_heldCount{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class KestrelEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    // The variables are set before any child process is started, because a process gets its
    // environment at launch.
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    setenv("HARBORLINE_KSP_KEEP_ALIVE_MS", std::to_string(kKeepAliveMs).c_str(), 1);
    m_devices = testing_support::TempRoot() / "devices.txt";
    std::ofstream(m_devices) << kDevices;
    DWORD id = 0;
    ASSERT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), 0);
    // The provider refuses a second installation.
    EXPECT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), LINEERR_NOMULTIPLEINSTANCE);
  }

  void TearDown() override {
    // The application goes first, then the service and last the exchange, so the provider still
    // has its peer while it stops. Tests that shut the application down themselves set m_app to 0
    // to keep this from happening twice.
    if (m_app) lineShutdown(m_app);
    // A provider stop that hangs or crashes shows only in how tapisrv ends.
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0) << "tapisrv stops KESTREL and ends";
    }
    m_exchange.Stop();
  }

  void PointAt(DWORD port) {
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1"));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", port));
  }

  // Starts the exchange and tapisrv; the number of lines the application sees.
  DWORD StartAll() {
    // The exchange comes first because its port is known only once it runs, and the settings must
    // be in place before the provider reads them. The checks are EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    EXPECT_TRUE(m_exchange.Start(m_devices));
    PointAt(m_exchange.Port());
    EXPECT_TRUE(m_service.Start());
    return Initialize();
  }

  // Negotiation comes first because lineOpen takes the agreed API version. Monitor privilege is
  // enough to receive the line's events.
  HLINE OpenLine(DWORD device) {
    HLINE line = 0;
    DWORD api = 0;
    LINEEXTENSIONID extension{};
    EXPECT_EQ(lineNegotiateAPIVersion(m_app, device, 0x10003, TAPI_VERSION2_0, &api, &extension),
              0);
    EXPECT_EQ(lineOpen(m_app, device, &line, api, 0, 0, LINECALLPRIVILEGE_MONITOR,
                       LINEMEDIAMODE_INTERACTIVEVOICE, nullptr),
              0);
    return line;
  }

  DWORD Initialize() {
    DWORD devices = 0, version = TAPI_VERSION2_0;
    LINEINITIALIZEEXPARAMS params{};
    // TAPI learns from dwTotalSize how much room the structure has, so it must be set before the
    // call. The hidden-window option selects delivery through the callback.
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    EXPECT_EQ(
        lineInitializeEx(&m_app, nullptr, Callback, "kestrel test", &devices, &version, &params),
        0);
    return devices;
  }

  // Returns the whole block, not just the fixed structure: the strings lie behind it and are found
  // by offsets from the block's start. 4096 bytes leave room for both.
  std::vector<BYTE> DevCaps(DWORD device) {
    DWORD api = 0;
    LINEEXTENSIONID extension{};
    EXPECT_EQ(lineNegotiateAPIVersion(m_app, device, 0x10003, TAPI_VERSION2_0, &api, &extension),
              0);
    std::vector<BYTE> block(4096, 0);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(block.data());
    caps->dwTotalSize = static_cast<DWORD>(block.size());
    EXPECT_EQ(lineGetDevCaps(m_app, device, api, 0, caps), 0);
    return block;
  }

  // The condition is tested before each wait, so one that already holds returns at once.
  // Dispatching in the loop matters, because a plain sleep would not deliver the events the
  // condition looks for.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lineWaitForEvents(m_app, 50);
      lineDispatchEvents(m_app);
    }
    return true;
  }

  std::filesystem::path m_devices;
  testing_support::ExchangeProcess m_exchange;
  testing_support::ServiceProcess m_service;
  HLINEAPP m_app = 0;
};

TEST_F(KestrelEndToEnd, EveryDownloadedDeviceIsALineWithItsCapabilities) {
  ASSERT_EQ(StartAll(), std::size(kLines));
  for (DWORD device = 0; device < std::size(kLines); ++device) {
    SCOPED_TRACE(device);
    const std::vector<BYTE> block = DevCaps(device);
    const auto* caps = reinterpret_cast<const LINEDEVCAPS*>(block.data());
    EXPECT_EQ(Text(block, caps->dwLineNameSize, caps->dwLineNameOffset), kLines[device].name);
    // The device-specific block travels as the provider wrote it: UTF-16.
    EXPECT_EQ(Text(block, caps->dwDevSpecificSize, caps->dwDevSpecificOffset),
              Utf16Bytes(kLines[device].kind));
    EXPECT_EQ(Text(block, caps->dwProviderInfoSize, caps->dwProviderInfoOffset),
              "Korvane VRX Service Provider");
    // Permanent ids run in device order, so device 0 has 1000 and device 4 has 1004.
    EXPECT_EQ(caps->dwPermanentLineID, 1000 + device);
    EXPECT_EQ(caps->dwNumAddresses, 1u);
    EXPECT_EQ(caps->dwMediaModes, DWORD{LINEMEDIAMODE_INTERACTIVEVOICE});
  }
}

TEST_F(KestrelEndToEnd, TheLinkStartsWithAliveThenVersionQueryThenKeepAlivesAtTheInterval) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(StartAll(), std::size(kLines));
  // Six messages are the alive command, the version query and at least four keep-alives.
  ASSERT_TRUE(m_exchange.WaitForReceived(6, 10s));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto received = m_exchange.Received();
  EXPECT_EQ(received[0], kAliveCommand);
  EXPECT_EQ(received[1], kVersionQuery);
  for (std::size_t i = 2; i < received.size(); ++i) EXPECT_EQ(received[i], kKeepAlive) << i;
  // Keep-alives never come faster than one per interval.
  const auto keepAlives = static_cast<long>(received.size() - 2);
  // The clock started before the service did, so elapsed covers more than the life of the link.
  // With 1000 ms elapsed, at most 1000 / 200 + 1 = 6 keep-alives are allowed.
  EXPECT_LE(keepAlives, elapsed / std::chrono::milliseconds(kKeepAliveMs) + 1);
}

TEST_F(KestrelEndToEnd, TheExchangeClosingTheLinkClosesEveryOpenLine) {
  ASSERT_EQ(StartAll(), std::size(kLines));
  std::map<HLINE, int> closes;
  for (DWORD device = 0; device < std::size(kLines); ++device) closes[OpenLine(device)] = 0;
  // Three messages mean the first keep-alive has arrived, so the link is past its opening exchange
  // when it is cut.
  ASSERT_TRUE(m_exchange.WaitForReceived(3, 10s));
  m_exchange.Stop();
  // Counts afresh on each call because g_events keeps all earlier events; without the reset the
  // same close would be added again each time. True needs at least one close per line, and the
  // check after the wait then finds duplicates.
  const auto countCloses = [&] {
    for (auto& [line, count] : closes) count = 0;
    // For LINE_CLOSE, hDevice is the line handle. Asking closes.count first keeps a foreign handle
    // from being added to the map by operator[].
    for (const Event& e : g_events)
      if (e.msg == LINE_CLOSE && closes.count(e.hDevice)) ++closes[e.hDevice];
    for (const auto& [line, count] : closes)
      if (count == 0) return false;
    return true;
  };
  ASSERT_TRUE(WaitFor(countCloses, 10s));
  for (const auto& [line, count] : closes) EXPECT_EQ(count, 1) << "line " << line;
}

TEST_F(KestrelEndToEnd, ARefusedConnectionGivesNoLinesAndAStopThatEndsCleanly) {
  // A port that was just free: nothing listens there.
  ASSERT_TRUE(m_exchange.Start(m_devices));
  const DWORD port = m_exchange.Port();
  m_exchange.Stop();
  PointAt(port);
  ASSERT_TRUE(m_service.Start());
  // Initialize itself must still succeed: a provider without lines is not an error for the
  // application.
  EXPECT_EQ(Initialize(), 0u);
  lineShutdown(m_app);
  m_app = 0;
  EXPECT_EQ(m_service.Stop(), 0);
}

// The last application going lets the service shut KESTREL down; the next one starts it again,
// which is how lines come back after the link to the exchange was lost.
TEST_F(KestrelEndToEnd, AfterALostLinkTheNextApplicationGetsWorkingLinesFromTheNewExchange) {
  ASSERT_EQ(StartAll(), std::size(kLines));
  std::vector<HLINE> lines;
  for (DWORD device = 0; device < std::size(kLines); ++device) lines.push_back(OpenLine(device));
  ASSERT_TRUE(m_exchange.WaitForReceived(2, 10s));
  m_exchange.Stop();
  const auto closed = [&] {
    std::size_t count = 0;
    // The comparison adds 1 for a LINE_CLOSE and 0 for anything else.
    for (const Event& e : g_events) count += e.msg == LINE_CLOSE;
    return count == lines.size();
  };
  ASSERT_TRUE(WaitFor(closed, 10s));
  for (HLINE line : lines) lineClose(line);
  // This has to come before the new Initialize, since the provider stops only when the last
  // application has gone. The tapisrv process itself keeps running throughout.
  ASSERT_EQ(lineShutdown(m_app), 0);
  m_app = 0;

  testing_support::ExchangeProcess restarted;
  ASSERT_TRUE(restarted.Start(m_devices));
  // The new exchange has a port of its own, so the setting is rewritten before the provider starts
  // again and reads it.
  PointAt(restarted.Port());
  ASSERT_EQ(Initialize(), std::size(kLines));
  ASSERT_TRUE(restarted.WaitForReceived(1, 10s));
  EXPECT_EQ(restarted.Received()[0], kAliveCommand);
  for (DWORD device = 0; device < std::size(kLines); ++device) {
    const std::vector<BYTE> block = DevCaps(device);
    const auto* caps = reinterpret_cast<const LINEDEVCAPS*>(block.data());
    EXPECT_EQ(Text(block, caps->dwLineNameSize, caps->dwLineNameOffset), kLines[device].name);
    HLINE line = OpenLine(device);
    LINEDEVSTATUS status{};
    status.dwTotalSize = sizeof status;
    EXPECT_EQ(lineGetDevStatus(line, &status), 0) << device;
  }
  lineShutdown(m_app);
  m_app = 0;
  EXPECT_EQ(m_service.Stop(), 0);
}

// KESTREL listed twice, with an exchange that keeps the first connection: the second entry must
// neither hang the service nor take the first one's lines.
TEST_F(KestrelEndToEnd, AProviderListedTwiceStartsOnceAndTheServiceStillStopsOnSignal) {
  constexpr const char* kProvidersKey =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Providers";
  // The second entry is written to the registry by hand because lineAddProvider refuses to install
  // the provider twice, as SetUp checks.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kProvidersKey, "ProviderID1", 77));
  ASSERT_TRUE(
      win::RegWriteString(HKEY_LOCAL_MACHINE, kProvidersKey, "ProviderFilename1", "KESTREL.TSP"));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kProvidersKey, "NumProviders", 2));
  ASSERT_TRUE(m_exchange.Start(m_devices));
  HoldingProxy proxy;
  ASSERT_TRUE(proxy.Start(m_exchange.Port()));
  // The provider is sent to the proxy, not to the exchange. A second connection would be accepted
  // there and left unanswered, and Held would count it.
  PointAt(proxy.Port());
  ASSERT_TRUE(m_service.Start());

  // Five lines, not ten: the second entry adds none.
  ASSERT_EQ(Initialize(), std::size(kLines));
  for (DWORD device = 0; device < std::size(kLines); ++device) {
    HLINE line = OpenLine(device);
    LINEDEVSTATUS status{};
    status.dwTotalSize = sizeof status;
    EXPECT_EQ(lineGetDevStatus(line, &status), 0) << device;
  }
  EXPECT_EQ(proxy.Held(), 0) << "no second connection";
  EXPECT_EQ(m_service.Stop(), 0) << "ended by itself on SIGTERM";
}

}  // namespace
