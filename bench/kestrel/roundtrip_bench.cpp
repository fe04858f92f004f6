// The request round trip through KESTREL's half of it: a TSPI request on a line whose step sends
// a command and waits, the writer, the test exchange answering with an initiated event, the
// reader, the event handler and the line handler, up to the completion TAPI is given. Paced at
// 200 and 1000 requests a second, p50 and p99 against the p50 of a framed loopback ping-pong
// paced alike in the same run (the ping-pong's own p99 swings too much to be a yardstick). At
// 1000/s the figures come from at least 10,000 samples.
//   kestrel_roundtrip_bench [requests at 1000/s]
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_link.h"
#include "bench_support.h"
#include "exchange/test_exchange.h"
#include "link/event_handler.h"
#include "link/io_queue.h"
#include "link/socket.h"
#include "link/trace.h"
#include "provider/line_handler.h"
#include "provider/step_result.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kNumber = "201";
constexpr BYTE kCommandLetter = 'M';

// The last completed request; the bench thread sleeps on it as a client waits for its reply.
std::mutex g_lock;
std::condition_variable g_completion;
DRV_REQUESTID g_completed = 0;

void Completed(DRV_REQUESTID requestID, LONG) {
  std::lock_guard guard(g_lock);
  g_completed = requestID;
  g_completion.notify_one();
}

bool WaitForCompletion(DRV_REQUESTID id) {
  std::unique_lock guard(g_lock);
  return g_completion.wait_for(guard, 2s, [id] { return g_completed == id; });
}
void IgnoreLineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// A station whose make-call step sends one command and waits for the initiated event.
class WaitingLine : public KSPTapiLineDevice {
 public:
  WaitingLine()
      : KSPTapiLineDevice(KSPLineHandler::Instance(), kNumber, 0, 1, KSP_TYPE_DIGITAL_STATION) {}

  KSPStepResult LineMakeCall(DRV_REQUESTID, HTAPICALL, LPHDRVCALL, LPCWSTR) override {
    SetContinuation(&KSPTapiLineDevice::MakeCallContinue);
    const BYTE command[] = {0x02, kCommandLetter, 0xFF, 0xFF, 2, 0, 1, 0xFF, 0};
    gKSPIOQueue.Write(command, sizeof command);
    return KSP_STEP_PENDING;
  }
  KSPStepResult MakeCallContinue(KSPReplyCode reply, std::string) override {
    return reply == 50 ? KSP_STEP_DONE : LINEERR_OPERATIONFAILED;
  }
};

bool StartLink(exchange::TestExchange& pbx, KSPEventHandler& handler) {
  pbx.OnCommand(static_cast<char>(kCommandLetter),
                [](exchange::TestExchange& self, const exchange::Bytes&) {
                  self.Send({'I', 0xFF, 0xFF, 2, 0, 1, 0xFF, 1});
                });
  if (!pbx.Start()) return false;
  auto socket = std::make_shared<TSPSocket>();
  if (socket->Connect("127.0.0.1", pbx.Port(), SOCK_STREAM) != 1 || !pbx.WaitForClient(3s))
    return false;
  return bench::RaiseLink(std::move(socket), handler);
}

void StopLink(exchange::TestExchange& pbx, KSPEventHandler& handler) {
  bench::LowerLink(handler);
  pbx.Stop();
}

// Latencies of count requests, one every 1/rate seconds.
std::vector<double> Paced(HDRVLINE hdLine, int rate, int count, DRV_REQUESTID* nextID) {
  std::vector<double> samples;
  const auto period = std::chrono::nanoseconds(1000000000 / rate);
  auto next = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_until(next);
    next += period;
    const DRV_REQUESTID id = ++*nextID;
    HDRVCALL hdCall = 0;
    const auto began = Clock::now();
    if (TSPI_lineMakeCall(id, hdLine, 0x20, &hdCall, u"209", 0, nullptr) != static_cast<LONG>(id))
      break;
    if (!WaitForCompletion(id)) break;
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (bench::MakeTempRoot("kestrel-roundtrip-bench").empty()) return 1;
  gnKSPTraceLevel.store(KSP_TRACE_NONE);
  KSPLineHandler& lines = KSPLineHandler::Instance();
  lines.ResetDeviceTable();
  lines.SetCompletionProc(Completed);
  auto line = std::make_shared<WaitingLine>();
  lines.InsertLineDevice(line);
  HDRVLINE hdLine = 0;
  if (line->LineOpen(0x10, &hdLine, IgnoreLineEvent) != 0) return 1;

  exchange::TestExchange pbx;
  KSPEventHandler handler;
  if (!StartLink(pbx, handler)) {
    std::fprintf(stderr, "the link did not start\n");
    return 1;
  }
  DRV_REQUESTID nextID = 0;
  Paced(hdLine, 1000, requests / 10, &nextID);  // warm-up
  for (const int rate : {200, 1000}) {
    // At 200/s a fifth as many samples, so that both rates take as long.
    const int count = rate == 1000 ? requests : requests / 5;
    const bench::Latency pingPong = bench::PingPong(static_cast<std::size_t>(count), rate);
    const std::vector<double> samples = Paced(hdLine, rate, count, &nextID);
    const bench::Latency latency = bench::Percentiles(samples);
    const bool complete = static_cast<int>(samples.size()) == count;
    const std::string name =
        "round trip KESTREL-exchange-completion, " + std::to_string(rate) + "/s";
    bench::PrintRow(name + ", p50", bench::Format("%.1f us", latency.p50Us),
                    bench::Format("ping-pong p50 %.1f us", pingPong.p50Us),
                    bench::Format("%.2fx", latency.p50Us / pingPong.p50Us), "-",
                    complete ? "-" : "FAIL");
    const bool pass = complete && latency.p99Us <= 10 * pingPong.p50Us;
    bench::PrintRow(name + ", p99 (" + std::to_string(samples.size()) + " samples)",
                    bench::Format("%.1f us", latency.p99Us),
                    bench::Format("ping-pong p50 %.1f us", pingPong.p50Us) +
                        bench::Format(" (its p99 %.1f us)", pingPong.p99Us),
                    bench::Format("%.2fx", latency.p99Us / pingPong.p50Us),
                    rate == 1000 ? "<= 10x" : "-",
                    rate == 1000 ? (pass ? "PASS" : "FAIL") : (complete ? "-" : "FAIL"));
  }
  StopLink(pbx, handler);
  line->LineClose();
  lines.ResetDeviceTable();
  return 0;
}
