// Event intake: frames from a loopback socket through the link's reader, the event handler and
// the line handler, at trace levels None and 2, against the reference reader (the same frames
// through a loopback socket, each read field by field into a fixed record) in the same run; the
// raw loopback pump is shown beside it; and the process's peak memory while a flood is taken at
// level 2.
//   kestrel_intake_bench [events] [flood events]   (a flood of 0 leaves level 2 out, to profile
//   level None alone)
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_link.h"
#include "bench_support.h"
#include "link/event_handler.h"
#include "link/socket.h"
#include "link/trace.h"
#include "provider/line_handler.h"
#include "reference_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Bytes;

constexpr int kDigitalStation = 2;

Bytes DeviceField(const std::string& number) {
  Bytes field;
  for (char c : number) field.push_back(static_cast<std::uint8_t>(c - '0'));
  field.resize(4, 0xFF);
  return field;
}

Bytes Header(char letter, const std::string& number) {
  Bytes payload{static_cast<std::uint8_t>(letter), 0xFF, 0xFF};
  const Bytes field = DeviceField(number);
  payload.insert(payload.end(), field.begin(), field.end());
  payload.push_back(1);
  return payload;
}

// A connected event between two known stations without requests: decoded, looked up, dropped.
Bytes ConnectedEvent() {
  Bytes payload = Header('E', "201");
  const Bytes other = DeviceField("202");
  payload.insert(payload.end(), other.begin(), other.end());
  payload.push_back(0);
  return payload;
}

Bytes DeviceRecord(const std::string& number) {
  Bytes payload = Header('A', number);
  payload.push_back(kDigitalStation);
  return payload;
}

// The link as the supervisor leaves it once in service, fed by a plain loopback socket.
class Intake {
 public:
  bool Start() {
    KSPLineHandler& handler = KSPLineHandler::Instance();
    handler.ResetDeviceTable();
    handler.AddLineDevice("201", kDigitalStation, 0);
    handler.AddLineDevice("202", kDigitalStation, 0);
    std::uint16_t port = 0;
    const int listener = bench::Listen(&port);
    if (listener < 0) return false;
    auto socket = std::make_shared<TSPSocket>();
    if (socket->Connect("127.0.0.1", port, SOCK_STREAM) != 1) return false;
    m_peer = bench::AcceptOne(listener);
    ::close(listener);
    if (m_peer < 0) return false;
    return bench::RaiseLink(std::move(socket), m_handler);
  }

  void Stop() {
    bench::LowerLink(m_handler);
    ::close(m_peer);
    KSPLineHandler::Instance().ResetDeviceTable();
  }

  // Events per second: count events and a new device's record as the mark that all were taken.
  double Run(std::size_t count) {
    const std::string mark = std::to_string(1000 + ++m_runs);
    const auto began = Clock::now();
    std::thread sender([&] {
      bench::SendFrames(m_peer, ConnectedEvent(), count);
      const Bytes record = bench::Frame(DeviceRecord(mark));
      bench::WriteAll(m_peer, record.data(), record.size());
    });
    const auto limit = began + std::chrono::seconds(300);
    while (!KSPLineHandler::Instance().FindLineDeviceByNumber(mark) && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    sender.join();
    return static_cast<double>(count + 1) / seconds;
  }

 private:
  KSPEventHandler m_handler;
  int m_peer = -1;
  int m_runs = 0;
};

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

}  // namespace

int main(int argc, char** argv) {
  const std::size_t events = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const std::size_t flood = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
  if (bench::MakeTempRoot("kestrel-intake-bench").empty()) return 1;

  // The references swing with the machine's load: the median of three runs each.
  std::vector<double> pumps;
  std::vector<double> references;
  std::uint64_t check = 0;
  for (int i = 0; i < 3; ++i) {
    pumps.push_back(bench::RawPumpFramesPerSecond(ConnectedEvent(), events));
    references.push_back(bench::ReferenceReaderFramesPerSecond(ConnectedEvent(), events, &check));
  }
  std::sort(pumps.begin(), pumps.end());
  std::sort(references.begin(), references.end());
  const double raw = pumps[1];
  const double reference = references[1];

  Intake intake;
  if (!intake.Start()) {
    std::fprintf(stderr, "the link did not start\n");
    return 1;
  }
  KSPVRXDebugTracer tracer;
  if (!tracer.Start()) {
    std::fprintf(stderr, "the trace writer did not start\n");
    return 1;
  }
  // The flood first, so that its peak is measured from the idle service.
  gnKSPTraceLevel.store(2);
  const long idleKb = bench::ResidentKb();
  if (flood > 0) intake.Run(flood);
  const long peakKb = bench::PeakResidentKb();
  const double levelTwo = flood > 0 ? intake.Run(events) : 0;

  gnKSPTraceLevel.store(KSP_TRACE_NONE);
  intake.Run(events / 10);  // the caches warmed for the new level
  const double levelNone = intake.Run(events);
  tracer.Stop();
  intake.Stop();

  const std::string referenceText = bench::Format("reference reader %.2f M/s", reference / 1e6);
  bench::PrintRow("reference reader (fields into a fixed record)",
                  bench::Format("%.2f M/s", reference / 1e6),
                  bench::Format("raw pump %.2f M/s", raw / 1e6),
                  bench::Format("%.3fx", reference / raw), "-", "-");
  bench::PrintRow("intake, trace level 0 (None)", bench::Format("%.3f M/s", levelNone / 1e6),
                  referenceText, bench::Format("%.3fx", levelNone / reference), ">= 0.25x",
                  Verdict(levelNone >= 0.25 * reference));
  bench::PrintRow("intake, trace level 2", bench::Format("%.3f M/s", levelTwo / 1e6),
                  bench::Format("level 0 %.3f M/s", levelNone / 1e6),
                  bench::Format("%.3fx", levelTwo / levelNone), ">= 0.25x",
                  Verdict(levelTwo >= 0.25 * levelNone));
  const double growthMb = static_cast<double>(peakKb - idleKb) / 1024.0;
  bench::PrintRow("peak memory, " + std::to_string(flood) + "-event flood at level 2 (in process)",
                  bench::Format("%.1f MB", static_cast<double>(peakKb) / 1024.0),
                  bench::Format("idle %.1f MB", static_cast<double>(idleKb) / 1024.0),
                  bench::Format("+%.1f MB", growthMb), "<= +20 MB", Verdict(growthMb <= 20.0));
  // The reference's sum is printed so that no field read is left out.
  std::printf("reference check %llu\n", static_cast<unsigned long long>(check));
  return 0;
}
