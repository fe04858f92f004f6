#pragma once
// Console's call control against the real chain: the test exchange (driven by its commands),
// tapisrv with KESTREL, and the engine in this process with stand-in windows that the test
// selects calls in and reads the Destination field from. Station 200 is the operator's.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/call_control.h"
#include "console/call_info.h"
#include "console/helpers.h"
#include "console/option_names.h"
#include "console/tapi_line.h"
#include "scripted_calls.h"
#include "tapi/error_names.h"
#include "testing/processes.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace console_test {

// A call list that the test selects rows in; the incoming list answers as the engine asks it.
class SelectingView : public RecordingView, public IIncomingView, public ICallListView {
 public:
  using RecordingView::RecordingView;
  void SetListItem(int callIndex, BOOL select) override {
    RecordingView::SetListItem(callIndex, select);
    if (std::find(m_order.begin(), m_order.end(), callIndex) == m_order.end())
      m_order.push_back(callIndex);
  }
  void DeleteItem(int callIndex) override {
    RecordingView::DeleteItem(callIndex);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), callIndex), m_order.end());
  }
  void SetListItem(int index) override { SetListItem(index, FALSE); }
  int GetSelectedCallIndex(BOOL bFirstRow) override {
    if (bFirstRow && !m_order.empty()) return m_order.front();
    return m_selected;
  }

  int m_selected = -1;
  std::vector<int> m_order;  // the rows, top first
};

class ButtonsView : public RecordingView, public IButtonsView {
 public:
  ButtonsView() : RecordingView(ConsoleView::Buttons, nullptr) {}
  void GetDestination(std::string* text) override { *text = TrimBlanks(m_destination); }
  void SetDestination(const std::string& text) override { m_destination = TrimBlanks(text); }
  std::string m_destination;
};

// Keeps what the call control recorded for the diversion history.
class DiversionDocument : public RecordingDocument {
 public:
  void AddDiversion(const std::string& number, BYTE kind, const std::string& trunk,
                    const std::string& target) override {
    m_diversions.push_back(number + " " + std::to_string(kind) + " [" + trunk + "] " + target);
  }
  // Every caller is a contact; the chain keeps where each was sent.
  CCallInfoRecord* SearchContactRecord(const std::string&, DWORD, std::string* name) override {
    *name = "Contact";
    return &m_record;
  }
  void UpdateTransferChain(CCallInfoRecord*, const std::string& number,
                           const std::string& name) override {
    m_chain.push_back(number + " " + name);
  }
  std::vector<std::string> m_diversions, m_chain;
  CCallInfoRecord m_record;
};

struct CallControlWindows {
  CallControlWindows()
      : incoming(ConsoleView::Incoming, &document),
        active(ConsoleView::Active, &document),
        held(ConsoleView::Held, &document) {
    frame.m_pActiveView = &incoming;
    frame.m_views = {&incoming, &active, &held, &buttons};
    ui.m_strings[10046] = "Conference Call";
    ui.m_strings[10090] = "%s is already connected.";
    ui.m_strings[10096] = "Recall";
    ui.m_strings[10175] = "The parking zone %d is in use.";
  }
  ~CallControlWindows() { SetMainFrame(nullptr); }
  CallControlWindows(const CallControlWindows&) = delete;
  CallControlWindows& operator=(const CallControlWindows&) = delete;

  RecordingUi ui;
  DiversionDocument document;
  SelectingView incoming, active, held;
  ButtonsView buttons;
  RecordingFrame frame;
};

inline constexpr const char* kCallControlDevices =
    "200 digital-station\n"
    "201 digital-station\n"
    "202 digital-station\n"
    "203 digital-station\n"
    "700 analog-trunk\n"
    "701 analog-trunk\n";
enum Line { kOperator = 0, k201, k202, k203, kTrunk, kTrunk2 };

class CallControlEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    const auto devices = testing_support::TempRoot() / "devices.txt";
    std::ofstream(devices) << kCallControlDevices;
    DWORD id = 0;
    ASSERT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), 0);
    ASSERT_TRUE(m_exchange.Start(devices, true));
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1"));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", m_exchange.Port()));
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", "200"));
    ASSERT_TRUE(m_service.Start());
  }

  void TearDown() override {
    if (m_tapi) m_tapi->ShutDown(1);
    m_tapi.reset();
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
    m_exchange.Stop();
  }

  // The session with every line open and call processing on; options are read here.
  void StartSession() {
    m_tapi = std::make_unique<CTAPILine>(&m_windows.document, m_windows.ui);
    m_windows.document.m_pTapi = m_tapi.get();
    SetMainFrame(nullptr);
    ASSERT_EQ(m_tapi->Initialize(), 0);
    std::string tel;
    ASSERT_EQ(m_tapi->OpenLines(&tel), 0);
    ASSERT_EQ(m_tapi->GetOperatorLineIndex(), kOperator);
    SetMainFrame(&m_windows.frame);
    m_tapi->m_bCallProcessing = 1;
  }

  // Dispatches events as the GUI loop would until none came for a while.
  void Settle() {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(10);
    auto quietSince = steady_clock::now();
    while (steady_clock::now() < deadline && steady_clock::now() - quietSince < milliseconds(400)) {
      lineWaitForEvents(m_tapi->m_hLineApp, 50);
      if (m_tapi->DispatchEvents() > 0) quietSince = steady_clock::now();
    }
  }

  void Run(const std::string& command) {
    ASSERT_EQ(m_exchange.Command(command), "") << command;
    Settle();
  }

  // The operator's calls as "number STATE", in call-table order.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const CALLENTRY& entry : m_tapi->m_Calls)
      if (entry.hCall > 1) calls.push_back(entry.strNumber + " " + CallStateName(entry.dwState));
    return calls;
  }
  int IndexOf(const std::string& number) const {
    for (std::size_t i = 0; i < m_tapi->m_Calls.size(); ++i)
      if (m_tapi->m_Calls[i].hCall > 1 && m_tapi->m_Calls[i].strNumber == number)
        return static_cast<int>(i);
    return -1;
  }
  static std::string CallStateName(DWORD state) {
    const char* name = tapi::LineCallStateName(state);
    return name ? std::string(name).substr(std::strlen("LINECALLSTATE_")) : std::to_string(state);
  }
  // A line's lamp: the merged state of its calls.
  std::string Lamp(Line line) const {
    return CallStateName(m_tapi->m_pLines[static_cast<std::size_t>(line)].dwLampState);
  }

  // The commands KESTREL sent the exchange since mark (a count of Received()).
  std::vector<testing_support::Bytes> CommandsSince(std::size_t mark) const {
    const auto all = m_exchange.Received();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
  }

  // The operator drops every call and the other parties hang up: nothing is left anywhere.
  void EndAll() {
    // Connected calls are dropped first; a held call is taken back and dropped the next round.
    m_tapi->m_nOnAnswer = 3;
    for (int round = 0; round < 6 && !Calls().empty(); ++round) {
      int held = -1;
      for (int i = 0; i < KTR_MAX_CALLS; ++i) {
        const CALLENTRY& entry = m_tapi->m_Calls[static_cast<std::size_t>(i)];
        if (entry.hCall <= 1) continue;
        if (entry.dwState == LINECALLSTATE_ONHOLD ||
            entry.dwState == LINECALLSTATE_ONHOLDPENDTRANSFER)
          held = i;
        else
          m_tapi->Drop(i);
      }
      Settle();
      if (held >= 0) m_tapi->Unhold(held);
      Settle();
    }
    for (const char* party : {"201", "202", "203", "700", "701"})
      m_exchange.Command(std::string("hangup ") + party);
    Settle();
    EXPECT_TRUE(Calls().empty());
    for (int line = kOperator; line <= kTrunk2; ++line)
      EXPECT_EQ(Lamp(static_cast<Line>(line)), "IDLE") << line;
  }

  // 201 calls the operator, who answers with the call control.
  void ConnectFrom(const std::string& caller) {
    Run("call " + caller + " 200");
    const int index = IndexOf(caller);
    ASSERT_GE(index, 0);
    ASSERT_EQ(m_tapi->Answer(index), 0);
    Settle();
    ASSERT_EQ(m_tapi->CurrentFlag, IndexOf(caller));
    ASSERT_TRUE(m_tapi->HasConnectedCall());
  }

  testing_support::ExchangeProcess m_exchange;
  testing_support::ServiceProcess m_service;
  CallControlWindows m_windows;
  std::unique_ptr<CTAPILine> m_tapi;
};

}  // namespace console_test
