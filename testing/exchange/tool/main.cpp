// harborline-exchange: the test exchange as a program.
//   harborline-exchange [--port N] [--script FILE] [--devices FILE | --demo] [--commands]
// Listens on 127.0.0.1 (port 0, the default, picks a free one) and prints the port as the first
// line of its output; then prints "recv HEX..." for every frame it receives. Runs the script, if
// any, and serves until it gets SIGTERM or SIGINT. With --devices (a device table, see
// exchange/device_list.h) or --demo (a built-in one) it answers the link start: the alive
// command with the table, the switch-version query, and every keep-alive with a heartbeat.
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
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exchange/call_model.h"
#include "exchange/device_list.h"
#include "exchange/script.h"
#include "exchange/test_exchange.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: harborline-exchange [--port N] [--script FILE] [--devices FILE | --demo] "
               "[--commands]\n");
  return 2;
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
  long port = 0;
  const char* scriptPath = nullptr;
  const char* devicesPath = nullptr;
  bool demo = false;
  bool commands = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return Usage();
    } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      scriptPath = argv[++i];
    } else if (std::strcmp(argv[i], "--devices") == 0 && i + 1 < argc && !demo) {
      devicesPath = argv[++i];
    } else if (std::strcmp(argv[i], "--demo") == 0 && devicesPath == nullptr) {
      demo = true;
    } else if (std::strcmp(argv[i], "--commands") == 0) {
      commands = true;
    } else {
      return Usage();
    }
  }
  // Block the stop signals before any thread starts, so that only sigwait takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  exchange::TestExchange pbx;
  exchange::CallModel calls(pbx);
  if (devicesPath != nullptr) {
    std::ifstream table(devicesPath);
    std::vector<exchange::Device> devices;
    const std::string error =
        table ? exchange::ReadDeviceList(table, &devices) : std::string("cannot read the file");
    if (!error.empty()) {
      std::fprintf(stderr, "harborline-exchange: %s: %s\n", devicesPath, error.c_str());
      return 1;
    }
    pbx.SetDevices(std::move(devices));
  } else if (demo) {
    pbx.SetDevices(exchange::DemoDevices());
  }
  if (devicesPath != nullptr || demo) pbx.AnswerLinkCommands();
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
    std::ifstream script(scriptPath);
    if (!script) {
      std::fprintf(stderr, "harborline-exchange: cannot read %s\n", scriptPath);
      return 1;
    }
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
