// A call storm against the real Console, measured from outside: the test exchange with 5000
// stations and the operator, tapisrv with KESTREL, and the console program offscreen with every
// station in its busy-lamp field. Each call is "call A B", "answer B", "hangup A", "hangup B",
// spread over 300 ms, and changes seven lamps. For each rate it reports the time from the
// command written to the exchange to Console's lamp in its new state (Console's lamp trace),
// how many of the lamp changes sent it showed, Console's CPU share and peak memory and the time
// it took to catch up after the storm's last command. Then the cold start to a painted, working
// window, with 14 and with 5000 devices, split by phase (Console's log).
//   storm_bench [seconds a storm]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "contract/settings_key.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStations = 5000;
constexpr const char* kOperator = "9999";
constexpr const char* kPasscode = "1234";
constexpr double kMemoryTargetMb = 150;

// The lamp states of Console's busy-lamp field a call goes through (LampState's values).
constexpr int kLampIdle = 0, kLampOffering = 1, kLampRingback = 3, kLampConn = 4, kLampDisconn = 8;

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

long long NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::string Station(int i) { return std::to_string(1000 + i); }

fs::path BinDir() { return HARBORLINE_BIN_DIR; }

// Starts a program of the build with its standard streams on the given descriptors (-1: none).
pid_t Spawn(const std::vector<std::string>& args, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, in >= 0 ? in : null, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out >= 0 ? out : null, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out >= 0 ? out : null, STDERR_FILENO);
  std::vector<char*> argv;
  const std::string program = (BinDir() / args[0]).string();
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(null);
  return pid;
}

// SIGTERM, up to five seconds to end, then SIGKILL; reaps it.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Runs a tool of the build to its end, with input on its standard input; true when it succeeded.
bool Run(const std::vector<std::string>& args, const std::string& input = "") {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = Spawn(args, fds[0], -1);
  ::close(fds[0]);
  if (!input.empty()) [[maybe_unused]]
    auto n = ::write(fds[1], input.data(), input.size());
  ::close(fds[1]);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string ReadText(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// CPU seconds (user and system) of a process so far.
double CpuSeconds(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The test exchange with --commands: a thread reads its output, counting the answers.
class Exchange {
 public:
  bool Start(const fs::path& devices, bool demo) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args{"harborline-exchange", "--passcode", kPasscode, "--commands"};
    if (demo) {
      args.push_back("--demo");
    } else {
      args.push_back("--devices");
      args.push_back(devices.string());
    }
    m_pid = Spawn(args, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    m_input = in[1];
    m_reader = std::thread([this, fd = out[0]] { Read(fd); });
    return m_pid > 0 && WaitFor([&] { return m_port.load() != 0; }, 10s);
  }
  ~Exchange() {
    Stop(m_pid);
    if (m_input >= 0) ::close(m_input);
    if (m_reader.joinable()) m_reader.join();
  }
  int Port() const { return m_port; }
  void Write(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(m_input, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  long Answered() const { return m_ok + m_errors; }
  long Errors() const { return m_errors; }

 private:
  void Read(int fd) {
    std::string pending;
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
      std::size_t start = 0;
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
           start = end + 1) {
        const std::string_view line(pending.data() + start, end - start);
        if (m_port == 0)
          m_port = std::atoi(std::string(line).c_str());
        else if (line == "ok")
          ++m_ok;
        else if (line.rfind("error", 0) == 0)
          ++m_errors;
      }
      pending.erase(0, start);
    }
    ::close(fd);
  }

  pid_t m_pid = -1;
  int m_input = -1;
  std::thread m_reader;
  std::atomic<int> m_port{0};
  std::atomic<long> m_ok{0}, m_errors{0};
};

// One lamp change of the trace: when, which lamp, which state.
struct LampChange {
  long long us;
  std::string number;
  int state;
};

std::vector<LampChange> ReadTrace(const fs::path& path, long long fromUs) {
  std::vector<LampChange> changes;
  std::ifstream file(path);
  LampChange change;
  while (file >> change.us >> change.number >> change.state)
    if (change.us >= fromUs) changes.push_back(change);
  return changes;
}

// The exchange, tapisrv and Console in a fresh root; every process stopped at the end.
class Office {
 public:
  explicit Office(int stations) : m_stations(stations) {}
  ~Office() {
    Stop(m_console);
    Stop(m_tapisrv);
    m_exchange.reset();
    if (!m_root.empty()) fs::remove_all(m_root);
  }

  const fs::path& Root() const { return m_root; }
  fs::path Trace() const { return m_root / "lamps.trace"; }
  pid_t Console() const { return m_console; }
  pid_t Tapisrv() const { return m_tapisrv; }
  Exchange& Pbx() { return *m_exchange; }
  const std::string& OperatorTel() const { return m_operator; }

  // Everything up to tapisrv with KESTREL's lines; false with the reason told.
  bool StartService() {
    m_root = bench::MakeTempRoot("storm");
    if (m_root.empty()) return false;
    setenv("HARBORLINE_ROOT", m_root.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    fs::create_directories(m_root / "odbc");
    fs::create_directories(m_root / "data");
    setenv("ODBCSYSINI", (m_root / "odbc").c_str(), 1);
    setenv("ODBCINI", (m_root / "odbc" / "odbc.ini").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HARBORLINE_LAMP_TRACE", Trace().c_str(), 1);
    setenv("HARBORLINE_CONSOLE_PICTURE", (m_root / "console.png").c_str(), 1);
    const bool demo = m_stations == 0;
    m_operator = demo ? "200" : kOperator;
    const fs::path table = m_root / "devices.txt";
    if (!demo) {
      std::ofstream devices(table);
      for (int i = 0; i < m_stations; ++i) devices << Station(i) << " digital-station 1\n";
      devices << kOperator << " digital-station 1\n";
    }
    m_exchange = std::make_unique<Exchange>();
    if (!m_exchange->Start(table, demo)) return Fail("the test exchange did not start");
    const std::string kestrel = std::string("HKLM\\") + KESTREL_KEY;
    const std::string desk = "HKLM\\Software\\Korvane Electronics\\Orlen Desk";
    auto reg = [](std::vector<std::string> args) {
      args.insert(args.begin(), {"harborline-reg", "add"});
      args.push_back("/f");
      return Run(args);
    };
    bool set = reg({kestrel, "/v", "IP Address", "/t", "REG_SZ", "/d", "127.0.0.1"}) &&
               reg({kestrel, "/v", "Port No", "/t", "REG_DWORD", "/d",
                    std::to_string(m_exchange->Port())}) &&
               Run({"harborline-lines", "--add-provider", "KESTREL.TSP"}) &&
               reg({desk + "\\Option", "/v", "Operator Tel", "/t", "REG_SZ", "/d", m_operator}) &&
               Run({"harborline-secret", "Software\\Korvane Electronics\\Orlen Desk\\Option",
                    "Stn Password"},
                   std::string(kPasscode) + "\n");
    for (const char* db : {"DID:Config", "BLF:BLF", "PBook:Pbook", "Log:CallLog"}) {
      const std::string pair = db;
      const std::string key = pair.substr(0, pair.find(':')),
                        file = pair.substr(pair.find(':') + 1) + ".mdb";
      set = set && reg({desk + "\\" + key, "/v", "DBPath", "/t", "REG_SZ", "/d",
                        (m_root / "data" / file).string()});
    }
    if (!set) return Fail("the registry settings failed");
    const long long began = NowUs();
    m_tapisrv =
        Spawn({"tapisrv"}, -1,
              ::open((m_root / "tapisrv.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!WaitFor([&] { return fs::exists(m_root / "run" / "tapisrv.sock"); }, 10s))
      return Fail("tapisrv did not start");
    // Up once KESTREL has downloaded the table and tapisrv lists its lines.
    const std::size_t lines = demo ? 14 : static_cast<std::size_t>(m_stations) + 1;
    if (!WaitFor([&] { return LineCount() >= lines; }, 30s))
      return Fail("tapisrv did not list the exchange's lines");
    m_serviceUpUs = NowUs();
    m_serviceStartMs = static_cast<double>(m_serviceUpUs - began) / 1000.0;
    return true;
  }

  // Console, until its window is painted and its busy-lamp field on line.
  bool StartConsole() {
    m_consoleStartUs = NowUs();
    m_console =
        Spawn({"console"}, -1,
              ::open((m_root / "console.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const bool ready = WaitFor(
        [&] {
          return fs::exists(m_root / "console.png") && LogHas("CViewBLF::OnInitialUpdate] end");
        },
        60s);
    m_readyUs = NowUs();
    if (!ready) return Fail("Console did not come up within 60 s");
    return true;
  }

  // Console again without the window picture, whose saving every second would stall it: the
  // storms measure Console, not the bench's own picture. Waits until its lamps are on line.
  bool RestartConsoleForStorms() {
    Stop(m_console);
    m_console = -1;
    std::error_code error;
    fs::remove_all(m_root / "log" / "Log", error);
    unsetenv("HARBORLINE_CONSOLE_PICTURE");
    m_console = Spawn(
        {"console"}, -1,
        ::open((m_root / "console.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!WaitFor([&] { return LogHas("CViewBLF::OnInitialUpdate] end"); }, 60s))
      return Fail("Console did not come back up within 60 s");
    return true;
  }

  double ServiceStartMs() const { return m_serviceStartMs; }
  double ConsoleReadyMs() const { return static_cast<double>(m_readyUs - m_serviceUpUs) / 1000.0; }

  // Console's log as one text.
  std::string Log() const {
    std::string text;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_root / "log" / "Log", error))
      text += ReadText(entry.path());
    return text;
  }
  bool LogHas(const char* what) const { return Log().find(what) != std::string::npos; }

  // The phases of Console's start from its log's time stamps, in ms from the first line.
  void PrintPhases(const std::string& label) const {
    const std::string log = Log();
    std::istringstream lines(log);
    std::string line;
    std::optional<double> first;
    std::vector<std::pair<std::string, double>> marks;
    const std::vector<std::pair<std::string, std::string>> wanted{
        {"[0:", "lines opening"},
        {"Address = " + m_operator, "operator's line open"},
        {"CViewBLF::OnInitialUpdate", "busy-lamp field start"},
        {"CViewBLF::OnInitialUpdate] end", "busy-lamp field on line"},
    };
    std::map<std::string, bool> seen;
    double last = 0;
    while (std::getline(lines, line)) {
      // "[YYYY:MM:DD HH:MM:SS.mmm]\t..."
      if (line.size() < 25 || line[0] != '[') continue;
      const int h = std::atoi(line.substr(12, 2).c_str()),
                m = std::atoi(line.substr(15, 2).c_str());
      const double s = std::atof(line.substr(18, 6).c_str());
      const double ms = ((h * 60.0 + m) * 60.0 + s) * 1000.0;
      if (!first) first = ms;
      last = ms - *first;
      for (const auto& [text, name] : wanted)
        if (!seen[name] && line.find(text) != std::string::npos) {
          seen[name] = true;
          marks.push_back({name, ms - *first});
        }
    }
    std::printf("%s: tapisrv up %.0f ms after its start; Console's log, ms from its first line:",
                label.c_str(), m_serviceStartMs);
    for (const auto& [name, ms] : marks) std::printf(" %s %.0f;", name.c_str(), ms);
    std::printf(" last line %.0f\n", last);
  }

 private:
  std::size_t LineCount() const {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
    const pid_t pid = Spawn({"harborline-lines"}, -1, fds[1]);
    ::close(fds[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  bool Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return false;
  }

  int m_stations;
  fs::path m_root;
  std::string m_operator;
  std::unique_ptr<Exchange> m_exchange;
  pid_t m_tapisrv = -1, m_console = -1;
  long long m_serviceUpUs = 0, m_consoleStartUs = 0, m_readyUs = 0;
  double m_serviceStartMs = 0;
};

// A lamp change the storm asks for: the lamp, the state, when its command was written.
struct Expected {
  int station;
  int state;
  long long sentUs;
};

struct StormResult {
  double rate = 0;
  long sent = 0, seen = 0;
  double p50Ms = 0, p99Ms = 0, catchUpMs = 0;
  double cpuPercent = 0, peakMb = 0, tapisrvCpuPercent = 0;
  long refused = 0, traced = 0;
  std::map<int, long> missedByState;  // expected changes not seen, by LampState
};

double Percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

StormResult Storm(Office& office, int callsPerSecond, double seconds) {
  const int calls = static_cast<int>(callsPerSecond * seconds);
  struct Command {
    long long dueUs;
    std::string text;
    std::vector<std::pair<int, int>> lamps;  // station, state
  };
  std::vector<Command> commands;
  const long long gapUs = 1000000 / callsPerSecond;
  for (int i = 0; i < calls; ++i) {
    const int pair = i % (kStations / 2);
    const int a = 2 * pair, b = a + 1;
    const long long at = i * gapUs;
    const std::string A = Station(a), B = Station(b);
    commands.push_back(
        {at, "call " + A + " " + B + "\n", {{a, kLampRingback}, {b, kLampOffering}}});
    commands.push_back({at + 100000, "answer " + B + "\n", {{a, kLampConn}, {b, kLampConn}}});
    commands.push_back({at + 200000, "hangup " + A + "\n", {{a, kLampIdle}, {b, kLampDisconn}}});
    commands.push_back({at + 300000, "hangup " + B + "\n", {{b, kLampIdle}}});
  }
  std::stable_sort(commands.begin(), commands.end(),
                   [](const Command& x, const Command& y) { return x.dueUs < y.dueUs; });

  const pid_t console = office.Console();
  const long answeredBefore = office.Pbx().Answered(), errorsBefore = office.Pbx().Errors();
  const double cpuBefore = CpuSeconds(console), tapisrvBefore = CpuSeconds(office.Tapisrv());
  const long long start = NowUs() + 20000;
  std::vector<Expected> expected;
  long long firstCall = 0, lastCall = 0, lastCommand = 0;
  for (const Command& command : commands) {
    const long long due = start + command.dueUs;
    const long long wait = due - NowUs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
    const long long sent = NowUs();
    office.Pbx().Write(command.text);
    if (command.text[0] == 'c') {
      if (firstCall == 0) firstCall = sent;
      lastCall = sent;
    }
    lastCommand = sent;
    for (const auto& [station, state] : command.lamps) expected.push_back({station, state, sent});
  }
  const long long stormEnd = lastCommand;
  const double stormSeconds = static_cast<double>(NowUs() - start) / 1e6;
  const double cpuStorm = CpuSeconds(console) - cpuBefore;
  const double tapisrvStorm = CpuSeconds(office.Tapisrv()) - tapisrvBefore;
  // Every command answered, then until every expected change is in the trace or none arrives
  // for two seconds (at most 30).
  WaitFor(
      [&] {
        return office.Pbx().Answered() - answeredBefore >= static_cast<long>(commands.size());
      },
      10s);
  std::size_t traced = 0;
  long long quietSince = NowUs();
  const long long giveUp = NowUs() + 30000000;
  std::vector<LampChange> changes;
  for (;;) {
    changes = ReadTrace(office.Trace(), start);
    if (changes.size() != traced) {
      traced = changes.size();
      quietSince = NowUs();
    }
    if (changes.size() >= expected.size() || NowUs() - quietSince > 2000000 || NowUs() > giveUp)
      break;
    std::this_thread::sleep_for(50ms);
  }

  // Matched in order, lamp by lamp.
  std::map<std::string, std::vector<const LampChange*>> byLamp;
  for (const LampChange& change : changes) byLamp[change.number].push_back(&change);
  std::map<int, std::size_t> position;
  std::vector<double> latencies;
  long long lastSeen = 0;
  StormResult result;
  for (const Expected& want : expected) {
    const auto& list = byLamp[Station(want.station)];
    // A change not found leaves the place, so that one missing change misses only itself.
    std::size_t& at = position[want.station];
    std::size_t found = at;
    while (found < list.size() &&
           (list[found]->state != want.state || list[found]->us < want.sentUs))
      ++found;
    if (found == list.size()) {
      ++result.missedByState[want.state];
      continue;
    }
    latencies.push_back(static_cast<double>(list[found]->us - want.sentUs) / 1000.0);
    lastSeen = std::max(lastSeen, list[found]->us);
    at = found + 1;
  }
  result.sent = static_cast<long>(expected.size());
  result.seen = static_cast<long>(latencies.size());
  result.rate = calls > 1 ? (calls - 1) / (static_cast<double>(lastCall - firstCall) / 1e6) : 0;
  result.p50Ms = Percentile(latencies, 0.50);
  result.p99Ms = Percentile(latencies, 0.99);
  result.catchUpMs = lastSeen > stormEnd ? static_cast<double>(lastSeen - stormEnd) / 1000.0 : 0;
  result.cpuPercent = 100.0 * cpuStorm / stormSeconds;
  result.tapisrvCpuPercent = 100.0 * tapisrvStorm / stormSeconds;
  result.traced = static_cast<long>(changes.size());
  result.peakMb = static_cast<double>(bench::PeakResidentKb(console)) / 1024.0;
  result.refused = office.Pbx().Errors() - errorsBefore;
  // Quiet again before the next storm.
  std::this_thread::sleep_for(500ms);
  return result;
}

void PrintStorm(int rate, const StormResult& r) {
  const std::string name = "storm " + std::to_string(rate) + " calls/s: ";
  std::printf(
      "%d calls/s asked, %.0f driven; %ld of %ld lamp changes seen, %ld commands refused; "
      "Console's CPU %.0f%% (tapisrv's %.0f%%), peak resident %.1f MB; caught up %.0f ms after "
      "the last command; %ld lamp changes in Console's trace\n",
      rate, r.rate, r.seen, r.sent, r.refused, r.cpuPercent, r.tapisrvCpuPercent, r.peakMb,
      r.catchUpMs, r.traced);
  for (const auto& [state, count] : r.missedByState)
    std::printf("  not seen: %ld changes to lamp state %d\n", count, state);
  const bool all = r.seen == r.sent && r.refused == 0;
  bench::PrintRow(name + "lamp changes seen", bench::Format("%.0f", static_cast<double>(r.seen)),
                  bench::Format("%.0f sent", static_cast<double>(r.sent)),
                  bench::Format("%.3f", r.sent ? static_cast<double>(r.seen) / r.sent : 0), "all",
                  Verdict(all));
  const double latencyTarget = rate <= 50 ? 16 : rate <= 200 ? 50 : 0;
  bench::PrintRow(name + "lamp p99 (p50)",
                  bench::Format("%.1f ms", r.p99Ms) + bench::Format(" (%.1f ms)", r.p50Ms), "-",
                  "-", latencyTarget > 0 ? bench::Format("p99 <= %.0f ms", latencyTarget) : "-",
                  latencyTarget > 0 ? Verdict(all && r.p99Ms <= latencyTarget) : "-");
  bench::PrintRow(name + "caught up after the storm", bench::Format("%.0f ms", r.catchUpMs), "-",
                  "-", rate >= 1000 ? "<= 1000 ms" : "-",
                  rate >= 1000 ? Verdict(all && r.catchUpMs <= 1000) : "-");
  bench::PrintRow(name + "Console CPU, peak memory",
                  bench::Format("%.0f %%", r.cpuPercent) + bench::Format(", %.1f MB", r.peakMb),
                  "-", "-", bench::Format("<= %.0f MB", kMemoryTargetMb),
                  Verdict(r.peakMb <= kMemoryTargetMb));
}

// Cold start: tapisrv up with the exchange's lines, then Console to a painted, working window.
bool ColdStart(int stations, double targetMs, std::unique_ptr<Office>* keep) {
  auto office = std::make_unique<Office>(stations);
  const std::string label =
      stations == 0 ? "14 devices" : std::to_string(stations + 1) + " devices";
  if (!office->StartService() || !office->StartConsole()) {
    bench::PrintRow("cold start, " + label, "did not start", "-", "-", "-", "FAIL");
    return false;
  }
  office->PrintPhases("cold start, " + label);
  const double ms = office->ConsoleReadyMs();
  bench::PrintRow("cold start, " + label + ": tapisrv up to window working",
                  bench::Format("%.0f ms", ms), "-", "-", bench::Format("<= %.0f ms", targetMs),
                  Verdict(ms <= targetMs));
  if (keep) *keep = std::move(office);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // storm_bench [SECONDS [RATE...]]: the storms' length, and only the storms of those rates.
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 4.0;
  std::vector<int> rates;
  for (int i = 2; i < argc; ++i) rates.push_back(std::max(1, std::atoi(argv[i])));
  if (rates.empty()) rates = {50, 200, 1000};
  signal(SIGPIPE, SIG_IGN);
  if (argc <= 2) ColdStart(0, 1000, nullptr);
  std::unique_ptr<Office> office;
  if (!ColdStart(kStations, 3000, &office) || !office->RestartConsoleForStorms()) return 1;
  // The lamps start idle: the trace holds the start's changes, the storms count from their own.
  for (const int rate : rates) PrintStorm(rate, Storm(*office, rate, seconds));
  if (const char* keep = std::getenv("STORM_KEEP_TRACE"))
    fs::copy(office->Root(), keep,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return 0;
}
