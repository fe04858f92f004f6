// Console's BLF on the real chain, offscreen: the test exchange with 5000 stations, tapisrv with
// KESTREL, and Console's frame in this process showing them as one group.
//  - Console's resident memory with the 5000 lamps shown (to beat: 150 MB for the whole Console),
//    and how long the view takes to refill that group;
//  - calls made, answered and ended at the exchange at about 195 lamp changes a second, which
//    is about 28 calls a second (seven lamp changes a call; bench/storm drives 200 and 1000): the
//    time from the exchange's command to the lamp painted in its new state, p50 and p99 (to
//    beat: 16 ms, one frame), split at the engine's report of the line's new state into the
//    chain's part (exchange, KESTREL, tapisrv, libtapi, the engine) and Console's windows' part;
//    with it, how much of the run the GUI thread spends on the CPU and how many lamps it paints
//    per reported change, since an event that arrives during a paint waits for it.
//   console_blf_bench [commands]
#include <time.h>

#include <QListView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/ratio_bench.h"
#include "bench_support.h"
#include "console/messages.h"
#include "testing/blf_chain.h"
#include "ui/message_box.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStations = 5000;
constexpr int kPairs = 5;
// Four commands per call (call, answer, both hang up) change seven lamps: one command every
// 9 ms is about 194 lamp changes a second.
constexpr auto kCommandInterval = 9ms;
constexpr double kMemoryTargetMb = 150;
constexpr double kLatencyTargetMs = 16;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// CPU time of the calling thread.
Clock::duration ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::string Station(int i) { return std::to_string(1000 + i); }

// The stations 1000..5999 and the operator's 9999, every one a digital station.
std::vector<exchange::Device> Office() {
  std::vector<exchange::Device> devices;
  for (int i = 0; i < kStations; ++i) devices.push_back({Station(i), exchange::kDigitalStation, 1});
  devices.push_back({"9999", exchange::kDigitalStation, 1});
  return devices;
}

void MeasureMemoryAndRefill(blf_chain::BLFChain& chain) {
  CViewBLF& view = *chain.View();
  const double residentMb = static_cast<double>(bench::ResidentKb()) / 1024.0;
  std::printf("lamps shown: %d\n", view.GetList().GetItemCount());
  bench::PrintRow(
      "Console resident, 5000 lamps shown", bench::Format("%.1f MB", residentMb), "-", "-",
      bench::Format("<= %.0f MB", kMemoryTargetMb),
      Verdict(view.GetList().GetItemCount() == kStations + 1 && residentMb <= kMemoryTargetMb));
  std::vector<double> refills;
  for (int i = 0; i < 10; ++i) {
    const Clock::time_point start = Clock::now();
    view.SendMessage(WMUSER_BLF_GROUP_CHANGED, 0, 0);
    refills.push_back(Ms(Clock::now() - start));
  }
  std::sort(refills.begin(), refills.end());
  bench::PrintRow("BLF group of 5000 lamps refilled", bench::Format("%.1f ms", refills[5]), "-",
                  "-", "-", "-");
}

// The frame notes when the engine reports each line's state change, as the engine sends it.
class TimingFrame : public CMainFrame {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMUSER_CALL_STATE && m_onCallState) m_onCallState(static_cast<int>(lParam));
    return CMainFrame::WindowProc(message, wParam, lParam);
  }
  std::function<void(int line)> m_onCallState;
};

// The callee's lamp of each pair: the state it is to be painted in next, when the command that
// changes it was written to the exchange, and when the engine reported the line's change.
struct Pending {
  LampState state;
  Clock::time_point sent;
  std::optional<Clock::time_point> reported;
};

void PrintLatency(const char* name, const std::vector<double>& ms, const std::string& reference,
                  bool pass) {
  std::vector<double> us;
  for (double value : ms) us.push_back(value * 1000.0);
  const bench::Latency figures = bench::Percentiles(us);
  bench::PrintRow(name,
                  bench::Format("p99 %.2f ms", figures.p99Us / 1000.0) +
                      bench::Format(", p50 %.2f ms", figures.p50Us / 1000.0),
                  reference, "-", bench::Format("p99 <= %.0f ms", kLatencyTargetMs),
                  Verdict(pass && figures.p99Us / 1000.0 <= kLatencyTargetMs));
}

void MeasureLatency(blf_chain::BLFChain& chain, int commands) {
  CViewBLF& view = *chain.View();
  auto& frame = dynamic_cast<TimingFrame&>(*chain.Frame());
  CTAPILine& tapi = chain.Document()->m_tapi;
  std::vector<int> calleeLines, calleeRows;
  for (int pair = 0; pair < kPairs; ++pair) {
    calleeLines.push_back(tapi.FindLineByTel(Station(2 * pair + 2)));
    calleeRows.push_back(view.GetLamps().FindRowOfLine(calleeLines.back()));
  }
  std::mutex lock;
  std::map<int, Pending> pending;  // by row
  std::vector<double> total, chainPart, consolePart;
  int missed = 0;
  // Every lamp the list paints and every line change the engine reports: an event waits while
  // the GUI thread paints, so the paints per change say what the GUI thread's time goes on.
  long paints = 0, reports = 0;
  frame.m_onCallState = [&](int line) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(lock);
    ++reports;
    const auto found = pending.find(view.GetLamps().FindRowOfLine(line));
    if (found != pending.end() && !found->second.reported &&
        CBLFLamps::LineState(tapi.m_pLines[static_cast<std::size_t>(line)]) == found->second.state)
      found->second.reported = now;
  };
  view.GetList().SetPaintObserver([&](int row, LampState state) {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(lock);
    ++paints;
    const auto found = pending.find(row);
    if (found == pending.end() || found->second.state != state || !found->second.reported) return;
    total.push_back(Ms(now - found->second.sent));
    chainPart.push_back(Ms(*found->second.reported - found->second.sent));
    consolePart.push_back(Ms(now - *found->second.reported));
    pending.erase(found);
  });

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  const Clock::time_point began = Clock::now();
  const Clock::duration cpuBefore = ThreadCpuTime();
  std::thread driver([&] {
    Clock::time_point next = Clock::now();
    const char* verbs[] = {"call ", "answer ", "hangup ", "hangup "};
    const LampState expected[] = {LAMP_OFFERING, LAMP_CONN, LAMP_IDLE};
    for (int i = 0; i < commands; ++i) {
      const int step = (i / kPairs) % 4;
      const int pair = i % kPairs;
      const std::string caller = Station(2 * pair + 1), callee = Station(2 * pair + 2);
      const std::string command = verbs[step] + (step == 0   ? caller + " " + callee
                                                 : step == 3 ? caller
                                                             : callee);
      std::this_thread::sleep_until(next);
      next += kCommandInterval;
      if (step < 3) {
        std::lock_guard<std::mutex> guard(lock);
        if (pending.count(calleeRows[pair])) ++missed;
        pending[calleeRows[pair]] = {expected[step], Clock::now(), std::nullopt};
      }
      if (!chain.Exchange().Command(command, 2s).empty()) ++failures;
    }
    done = true;
  });
  ui_test::PumpUntil([&] { return done.load(); }, 60000);
  ui_test::PumpUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return pending.empty();
      },
      2000);
  driver.join();
  const double seconds = Ms(Clock::now() - began) / 1000.0;
  const double guiBusyPercent = 100.0 * Ms(ThreadCpuTime() - cpuBefore) / 1000.0 / seconds;
  view.GetList().SetPaintObserver(nullptr);
  frame.m_onCallState = nullptr;
  missed += static_cast<int>(pending.size());
  std::printf(
      "%d commands in %.1f s: about %.0f lamp changes, %.0f calls a second; %zu lamps timed, %d "
      "not painted in their state, %d commands refused\n",
      commands, seconds, commands * 7.0 / 4.0 / seconds, commands / 4.0 / seconds, total.size(),
      missed, failures.load());
  std::printf(
      "Console's GUI thread on the CPU for %.0f%% of the run; %ld lamps painted for %ld line "
      "changes reported\n",
      guiBusyPercent, paints, reports);
  if (total.empty()) {
    bench::PrintRow("lamp painted after the exchange's event", "none painted", "-", "-",
                    bench::Format("p99 <= %.0f ms", kLatencyTargetMs), "FAIL");
    return;
  }
  const bool complete = missed == 0 && failures == 0;
  PrintLatency("exchange event to the engine's line state", chainPart, "-", complete);
  // Console's own part is judged on the lamps it got to paint; what the chain lost is its own.
  PrintLatency("engine's line state to the lamp painted", consolePart, "one frame", true);
  std::vector<double> sorted = chainPart;
  std::sort(sorted.begin(), sorted.end());
  PrintLatency("exchange event to the lamp painted", total,
               bench::Format("the chain alone: p50 %.2f ms", sorted[sorted.size() / 2]), complete);
}

}  // namespace

int main(int argc, char** argv) {
  const int commands = argc > 1 ? std::max(std::atoi(argv[1]), 4 * kPairs) : 800;
  const std::filesystem::path root = bench::MakeRoot();
  if (root.empty()) return 1;
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int status = 0;
  {
    // A box would wait for an operator: say what it said and go on.
    ui::SetMessageBoxHandler([](const ui::MessageBoxRequest& request) {
      std::fprintf(stderr, "message box: %s\n", request.text.c_str());
      return IDOK;
    });
    blf_chain::BLFChain chain(root, Office(), "9999",
                              [] { return std::make_unique<TimingFrame>(); });
    if (!chain.Start(60000)) {
      std::fprintf(stderr, "the chain did not start\n");
      status = 1;
    } else {
      MeasureMemoryAndRefill(chain);
      MeasureLatency(chain, commands);
    }
  }
  std::filesystem::remove_all(root);
  return status;
}
