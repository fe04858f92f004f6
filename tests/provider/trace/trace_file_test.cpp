// The trace files of a scripted call sequence hold the same lines, time stamps aside, as those
// recorded in scripted_calls.trace: how the lines are made may change, what they say and at
// which level they are written may not. The exchange's events come one operation at a time and
// each is let settle, so every line is there once; the reader, the writer and the event thread
// still interleave their lines, so the lines are compared as a sorted list.
//
// HARBORLINE_WRITE_TRACE=<file> writes the lines of this run there instead of comparing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "exchange/call_model.h"
#include "link/event_handler.h"
#include "link/trace.h"
#include "provider/line_handler.h"
#include "testing/loopback_link.h"
#include "win/debug.h"

namespace {

using namespace std::chrono_literals;

KSPLineHandler& Handler() { return KSPLineHandler::Instance(); }

void AcceptLineEvent(HTAPILINE, HTAPICALL, DWORD message, DWORD_PTR, DWORD_PTR param2, DWORD_PTR) {
  static HTAPICALL next = 0x5000;
  if (message == LINE_NEWCALL) *reinterpret_cast<HTAPICALL*>(param2) = ++next;
}

// Waits until no trace line has come for a while (bounded).
void Settle(const win::DebugCapture& capture) {
  std::size_t seen = capture.Text().size();
  auto quietSince = std::chrono::steady_clock::now();
  const auto limit = quietSince + 10s;
  while (std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(20ms);
    const std::size_t now = capture.Text().size();
    if (now != seen) {
      seen = now;
      quietSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - quietSince > 300ms) {
      return;
    }
  }
}

// The lines of every trace file, with what differs from run to run taken out: time stamps, the
// run's own folder, the loopback ports and the address of the caller's handle.
std::vector<std::string> TraceLines(const std::filesystem::path& folder, const std::string& root) {
  const std::pair<std::regex, const char*> kVarying[] = {
      {std::regex(R"(\d{4}:\d\d:\d\d \d\d:\d\d:\d\d\.\d{3})"), "<time>"},
      {std::regex(R"(127\.0\.0\.1 - \d+)"), "127.0.0.1 - <port>"},
      {std::regex(R"(LPHDRVLINE : 0x[0-9A-F]+)"), "LPHDRVLINE : <address>"}};
  std::vector<std::string> lines;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      for (const auto& [varying, fixed] : kVarying) line = std::regex_replace(line, varying, fixed);
      for (std::size_t at; !root.empty() && (at = line.find(root)) != std::string::npos;)
        line.replace(at, root.size(), "<root>");
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

class TraceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    gnKSPTraceLevel.store(2);
    ASSERT_TRUE(m_tracer.Start());
    m_calls.AnswerCallStatusQueries();
    Handler().ResetDeviceTable();
    Handler().SetDeviceIDBase(0);
    KSPSwitchInfo newExchange;
    newExchange.m_nSystemID = 13;
    Handler().SetSwitchInfo(newExchange);
    ASSERT_TRUE(m_link.Connect());
    link_test::LoopbackLink::BringUp(false);
    ASSERT_EQ(m_events.Start(Handler()), 1);
  }
  void TearDown() override { Close(); }
  // The link, the event thread and the trace writer stopped, once.
  void Close() {
    if (m_closed) return;
    m_closed = true;
    m_events.Stop();
    m_link.Close();
    EXPECT_TRUE(m_events.Join(3000));
    Settle(m_capture);
    Handler().ResetDeviceTable();
    Handler().SetSwitchInfo({});
    m_tracer.Stop();
  }

  win::DebugCapture m_capture;
  KSPVRXDebugTracer m_tracer;
  link_test::LoopbackLink m_link;
  exchange::TestExchange& m_exchange = m_link.Exchange();
  exchange::CallModel m_calls{m_exchange};
  KSPEventHandler m_events;
  bool m_closed = false;
};

TEST_F(TraceFiles, AScriptedCallSequenceWritesTheRecordedLines) {
  const char* rootText = std::getenv("HARBORLINE_ROOT");
  ASSERT_NE(rootText, nullptr);
  const std::string root = rootText;
  win::DebugCapture& capture = m_capture;
  exchange::TestExchange& pbx = m_exchange;
  exchange::CallModel& calls = m_calls;
  Settle(capture);
  const struct {
    const char* number;
    int type;
  } devices[] = {{"200", exchange::kDigitalStation},
                 {"201", exchange::kDigitalStation},
                 {"202", exchange::kDigitalStation},
                 {"203", exchange::kAnalogStation},
                 {"700", exchange::kAnalogTrunk}};
  for (const auto& device : devices) {
    ASSERT_TRUE(pbx.Send(exchange::DeviceEvent({device.number, device.type})));
    Settle(capture);
  }
  ASSERT_TRUE(pbx.Send(exchange::DeviceListEndEvent()));
  Settle(capture);
  HTAPILINE htLine = 0x100;
  for (const char* number : {"200", "201", "202"}) {
    HDRVLINE hdLine = 0;
    ASSERT_EQ(
        Handler().FindLineDeviceByNumber(number)->LineOpen(htLine++, &hdLine, AcceptLineEvent), 0);
  }
  Settle(capture);

  // An internal call answered, held, taken back and transferred, an external call transferred,
  // and the parties hanging up.
  const std::vector<std::function<std::string()>> script = {
      [&] { return calls.Call("201", "200"); },
      [&] { return calls.Answer("200"); },
      [&] { return calls.Hold("200"); },
      [&] { return calls.Retrieve("200"); },
      [&] { return calls.Consult("200", "202"); },
      [&] { return calls.Answer("202"); },
      [&] { return calls.Transfer("200"); },
      [&] { return calls.Hangup("201"); },
      [&] { return calls.Call("700", "200", "5550100", "Caller"); },
      [&] { return calls.Answer("200"); },
      [&] { return calls.Consult("200", "203"); },
      [&] { return calls.Answer("203"); },
      [&] { return calls.Transfer("200"); },
      [&] { return calls.Hangup("203"); },
  };
  for (std::size_t step = 0; step < script.size(); ++step) {
    SCOPED_TRACE(step);
    const std::string wrong = script[step]();
    ASSERT_EQ(wrong, "");
    Settle(capture);
  }

  Close();

  std::vector<std::string> lines = TraceLines(KSPLogFolder(), root);
  ASSERT_GT(lines.size(), 100u);
  if (const char* write = std::getenv("HARBORLINE_WRITE_TRACE")) {
    std::ofstream out(write, std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
    GTEST_SKIP() << "written to " << write;
  }
  std::vector<std::string> expected = ReadLines(KSP_TRACE_EXPECTED);
  ASSERT_FALSE(expected.empty());
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}
