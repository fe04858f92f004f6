// harborline-exchange: the test exchange as a program.
//   harborline-exchange [--port N] [--script FILE] [--devices FILE | --demo] [--passcode CODE]
//                       [--commands]
// Listens on 127.0.0.1 (port 0, the default, picks a free one) and prints the port as the first
// line of its output; then prints "recv HEX..." for every frame it receives. Runs the script, if
// any, and serves until it gets SIGTERM, SIGINT or SIGHUP. With --devices (a device table, see
// exchange/device_list.h) or --demo (a built-in one) it answers the link start: the alive
// command with the table, the switch-version query, and every keep-alive with a heartbeat; and
// it answers the device call-status queries from its calls. With --passcode as well, every
// station of the table answers the programming-service login, accepting that passcode only.
// --demo plays the whole demo office (exchange/office.h): station groups, names, DID numbers,
// station status and features, orbit reports and instant messages besides the calls.
// Exit code 0 after a stop signal, 1 when it cannot start or a script step fails, 2 for a
// command line it does not take. The files are read before the port is printed, so that a
// caller waiting for the port never takes a failed start for a running exchange.
// Scripts may use the call operations (exchange/call_model.h). With --commands it also reads
// script lines from its standard input as they come and answers each with "ok" or
// "error: ..." on its output, so that a test or a person can make calls happen.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exchange/call_control_answers.h"
#include "exchange/call_model.h"
#include "exchange/device_list.h"
#include "exchange/office.h"
#include "exchange/script.h"
#include "exchange/station_data.h"
#include "exchange/test_exchange.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "harborline-exchange",
    "Usage: harborline-exchange [--port N] [--script FILE] [--devices FILE | --demo]\n"
    "                           [--passcode CODE] [--commands]\n"
    "A model exchange for tests and demos on 127.0.0.1; prints its port first, then every frame\n"
    "it receives. Runs until SIGTERM, SIGINT or SIGHUP.\n"
    "  --port N         listen on port N (0, the default, picks a free one)\n"
    "  --script FILE    run the steps of FILE once a client may connect\n"
    "  --devices FILE   answer the link start with the device table of FILE\n"
    "  --demo           play the built-in office of 14 devices, its groups, names and DIDs\n"
    "  --passcode CODE  the stations' programming-service login takes CODE (with a table)\n"
    "  --commands       also read script lines from standard input, answering each with \"ok\"\n"
    "                   or \"error: ...\"\n"};

// A login that takes the passcode, and nothing else programmed, for every station of the table.
exchange::StationData ProgrammingOfStations(const std::vector<exchange::Device>& devices,
                                            const std::string& passcode) {
  exchange::StationData data;
  for (const exchange::Device& device : devices) {
    if (device.type == exchange::kAnalogTrunk || device.type == exchange::kIsdnTrunk) continue;
    exchange::StationProgramming& programming = data.programming[device.number];
    programming.loginReply = {0x00};
    programming.passcode = passcode;
  }
  return data;
}

// Runs the script lines of standard input until it ends or stop is set.
void ReadCommands(exchange::TestExchange& pbx, exchange::CallModel& calls,
                  const std::atomic<bool>& stop) {
  std::string pending;
  char buffer[512];
  while (!stop) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const std::string error = exchange::RunScriptLine(pbx, line, &calls);
      if (error.empty()) {
        std::printf("ok\n");
      } else {
        std::printf("error: %s\n", error.c_str());
      }
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  long port = 0;
  const char* scriptPath = nullptr;
  const char* devicesPath = nullptr;
  bool demo = false;
  bool commands = false;
  const char* passcode = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535)
        return win::RefuseArguments(kProgram, std::string("bad port ") + argv[i]);
    } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      scriptPath = argv[++i];
    } else if (std::strcmp(argv[i], "--devices") == 0 && i + 1 < argc && !demo) {
      devicesPath = argv[++i];
    } else if (std::strcmp(argv[i], "--demo") == 0 && devicesPath == nullptr) {
      demo = true;
    } else if (std::strcmp(argv[i], "--demo") == 0 || std::strcmp(argv[i], "--devices") == 0) {
      return win::RefuseArguments(kProgram, "give --devices or --demo, not both");
    } else if (std::strcmp(argv[i], "--passcode") == 0 && i + 1 < argc) {
      passcode = argv[++i];
    } else if (std::strcmp(argv[i], "--commands") == 0) {
      commands = true;
    } else {
      return win::RefuseArguments(kProgram,
                                  std::string("unknown or incomplete argument ") + argv[i]);
    }
  }
  std::stringstream script;
  if (scriptPath != nullptr) {
    std::ifstream file(scriptPath);
    if (file) script << file.rdbuf();
    script.clear();  // an empty script inserts nothing, which marks the stream failed
    if (!file || file.bad()) {
      std::fprintf(stderr, "harborline-exchange: cannot read %s: %s\n", scriptPath,
                   std::strerror(errno));
      return 1;
    }
  }
  // Block the stop signals before any thread starts, so that only sigwait takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  exchange::TestExchange pbx;
  exchange::Office office(pbx);
  exchange::CallModel& calls = office.Calls();
  if (devicesPath != nullptr) {
    std::ifstream table(devicesPath);
    std::vector<exchange::Device> devices;
    const std::string error = table ? exchange::ReadDeviceList(table, &devices)
                                    : std::string("cannot read the file: ") + std::strerror(errno);
    if (!error.empty()) {
      std::fprintf(stderr, "harborline-exchange: %s: %s\n", devicesPath, error.c_str());
      return 1;
    }
    pbx.SetDevices(std::move(devices));
  } else if (demo) {
    pbx.SetDevices(exchange::DemoDevices());
  }
  if (demo) {
    office.Install(exchange::DemoStationData(pbx.Devices(), passcode ? passcode : ""));
  } else if (devicesPath != nullptr) {
    pbx.AnswerLinkCommands();
    calls.AnswerCallStatusQueries();
    office.Answers().Install();
    // The tables Console asks for at its start (station groups, speed dials, DID and CLI), empty.
    office.Stations().AnswerStatusQueries();
    if (passcode != nullptr) {
      office.Stations().SetData(ProgrammingOfStations(pbx.Devices(), passcode));
      office.Stations().AnswerProgrammingService();
    }
  }
  pbx.SetFrameObserver([](const exchange::Bytes& payload) {
    std::string line = "recv";
    char hex[4];
    for (std::uint8_t byte : payload) {
      std::snprintf(hex, sizeof hex, " %02X", byte);
      line += hex;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  if (!pbx.Start(static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "harborline-exchange: cannot listen on 127.0.0.1 port %ld: %s\n", port,
                 std::strerror(errno));
    return 1;
  }
  std::printf("%u\n", pbx.Port());
  std::fflush(stdout);
  if (scriptPath != nullptr) {
    if (const std::string error = exchange::RunScript(pbx, script, &calls); !error.empty()) {
      std::fprintf(stderr, "harborline-exchange: %s: %s\n", scriptPath, error.c_str());
      return 1;
    }
  }
  std::atomic<bool> stop{false};
  std::thread reader;
  if (commands) reader = std::thread([&] { ReadCommands(pbx, calls, stop); });
  int signal = 0;
  sigwait(&stopSignals, &signal);
  stop = true;
  if (reader.joinable()) reader.join();
  pbx.Stop();
  return 0;
}
