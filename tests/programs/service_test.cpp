// tapisrv as a user meets it: what it logs (to stderr and its log file) when a provider cannot be
// loaded or cannot reach its exchange, how signals end it, and its end after the last
// application when an application started it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/provider_registry.h"
#include "contract/settings_key.h"
#include "process.h"
#include "testing/temp_root.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

using namespace programs_test;

constexpr const char* kTelephonyKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony";

std::filesystem::path RunFile(const char* name) { return win::RuntimeFolder() / name; }
std::string ServiceLog() { return ReadFolder(win::LogFolder() / "tapisrv"); }

// A loopback port that nothing listens on: bound to find a free one, then closed.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  close(fd);
  return ntohs(addr.sin_port);
}

void ListProvider(const std::string& file) {
  DWORD id = 0;
  ASSERT_EQ(tapi::ReserveProviderId(&id), 0);
  ASSERT_EQ(tapi::AddProviderEntry(file, id), 0);
}

const EnvChanges kEnv = {{"HARBORLINE_PROVIDER_PATH", testing_support::LibDir().string()}};

// Starts tapisrv by hand and waits until it serves.
bool StartService(Process& service) {
  return service.Started() &&
         WaitUntil([&] { return service.Err().find("serving") != std::string::npos; }, 30s);
}

TEST(ServiceLog, ARefusedConnectionIsExplainedOnStderrAndInTheLogFile) {
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1"));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", ClosedPort()));
  ListProvider("KESTREL.TSP");
  Process service(Program("tapisrv"), {}, kEnv);
  ASSERT_TRUE(StartService(service)) << service.Err();
  RunProgram(Program("harborline-lines"), {});  // the first application starts the providers
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(), 0);

  for (const std::string& text : {service.Err(), ServiceLog()}) {
    EXPECT_NE(text.find("Connection refused"), std::string::npos) << text;
    EXPECT_NE(text.find("provider KESTREL.TSP"), std::string::npos) << text;
    EXPECT_NE(text.find("started with 0 lines"), std::string::npos) << text;
    EXPECT_NE(text.find("stopped"), std::string::npos) << text;
  }
}

TEST(ServiceLog, AProviderThatCannotBeLoadedIsNamedWithTheReason) {
  ListProvider("NOPE.TSP");
  Process service(Program("tapisrv"), {}, kEnv);
  ASSERT_TRUE(StartService(service)) << service.Err();
  RunProgram(Program("harborline-lines"), {});  // the first application starts the providers
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
  for (const std::string& text : {service.Err(), ServiceLog()}) {
    EXPECT_NE(text.find("cannot load provider NOPE.TSP: not found in the provider folders"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("1 listed provider start with the first application"), std::string::npos)
        << text;
  }
}

TEST(ServiceSignals, TermIntAndHupStopItAndRemoveItsFiles) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    Process service(Program("tapisrv"), {}, kEnv);
    ASSERT_TRUE(StartService(service)) << service.Err();
    ASSERT_TRUE(std::filesystem::exists(RunFile("tapisrv.pid")));
    service.Signal(signal);
    EXPECT_EQ(service.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(RunFile("tapisrv.pid")));
    EXPECT_FALSE(std::filesystem::exists(RunFile("tapisrv.sock")));
    EXPECT_NE(service.Err().find(std::string("stopping on SIG") + sigabbrev_np(signal)),
              std::string::npos)
        << service.Err();
  }
}

pid_t ServicePid() {
  pid_t pid = 0;
  std::ifstream(RunFile("tapisrv.pid")) >> pid;
  return pid;
}

TEST(ServiceLifetime, StartedOnDemandItEndsOnceTheLastApplicationHasGone) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kTelephonyKey, "ServiceIdleSeconds", 1));
  const EnvChanges env = {{"HARBORLINE_TAPISRV", Program("tapisrv").string()}};
  // harborline-lines finds no service and starts one.
  const auto lines = RunProgram(Program("harborline-lines"), {}, env);
  ASSERT_EQ(lines.exitCode, 0) << lines.err;
  const pid_t pid = ServicePid();
  ASSERT_GT(pid, 0);
  // Gone, not only its pid file: its last log lines are written after the file is removed.
  // Nobody may reap it (its parent has ended), so a zombie counts as gone.
  const auto gone = [pid] {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const auto state = stat.rfind(')');
    return stat.empty() || (state != std::string::npos && stat.compare(state, 3, ") Z") == 0);
  };
  const bool ended =
      WaitUntil([&] { return !std::filesystem::exists(RunFile("tapisrv.pid")) && gone(); }, 15s);
  if (!ended) kill(pid, SIGKILL);
  EXPECT_TRUE(ended);
  const std::string log = ServiceLog();
  EXPECT_NE(log.find("on demand"), std::string::npos) << log;
  EXPECT_NE(log.find("an application left; 0 applications"), std::string::npos) << log;
  EXPECT_NE(log.find("no application for 1 second; stopping"), std::string::npos) << log;
}

TEST(ServiceLifetime, StartedByHandItStaysAfterTheLastApplication) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kTelephonyKey, "ServiceIdleSeconds", 1));
  Process service(Program("tapisrv"), {}, kEnv);
  ASSERT_TRUE(StartService(service)) << service.Err();
  ASSERT_EQ(RunProgram(Program("harborline-lines"), {}).exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return service.Err().find("0 applications") != std::string::npos; }));
  // Well past the idle time.
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(service.Running()) << service.Err();
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
}

}  // namespace
