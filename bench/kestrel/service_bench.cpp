// KESTREL in tapisrv against the test exchange: the start with 1000 and 5000 devices against the
// exchange's own time to send its device list; a client that negotiates, reads LINEDEVCAPS and
// LINEADDRESSCAPS and opens every one of 5000 lines (Console's start), per request against a
// framed loopback ping-pong; and tapisrv's peak memory while it takes a flood of events at trace
// level 2, against its idle figure.
//   kestrel_service_bench [flood events]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "contract/settings_key.h"
#include "exchange/test_exchange.h"
#include "tapi/tapi.h"
#include "win/paths.h"
#include "win/registry.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Lies outside 1000 to 5999, the numbers Start gives to 5000 stations, so its device event adds a
// station instead of naming a known one.
constexpr const char* kMarkNumber = "9000";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// Set by Callback; Flood clears it before sending and then polls it.
std::atomic<bool> g_markCreated{false};

void Callback(DWORD, DWORD msg, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (msg == LINE_CREATE) g_markCreated = true;
}

exchange::Bytes DeviceField(const std::string& number) {
  exchange::Bytes field;
  for (char c : number) field.push_back(static_cast<std::uint8_t>(c - '0'));
  // Pads to the four bytes of a device field: "201" becomes 2, 0, 1, 0xFF. A number of more than
  // four digits would be cut to its first four.
  field.resize(4, 0xFF);
  return field;
}

// A connected event between the first two stations, neither with a request: taken and dropped.
exchange::Bytes ConnectedEvent() {
  exchange::Bytes payload{'E', 0xFF, 0xFF};
  for (const auto& number : {"1000", "1001"}) {
    const exchange::Bytes field = DeviceField(number);
    payload.insert(payload.end(), field.begin(), field.end());
    // The size is 7 only after the first device field (3 + 4 bytes), so the line byte goes between
    // the two numbers. The second field brings the size to 12 and the last byte makes it 13.
    if (payload.size() == 7) payload.push_back(1);
  }
  payload.push_back(0);
  return payload;
}

// tapisrv with KESTREL, pointed at an exchange of this process that serves count stations.
class Service {
 public:
  ~Service() { Stop(); }

  // The order matters: the exchange is started first, then its port is written to the settings,
  // and only then is tapisrv spawned to connect there. False also means that the client was
  // offered a different number of lines than count.
  bool Start(int count, DWORD debugType) {
    std::vector<exchange::Device> devices;
    for (int i = 0; i < count; ++i)
      devices.push_back({std::to_string(1000 + i), exchange::kDigitalStation, 0});
    m_exchange.SetDevices(std::move(devices));
    m_exchange.AnswerLinkCommands();
    // Times only the sending of the list, from the command's arrival to the end event. StartRow
    // derives its target from this figure, so it must be read after lineInitializeEx has returned.
    m_exchange.OnCommand('a', [this](exchange::TestExchange& self, const exchange::Bytes&) {
      const auto began = Clock::now();
      for (const exchange::Device& device : self.Devices())
        self.Send(exchange::DeviceEvent(device));
      self.Send(exchange::DeviceListEndEvent());
      m_sendMs = Ms(Clock::now() - began);
    });
    if (!m_exchange.Start()) return false;
    win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1");
    win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", m_exchange.Port());
    win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "DebugType", debugType);

    std::string program = HARBORLINE_BIN_DIR "/tapisrv";
    char* argv[] = {program.data(), nullptr};
    // The child gets this process's environment, and with it the provider path that main sets.
    // posix_spawn returns an error number, not -1, hence the test against 0.
    if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    const auto limit = Clock::now() + 60s;
    // The socket's file is the sign that tapisrv can be reached. If it has not appeared after 60 s
    // the loop just ends, and lineInitializeEx decides whether the start failed.
    while (!std::filesystem::exists(win::RuntimeFolder() / "tapisrv.sock") && Clock::now() < limit)
      std::this_thread::sleep_for(1ms);
    // tapisrv starts its providers with the first application, so the link's start runs within
    // lineInitializeEx: the figure also holds the provider's load and the link's connection.
    const auto connected = Clock::now();
    DWORD lines = 0, version = TAPI_VERSION2_0;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    if (lineInitializeEx(&m_app, nullptr, Callback, "bench", &lines, &version, &params) != 0)
      return false;
    m_startMs = Ms(Clock::now() - connected);
    return lines == static_cast<DWORD>(count);
  }

  // Ends the client first, then tapisrv, and the exchange last, so that tapisrv keeps its peer
  // while it shuts down. m_app and m_pid are reset, so the destructor can call this again, or
  // after a Start that failed halfway, without ending anything twice.
  void Stop() {
    if (m_app) lineShutdown(m_app);
    m_app = 0;
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      const auto limit = Clock::now() + 10s;
      // With WNOHANG, 0 means the child is still running; its id or an error ends the loop. After
      // 10 s SIGKILL is sent and a blocking waitpid collects the child, so that no zombie is left
      // before the next service starts.
      while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (Clock::now() > limit) {
          kill(m_pid, SIGKILL);
          waitpid(m_pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(5ms);
      }
      m_pid = -1;
    }
    m_exchange.Stop();
  }

  struct Requests {
    std::vector<double> negotiate, devCaps, addressCaps, open;
  };

  // Console's start: every line negotiated, its capabilities read and opened.
  bool OpenEveryLine(int count, Requests* requests) {
    // One block serves both capability structures in turn, so dwTotalSize is set anew before each
    // call.
    std::vector<BYTE> block(8192);
    for (int device = 0; device < count; ++device) {
      const DWORD id = static_cast<DWORD>(device);
      DWORD api = 0;
      LINEEXTENSIONID extension{};
      auto began = Clock::now();
      // Has to come first for each line: the version agreed on, between 1.3 and 2.0, is what the
      // three calls after it pass as api.
      if (lineNegotiateAPIVersion(m_app, id, 0x10003, TAPI_VERSION2_0, &api, &extension) != 0)
        return false;
      requests->negotiate.push_back(Us(Clock::now() - began));
      auto* caps = reinterpret_cast<LINEDEVCAPS*>(block.data());
      caps->dwTotalSize = static_cast<DWORD>(block.size());
      began = Clock::now();
      if (lineGetDevCaps(m_app, id, api, 0, caps) != 0) return false;
      requests->devCaps.push_back(Us(Clock::now() - began));
      auto* address = reinterpret_cast<LINEADDRESSCAPS*>(block.data());
      address->dwTotalSize = static_cast<DWORD>(block.size());
      began = Clock::now();
      if (lineGetAddressCaps(m_app, id, 0, api, 0, address) != 0) return false;
      requests->addressCaps.push_back(Us(Clock::now() - began));
      HLINE line = 0;
      began = Clock::now();
      // The handle is not kept. The lines stay open until Stop shuts the application down, so the
      // flood runs with all of them open.
      if (lineOpen(m_app, id, &line, api, 0, 0, LINECALLPRIVILEGE_MONITOR,
                   LINEMEDIAMODE_INTERACTIVEVOICE, nullptr) != 0)
        return false;
      requests->open.push_back(Us(Clock::now() - began));
    }
    return true;
  }

  // Events of no consequence, then a new device whose LINE_CREATE says that all were taken.
  bool Flood(std::size_t count, double* seconds) {
    // Cleared before anything is sent, so that an earlier LINE_CREATE cannot end the wait below.
    g_markCreated = false;
    const exchange::Bytes frame = exchange::TestExchange::Frame(ConnectedEvent());
    // Whole frames only. With two length bytes the 13-byte event makes a frame of 15 bytes, so
    // 4369 frames, or 65535 bytes, go into one write.
    const std::size_t perWrite = 64 * 1024 / frame.size();
    exchange::Bytes chunk;
    for (std::size_t i = 0; i < perWrite; ++i)
      chunk.insert(chunk.end(), frame.begin(), frame.end());
    const auto began = Clock::now();
    for (std::size_t sent = 0; sent < count; sent += perWrite) {
      // The last write carries only what is left: for 1,000,000 events at 4369 a write, 228 full
      // writes and then 3868 frames.
      const std::size_t frames = std::min(perWrite, count - sent);
      if (!m_exchange.SendRaw(exchange::Bytes(
              chunk.begin(), chunk.begin() + static_cast<long>(frames * frame.size()))))
        return false;
    }
    // Sent on the same connection after the last event, so it cannot overtake the flood.
    m_exchange.Send(exchange::DeviceEvent({kMarkNumber, exchange::kDigitalStation, 0}));
    const auto limit = began + 300s;
    // The wait is kept to 50 ms at a time so that the deadline is checked even when no event
    // comes. The 300 s run from before the first write, and the time reported includes the
    // sending.
    while (!g_markCreated && Clock::now() < limit) {
      lineWaitForEvents(m_app, 50);
      lineDispatchEvents(m_app);
    }
    *seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return g_markCreated;
  }

  int Pid() const { return m_pid; }
  double StartMs() const { return m_startMs; }
  double SendMs() const { return m_sendMs; }

 private:
  exchange::TestExchange m_exchange;
  pid_t m_pid = -1;
  HLINEAPP m_app = 0;
  double m_startMs = 0;
  // Atomic because the exchange's command handler writes it while the bench thread reads it
  // through SendMs.
  std::atomic<double> m_sendMs{0};
};

void StartRow(int count, DWORD debugType, const Service& service) {
  // A fixed 500 ms for the pause, one and a half times the exchange's own sending time, and 50 ms
  // of slack. If the sending takes 20 ms, the limit is 500 + 30 + 50 = 580 ms.
  const double target = 500 + 1.5 * service.SendMs() + 50;
  bench::PrintRow(
      "start, " + std::to_string(count) + " devices, DebugType " + std::to_string(debugType),
      bench::Format("%.0f ms", service.StartMs()),
      bench::Format("exchange sends in %.1f ms", service.SendMs()),
      bench::Format("+%.0f ms over the pause", service.StartMs() - 500),
      bench::Format("<= %.0f ms", target), Verdict(service.StartMs() <= target));
}

void RequestRow(const char* name, const std::vector<double>& samples, double pingPongUs) {
  // Only the median is judged, so a few slow requests do not fail the row. With a ping-pong of 20
  // us the limit is 30 us.
  const bench::Latency latency = bench::Percentiles(samples);
  bench::PrintRow(std::string(name) + " (5000 lines), p50", bench::Format("%.1f us", latency.p50Us),
                  bench::Format("ping-pong %.1f us", pingPongUs),
                  bench::Format("%.2fx", latency.p50Us / pingPongUs), "<= 1.5x",
                  Verdict(latency.p50Us <= 1.5 * pingPongUs));
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t flood = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  if (bench::MakeTempRoot("kestrel-service-bench").empty()) return 1;
  // Set before any service is spawned, since tapisrv takes its environment from this process.
  setenv("HARBORLINE_PROVIDER_PATH", HARBORLINE_LIB_DIR, 1);
  DWORD providerID = 0;
  if (lineAddProvider("KESTREL.TSP", nullptr, &providerID) != 0) return 1;

  for (const int count : {1000, 5000}) {
    // Declared inside the loop so that its destructor ends tapisrv and the exchange before the
    // next service starts; each of them uses the same socket path and settings key.
    Service untraced;
    if (!untraced.Start(count, 0)) {
      std::fprintf(stderr, "the start with %d devices failed\n", count);
      return 1;
    }
    StartRow(count, 0, untraced);
  }

  // Level 2 is also what KESTREL traces at when "DebugType" is not set.
  Service service;
  if (!service.Start(5000, 2)) {
    std::fprintf(stderr, "the start with 5000 devices at level 2 failed\n");
    return 1;
  }
  StartRow(5000, 2, service);

  Service::Requests requests;
  if (!service.OpenEveryLine(5000, &requests)) {
    std::fprintf(stderr, "a request on the 5000 lines failed\n");
    return 1;
  }
  // Without a rate the rounds run back to back, as the requests of OpenEveryLine do.
  const bench::Latency pingPong = bench::PingPong(20000);
  RequestRow("lineGetDevCaps", requests.devCaps, pingPong.p50Us);
  RequestRow("lineGetAddressCaps", requests.addressCaps, pingPong.p50Us);
  RequestRow("lineOpen", requests.open, pingPong.p50Us);

  std::this_thread::sleep_for(200ms);
  // Taken after the opens, so the memory held for 5000 open lines counts as idle and not as growth
  // from the flood.
  const long idleKb = bench::ResidentKb(service.Pid());
  double seconds = 0;
  if (!service.Flood(flood, &seconds)) {
    std::fprintf(stderr, "the flood was not taken\n");
    return 1;
  }
  // The peak covers the process's whole life, so a higher one reached during the start or the
  // opens counts here too. Idle at 40 MB and a peak of 55 MB give +15 MB, which passes.
  const long peakKb = bench::PeakResidentKb(service.Pid());
  const double growthMb = static_cast<double>(peakKb - idleKb) / 1024.0;
  bench::PrintRow("tapisrv peak memory, " + std::to_string(flood) + "-event flood at level 2",
                  bench::Format("%.1f MB", static_cast<double>(peakKb) / 1024.0),
                  bench::Format("idle %.1f MB", static_cast<double>(idleKb) / 1024.0),
                  bench::Format("+%.1f MB", growthMb), "<= +20 MB", Verdict(growthMb <= 20.0));
  bench::PrintRow("tapisrv flood intake at level 2",
                  bench::Format("%.3f M/s", static_cast<double>(flood) / seconds / 1e6), "-", "-",
                  "-", "-");
  return 0;
}
