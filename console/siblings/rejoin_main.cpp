// rejoin: brings Console back after its lines were lost (the link to the exchange or the
// telephony service went away). Once the old Console has ended it asks the telephony service
// (which starts on demand) for KESTREL's lines, again and again within a bound, and starts
// Console as soon as one of them opens. It holds its own TAPI instance until Console is up, so
// that the providers are not stopped and started once more in between.
#include <QCoreApplication>

#include <filesystem>
#include <thread>
#include <vector>

#include "console/helpers.h"
#include "console/tapi_line.h"
#include "sibling.h"
#include "tapi/tapi.h"
#include "win/paths.h"
#include "win/program_options.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRejoinLimit = std::chrono::minutes(10);
constexpr auto kRetryPause = std::chrono::seconds(2);

constexpr win::ProgramUsage kProgram{
    "rejoin",
    "Usage: rejoin\n"
    "Waits until the running Console has ended, then until the telephony service answers and\n"
    "KESTREL's lines are in service again (up to ten minutes), then starts Console from this\n"
    "program's folder. Writes what it does to rejoin.log in the log folder.\n"};

void NoEvents(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

bool IsKestrelLine(HLINEAPP app, DWORD device, DWORD* version) {
  LINEEXTENSIONID extension{};
  if (lineNegotiateAPIVersion(app, device, KTR_API_VERSION, KTR_API_VERSION, version, &extension) !=
      0)
    return false;
  std::vector<std::uint8_t> buffer(4096);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
    caps->dwTotalSize = static_cast<DWORD>(buffer.size());
    if (lineGetDevCaps(app, device, *version, 0, caps) != 0) return false;
    if (caps->dwNeededSize > caps->dwTotalSize) {
      buffer.assign(caps->dwNeededSize, 0);
      continue;
    }
    if (caps->dwProviderInfoSize == 0 ||
        std::uint64_t{caps->dwProviderInfoOffset} + caps->dwProviderInfoSize > caps->dwUsedSize)
      return false;
    std::string provider(reinterpret_cast<const char*>(buffer.data()) + caps->dwProviderInfoOffset,
                         caps->dwProviderInfoSize);
    provider.erase(provider.find_last_not_of('\0') + 1);
    return provider == KESTREL_PROVIDER_INFO;
  }
  return false;
}

// KESTREL's lines that open, left open in the list; the rest of the devices are not touched.
std::vector<HLINE> OpenKestrelLines(HLINEAPP app, DWORD devices) {
  std::vector<HLINE> opened;
  for (DWORD device = 0; device < devices; ++device) {
    DWORD version = 0;
    if (!IsKestrelLine(app, device, &version)) continue;
    HLINE line = 0;
    if (lineOpen(app, device, &line, version, 0, 0, LINECALLPRIVILEGE_MONITOR,
                 LINEMEDIAMODE_INTERACTIVEVOICE, nullptr) == 0)
      opened.push_back(line);
  }
  return opened;
}

// Whether KESTREL is among the registered providers: without it no line can come back.
bool KestrelRegistered() {
  std::vector<std::uint8_t> buffer(4096);
  auto* list = reinterpret_cast<LINEPROVIDERLIST*>(buffer.data());
  list->dwTotalSize = static_cast<DWORD>(buffer.size());
  if (lineGetProviderList(KTR_API_VERSION, list) != 0 || list->dwNeededSize > list->dwTotalSize)
    return true;  // not known: the attempts find out
  const auto* entries =
      reinterpret_cast<const LINEPROVIDERENTRY*>(buffer.data() + list->dwProviderListOffset);
  for (DWORD i = 0; i < list->dwNumProviders; ++i) {
    std::string name(
        reinterpret_cast<const char*>(buffer.data()) + entries[i].dwProviderFilenameOffset,
        entries[i].dwProviderFilenameSize);
    name.erase(name.find_last_not_of('\0') + 1);
    if (EqualNoCase(name, "KESTREL.TSP")) return true;
  }
  return false;
}

class TapiInstance {
 public:
  ~TapiInstance() { Shutdown(); }
  // The number of KESTREL's lines in service; -1 when the service did not answer.
  int Open(std::string* problem) {
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    DWORD version = KTR_API_VERSION;
    DWORD devices = 0;
    if (const LONG result =
            lineInitializeEx(&m_app, nullptr, NoEvents, "rejoin", &devices, &version, &params);
        result != 0) {
      m_app = 0;
      *problem = "the telephony service did not answer (error " + std::to_string(result) + ")";
      return -1;
    }
    m_lines = OpenKestrelLines(m_app, devices);
    if (m_lines.empty())
      *problem = std::to_string(devices) + (devices == 1 ? " line" : " lines") +
                 ", none of KESTREL's in service";
    return static_cast<int>(m_lines.size());
  }
  void Shutdown() {
    for (HLINE line : m_lines) lineClose(line);
    m_lines.clear();
    if (m_app) lineShutdown(m_app);
    m_app = 0;
  }

 private:
  HLINEAPP m_app = 0;
  std::vector<HLINE> m_lines;
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  if (argc > 1) return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[1]);
  QCoreApplication app(argc, argv);
  const sibling::Log log("rejoin");
  if (!sibling::WaitForConsoleToEnd(log)) return 1;

  if (!KestrelRegistered()) {
    log.Write("KESTREL is not registered with the telephony service; Console is not started");
    return 1;
  }
  const auto deadline = Clock::now() + kRejoinLimit;
  std::string lastProblem;
  for (int attempt = 1;; ++attempt) {
    TapiInstance tapi;
    std::string problem;
    if (const int lines = tapi.Open(&problem); lines > 0) {
      log.Write(std::to_string(lines) + " of KESTREL's lines in service (attempt " +
                std::to_string(attempt) + ")");
      return sibling::StartConsole(log) ? 0 : 1;
    }
    // The same problem is written once, not once an attempt.
    if (problem != lastProblem) log.Write("attempt " + std::to_string(attempt) + ": " + problem);
    lastProblem = problem;
    // With this the last application, the service stops its providers, and the next attempt
    // starts them afresh: that is how KESTREL connects to the exchange again.
    tapi.Shutdown();
    // A root removed meanwhile (a test's that ended) has nothing left to rejoin.
    if (!std::filesystem::exists(win::RootFolder())) return 1;
    if (Clock::now() + kRetryPause >= deadline) {
      log.Write(
          "KESTREL's lines did not come back within " +
          std::to_string(std::chrono::duration_cast<std::chrono::minutes>(kRejoinLimit).count()) +
          " minutes; Console is not started");
      return 1;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}
