// Call states resynchronised with the exchange end to end: the test exchange in this process
// loses events on purpose, tapisrv runs KESTREL, and this process, the TAPI application, reads a
// line's address status, which asks the exchange for the line's calls.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/call_model.h"
#include "tapi/tapi.h"
#include "testing/kestrel_chain.h"
#include "testing/kestrel_lines.h"
#include "testing/processes.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kNumbers[] = {"200", "201", "202"};

// Each line's calls in the order they appeared, and each call's last state.
std::map<DWORD_PTR, std::vector<HCALL>> g_calls;
std::map<HCALL, DWORD> g_states;
std::size_t g_events = 0;

void Callback(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  ++g_events;
  if (msg == LINE_APPNEWCALL) g_calls[instance].push_back(static_cast<HCALL>(p2));
  if (msg == LINE_CALLSTATE) g_states[static_cast<HCALL>(hDevice)] = static_cast<DWORD>(p1);
}

class CallStatusEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_states.clear();
    m_exchange.SetDevices({{"200", exchange::kDigitalStation},
                           {"201", exchange::kDigitalStation},
                           {"202", exchange::kDigitalStation}});
    m_exchange.AnswerLinkCommands();
    m_calls.AnswerCallStatusQueries();
    ASSERT_TRUE(m_exchange.Start());
    ASSERT_TRUE(testing_support::StartKestrel(m_exchange.Port(), &m_service));
    ASSERT_TRUE(
        testing_support::OpenEveryLine(Callback, "call status test", &m_app, &m_lines, kNumbers));
  }

  void TearDown() override {
    if (m_app) lineShutdown(m_app);
    testing_support::StopService(&m_service);
    m_exchange.Stop();
  }

  // Takes the events until none came for a while.
  void Settle() {
    auto quietSince = std::chrono::steady_clock::now();
    const auto deadline = quietSince + 10s;
    std::size_t seen = g_events;
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - quietSince < 400ms) {
      lineWaitForEvents(m_app, 50);
      lineDispatchEvents(m_app);
      if (g_events != seen) {
        seen = g_events;
        quietSince = std::chrono::steady_clock::now();
      }
    }
  }
  void Run(const std::string& error) {
    ASSERT_EQ(error, "");
    Settle();
  }

  // The state of call n (from 1) of a line.
  static DWORD StateOf(int line, std::size_t n) {
    const std::vector<HCALL>& calls = g_calls[static_cast<DWORD_PTR>(line)];
    return n <= calls.size() ? g_states[calls[n - 1]] : 0;
  }

  // A status read, which asks the exchange for the line's calls; then its answer's effects.
  void ReadStatus(const char* number) {
    std::vector<BYTE> bytes(4096, 0);
    auto* status = reinterpret_cast<LINEADDRESSSTATUS*>(bytes.data());
    status->dwTotalSize = static_cast<DWORD>(bytes.size());
    EXPECT_EQ(lineGetAddressStatus(m_lines[number], 0, status), 0);
    Settle();
  }

  exchange::TestExchange m_exchange;
  exchange::CallModel m_calls{m_exchange};
  testing_support::ServiceProcess m_service;
  HLINEAPP m_app = 0;
  std::map<std::string, HLINE> m_lines;
};

}  // namespace

TEST_F(CallStatusEndToEnd, ACallTheExchangeNoLongerHasGoesIdleAndTheOthersKeepTheirState) {
  Run(m_calls.Call("201", "200"));
  Run(m_calls.Answer("200"));
  ASSERT_EQ(StateOf(0, 1), DWORD{LINECALLSTATE_CONNECTED});
  ASSERT_EQ(StateOf(1, 1), DWORD{LINECALLSTATE_CONNECTED});

  // 200 hangs up and the exchange's events of it are lost.
  m_calls.SetQuiet(true);
  Run(m_calls.Hangup("200"));
  m_calls.SetQuiet(false);
  EXPECT_EQ(StateOf(0, 1), DWORD{LINECALLSTATE_CONNECTED});

  // The exchange has no call at 200 any more: its call goes idle.
  ReadStatus("200");
  EXPECT_EQ(StateOf(0, 1), DWORD{LINECALLSTATE_IDLE});
  // 201's call is released at the exchange, waiting for 201's own on-hook: it keeps its state.
  ReadStatus("201");
  EXPECT_EQ(StateOf(1, 1), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(CallStatusEndToEnd, AReleasedCallBecomesTheOfferingTheLineMissed) {
  Run(m_calls.Call("202", "200"));
  Run(m_calls.Answer("200"));
  Run(m_calls.Hangup("202"));
  ASSERT_EQ(StateOf(0, 1), DWORD{LINECALLSTATE_DISCONNECTED});

  // 200 hangs up and 201 rings it, and the line hears of neither.
  m_calls.SetQuiet(true);
  Run(m_calls.Hangup("200"));
  Run(m_calls.Call("201", "200"));
  m_calls.SetQuiet(false);

  // The exchange reports 201 offering: the released call becomes that call.
  ReadStatus("200");
  EXPECT_EQ(StateOf(0, 1), DWORD{LINECALLSTATE_OFFERING});
  std::vector<BYTE> block(4096, 0);
  auto* info = reinterpret_cast<LINECALLINFO*>(block.data());
  info->dwTotalSize = static_cast<DWORD>(block.size());
  ASSERT_EQ(lineGetCallInfo(g_calls[0][0], info), 0);
  EXPECT_EQ(info->dwOrigin, DWORD{LINECALLORIGIN_INTERNAL});
  ASSERT_GT(info->dwCallerIDSize, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data()) + info->dwCallerIDOffset, "201");

  // From there on the exchange's events find it.
  Run(m_calls.Answer("200"));
  EXPECT_EQ(StateOf(0, 1), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(g_calls[0].size(), 1u);
}
