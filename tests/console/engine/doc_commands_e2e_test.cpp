// The document's commands and status panes end to end: Console's document (its start, TAPI and
// databases) over KESTREL, tapisrv and the test exchange in this process, with stand-in windows
// that answer the dialogs and record what the document asked of each view.
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_control_fixture.h"
#include "console/castrel_doc.h"
#include "console/database_files.h"
#include "console/doc_commands.h"
#include "console/option_names.h"
#include "exchange/call_control_answers.h"
#include "exchange/call_model.h"
#include "exchange/station_data.h"
#include "win/debug.h"

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;
using console_test::Message;

// Answers the option dialog and the forward-number prompt as the test set them.
class DocUi : public console_test::RecordingUi {
 public:
  // The number is written only on OK, so after a cancel the caller's string is as it was.
  INT_PTR ForwardNumber(std::string* number) override {
    m_shown.push_back("forward number");
    if (m_forwardAnswer == IDOK) *number = m_forwardNumber;
    return m_forwardAnswer;
  }
  BOOL ShowSendMessage() override {
    m_shown.push_back("send message");
    return TRUE;
  }
  INT_PTR Options(CCastrelDoc&, OPTIONCHANGES* changes) override {
    m_shown.push_back("options");
    // The whole set of changes is copied on OK only. Flags prepared for a cancelled dialog never
    // reach the document.
    if (m_optionsAnswer == IDOK) *changes = m_optionChanges;
    return m_optionsAnswer;
  }

  // Both answers start as cancel, so a test that forgets to set one changes nothing.
  INT_PTR m_forwardAnswer = IDCANCEL;
  std::string m_forwardNumber;
  INT_PTR m_optionsAnswer = IDCANCEL;
  OPTIONCHANGES m_optionChanges;
};

// A view that writes what the document asked of it into one shared list.
template <class Base>
class CommandView : public Base, public IDocCommandView {
 public:
  // The log and the name come first and the rest goes to the base. One template can thus wrap
  // views with different constructors, including ButtonsView, which takes no arguments here.
  template <class... Args>
  CommandView(Texts* log, std::string name, Args&&... args)
      : Base(std::forward<Args>(args)...), m_log(log), m_name(std::move(name)) {}
  void DeleteAllItems() override { Note("delete all"); }
  void RedrawWhole() override { Note("redraw"); }
  void LoadOptions(DWORD infoHelp) override { Note("load options " + std::to_string(infoHelp)); }
  void OnMessageReceived(const std::string& text) override { Note("message " + text); }
  void RemoveMissingBlfGroups() override { Note("remove missing groups"); }
  void EnableParkOrbitButton() override { Note("enable park orbit"); }

 private:
  // The views write to one list, so a test can check the order of requests across views and not
  // just within one.
  void Note(const std::string& what) { m_log->push_back(m_name + ": " + what); }
  Texts* m_log;
  std::string m_name;
};

using CallList = CommandView<console_test::SelectingView>;
using PlainView = CommandView<console_test::RecordingView>;

// The frame and the views hold addresses of other members, so this struct must not be copied. The
// log and the document are declared before the views that point to them.
struct DocWindows {
  DocWindows() {
    frame.m_pActiveView = &incoming;
    frame.m_views = {&incoming, &active, &held, &buttons, &queue, &find, &board};
    // The title and the question are format strings: 200 gives "Harborline Operator - 200", and
    // 200 with 201 gives "From 200 to 201?".
    ui.m_strings = {{IDS_TITLE_FORMAT, "Harborline Operator - %s"},
                    {IDS_CHANGE_OPERATOR_CONFIRM, "From %s to %s?"},
                    {10096, "Recall"}};
  }
  // The main frame is a global pointer. It is cleared before the frame member is destroyed, so the
  // next test does not find a dead frame.
  ~DocWindows() { SetMainFrame(nullptr); }
  DocWindows(const DocWindows&) = delete;
  DocWindows& operator=(const DocWindows&) = delete;

  Texts log;
  DocUi ui;
  console_test::RecordingDocument document;
  CallList incoming{&log, "incoming", ConsoleView::Incoming, &document};
  CallList active{&log, "active", ConsoleView::Active, &document};
  CallList held{&log, "held", ConsoleView::Held, &document};
  CommandView<console_test::ButtonsView> buttons{&log, "buttons"};
  PlainView queue{&log, "queue", ConsoleView::Queue, &document};
  PlainView find{&log, "find", ConsoleView::Find, &document};
  PlainView board{&log, "board", ConsoleView::InfoBoard, &document};
  console_test::RecordingFrame frame;
};

// The windows' side of the document: the titles it sets and the raising of the main window.
class TestDoc : public CCastrelDoc {
 public:
  using CCastrelDoc::CCastrelDoc;
  Texts m_frameTitles;
  int m_nActivated = 0;

 protected:
  void SetFrameTitle(const std::string& title) override { m_frameTitles.push_back(title); }
  void ActivateMainWindow() override { ++m_nActivated; }
};

// Each test gets its own exchange, service and document. A request runs from the document through
// its TAPI session and the service to the exchange, and events return when DispatchUntil pumps
// them. Tests check both ends: the session's fields and windows on one side, the exchange's calls
// on the other.
class DocCommandsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    m_exchange.SetDevices({{"200", exchange::kDigitalStation},
                           {"201", exchange::kDigitalStation},
                           {"202", exchange::kDigitalStation}});
    // The answers are set up before the exchange starts, so even the first queries after a
    // connection get a reply.
    m_calls.AnswerCallStatusQueries();
    m_answers.Install();
    m_exchange.AnswerLinkCommands();
    m_stations.AnswerStatusQueries();
    m_stations.AnswerFeatureCommands();
    SetIMRegisterResult(1);
    ASSERT_TRUE(m_exchange.Start());
    DWORD id = 0;
    ASSERT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), 0);
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1"));
    // The port is known only once the exchange has started, so this setting cannot be written
    // earlier. The service starts after it.
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", m_exchange.Port()));
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", "200"));
    // The databases go into a temporary folder of the test's own, one path per source in
    // DB_SOURCES.
    const auto folder = testing_support::MakeTempDir("db");
    for (const DBSourceInfo& source : DB_SOURCES)
      ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE,
                                      std::string(CONSOLE_REGISTRY_KEY) + "\\" + source.registryKey,
                                      "DBPath", (folder / source.defaultFile).string()));
    ASSERT_TRUE(m_service.Start());

    SetMainFrame(nullptr);  // the document is made before the main frame
    m_doc = std::make_unique<TestDoc>(m_windows.ui);
    ASSERT_EQ(m_doc->m_bTapiReady, 1u);
    m_tapi = m_doc->GetTapiLine();
    m_windows.document.m_pTapi = m_tapi;
    // The operator's number in the registry was 200, so the operator's line must be the first one.
    ASSERT_EQ(m_tapi->GetOperatorLineIndex(), 0);
    SetMainFrame(&m_windows.frame);
  }

  // The parts are taken down in reverse: first the session, then the document, then the service it
  // talked to, and the exchange last.
  void TearDown() override {
    if (m_doc) m_tapi->ShutDown(1);
    m_doc.reset();
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
    m_exchange.Stop();
  }

  // A result of 1 accepts the operator's message log-in or log-out and 0 refuses it. It can be
  // changed during a test and affects the requests that follow.
  void SetIMRegisterResult(int result) {
    exchange::StationData data;
    data.stations["200"].imRegisterResult = result;
    m_stations.SetData(data);
  }

  // Dispatches the session's events until done holds, for at most five seconds.
  bool DispatchUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lineWaitForEvents(m_tapi->m_hLineApp, 20);
      m_tapi->DispatchEvents();
    }
    return true;
  }

  // The operator's calls as "number STATE".
  Texts OperatorCalls() const {
    Texts calls;
    for (const CALLENTRY& entry : m_tapi->m_Calls)
      if (entry.hCall > 1)
        calls.push_back(entry.strNumber + " " + tapi::LineCallStateName(entry.dwState));
    return calls;
  }

  // Each post becomes "wParam lParam" in the order posted. For the availability pane the second
  // number is the new state, so "59147 0" means unavailable.
  Texts StatusBarPosts() const {
    Texts posts;
    for (const Message& message : m_windows.frame.m_posted)
      if (message.message == WMUSER_UPDATE_STATUSBAR)
        posts.push_back(std::to_string(message.wParam) + " " + std::to_string(message.lParam));
    return posts;
  }

  // Gives the view ids of the option posts in posting order, repeats included.
  std::vector<WPARAM> SetupPosts() const {
    std::vector<WPARAM> views;
    for (const Message& message : m_windows.frame.m_posted)
      if (message.message == WMUSER_SETUP_OPTION) views.push_back(message.wParam);
    return views;
  }

  win::DebugCapture m_log;
  // The models below keep a reference to the exchange, so it is declared first and destroyed after
  // them. In the same way m_windows comes before m_doc, which uses its ui.
  exchange::TestExchange m_exchange;
  exchange::CallModel m_calls{m_exchange};
  exchange::CallControlAnswers m_answers{m_exchange, m_calls};
  exchange::StationExchange m_stations{m_exchange};
  testing_support::ServiceProcess m_service;
  DocWindows m_windows;
  std::unique_ptr<TestDoc> m_doc;
  CTAPILine* m_tapi = nullptr;
};

TEST_F(DocCommandsEndToEnd, StartingCallProcessingBringsTheConsoleOnLine) {
  // Park mode is set before the start, so the start has to pass it on to the exchange. The VRXf
  // command in the log shows that it did.
  m_tapi->m_bHeldPark = 1;
  EXPECT_EQ(m_tapi->m_bCallProcessing, 0u);
  m_doc->StartCallProcessing();
  EXPECT_EQ(m_tapi->m_bCallProcessing, 1u);
  EXPECT_TRUE(m_log.Contains("Init Msg Thread Killed"));
  EXPECT_TRUE(m_log.Contains("Diversion History Thread Started"));
  EXPECT_TRUE(m_log.Contains("AfxGetMainWnd()->GetSafeHwnd() succeeded"));
  EXPECT_TRUE(m_log.Contains("[Device Specific Parameter] VRXf")) << "park mode switched on";
  EXPECT_EQ(m_windows.log, Texts{"queue: remove missing groups"});
  // The station's name needs the station passcode, which the operator did not give: the title
  // has no name.
  EXPECT_EQ(m_windows.ui.m_shown.front(), "passcode");
  EXPECT_EQ(m_doc->m_frameTitles, Texts{"Harborline Operator - 200"});
  EXPECT_EQ(m_doc->m_nActivated, 1);

  // Calls are handled from now on.
  ASSERT_EQ(m_calls.Call("201", "200"), "");
  EXPECT_TRUE(
      DispatchUntil([&] { return OperatorCalls() == Texts{"201 LINECALLSTATE_OFFERING"}; }));
}

TEST_F(DocCommandsEndToEnd, WithoutAMainWindowOnlyTheCallHandlingStarts) {
  // The frame exists but has no window. The start must still switch call handling on while it
  // skips the title and the raising of the window.
  m_windows.frame.m_bHasWindow = FALSE;
  m_doc->StartCallProcessing();
  EXPECT_EQ(m_tapi->m_bCallProcessing, 1u);
  EXPECT_TRUE(m_doc->m_frameTitles.empty());
  EXPECT_EQ(m_doc->m_nActivated, 0);
}

TEST_F(DocCommandsEndToEnd, UnavailableSendsNewCallsOnToTheForwardNumberAtTheExchange) {
  m_doc->StartCallProcessing();
  // Starting has already shown the passcode prompt. Clearing the list leaves only what the
  // double-clicks cause.
  m_windows.ui.m_shown.clear();
  // The prompt is expected because no forward number is stored yet.
  ASSERT_TRUE(m_tapi->m_strForwardTel.empty());
  const auto avail = [&] { m_doc->OnDblClkStatusPane(ID_INDICATOR_AVAIL); };

  // Cancelling the prompt leaves the operator available and says nothing.
  avail();
  EXPECT_EQ(m_windows.ui.m_shown, Texts{"forward number"});
  EXPECT_EQ(m_tapi->m_bAvailable, 1u);
  EXPECT_TRUE(StatusBarPosts().empty());

  // A number makes the operator unavailable and is kept for the next start.
  m_windows.ui.m_forwardAnswer = IDOK;
  // The blanks around the number must be trimmed before it is kept and sent, so 202 is stored both
  // in the session and in the registry.
  m_windows.ui.m_forwardNumber = " 202 ";
  avail();
  EXPECT_EQ(m_tapi->m_bAvailable, 0u);
  EXPECT_EQ(m_tapi->m_strForwardTel, "202");
  EXPECT_EQ(ReadOptionString("Forward Tel"), "202");
  EXPECT_EQ(StatusBarPosts(), Texts{"59147 0"});

  // A caller to the operator now rings 202 instead.
  ASSERT_EQ(m_calls.Call("201", "200"), "");
  // The call was made to 200, but the exchange lists it at 202. The operator's own list must be
  // empty as well, or the call would ring in two places.
  EXPECT_TRUE(DispatchUntil([&] { return m_calls.Describe() == Texts{"201 202 ringing"}; }))
      << testing::PrintToString(m_calls.Describe());
  EXPECT_TRUE(DispatchUntil([&] { return OperatorCalls().empty(); }));
  // 201 has to be free again, since it makes the second call further down.
  ASSERT_EQ(m_calls.Hangup("201"), "");
  EXPECT_TRUE(DispatchUntil([&] { return m_calls.Describe().empty(); }));

  // The next double-click asks nothing and makes the operator available again.
  avail();
  // The list still has the two earlier prompts, so this double-click added none.
  EXPECT_EQ(m_windows.ui.m_shown, (Texts{"forward number", "forward number"}));
  EXPECT_EQ(m_tapi->m_bAvailable, 1u);
  EXPECT_EQ(StatusBarPosts(), (Texts{"59147 0", "59147 1"}));
  ASSERT_EQ(m_calls.Call("201", "200"), "");
  EXPECT_TRUE(
      DispatchUntil([&] { return OperatorCalls() == Texts{"201 LINECALLSTATE_OFFERING"}; }));
  EXPECT_EQ(m_calls.Describe(), Texts{"201 200 ringing"});
}

TEST_F(DocCommandsEndToEnd, TheOptionsApplyOnlyThePagesThatChanged) {
  // The pages' values as the dialog reports them; the registry is not read again.
  const auto pageValues = [](OPTIONCHANGES& c) {
    c.strForwardTel = "203";
    c.dwOnAnswer = 2;
    c.dwRealTimeUpdate = 1;
    c.dwInfoHelp = 1;
  };
  pageValues(m_windows.ui.m_optionChanges);

  // Cancelled: nothing is taken.
  m_windows.ui.m_optionsAnswer = IDCANCEL;
  // The flag is set although the dialog is cancelled, so the unchanged answer rule shows that the
  // cancel alone stopped it. The flag stays set for the OK that follows.
  m_windows.ui.m_optionChanges.m_bCallControlChanged = 1;
  m_doc->OnCommand(ID_OPTIONS);
  EXPECT_EQ(m_tapi->m_nOnAnswer, 0u);

  // Call Control and Color alone: the answer rule is taken and the call views repainted;
  // nothing else is taken, posted or sent to the exchange.
  m_windows.ui.m_optionsAnswer = IDOK;
  m_windows.ui.m_optionChanges.m_bColorChanged = 1;
  // The count of messages received so far; the same count afterwards proves that nothing was sent.
  const std::size_t sent = m_exchange.Received().size();
  m_doc->OnCommand(ID_OPTIONS);
  EXPECT_EQ(m_tapi->m_nOnAnswer, 2u);
  // The dialog reported 203 here, but the flag of its page was not set, so the number stays empty.
  // The next two values are held back in the same way.
  EXPECT_TRUE(m_tapi->m_strForwardTel.empty());
  EXPECT_EQ(m_tapi->m_bRealTimeUpdate, 0u);
  EXPECT_EQ(m_tapi->m_bInfoHelp, 0u);
  EXPECT_EQ(m_windows.log, (Texts{"incoming: redraw", "active: redraw", "held: redraw",
                                  "queue: redraw", "find: redraw"}));
  EXPECT_TRUE(SetupPosts().empty());
  EXPECT_EQ(m_exchange.Received().size(), sent);

  // Every page: the views are told in a fixed order, each page's values taken.
  m_windows.log.clear();
  OPTIONCHANGES all;
  // Call Control and Color are left out on purpose. They were covered above, and without them the
  // log below must hold no redraw.
  for (DWORD* flag :
       {&all.m_bGeneralChanged, &all.m_bKeyTelephoneChanged, &all.m_bToolbarChanged,
        &all.m_bColumnsChanged, &all.m_bActiveColumnsChanged, &all.m_bIncomingColumnsChanged,
        &all.m_bHeldColumnsChanged, &all.m_bContactInfoChanged, &all.m_bDisplayChanged,
        &all.m_bBlfTypeChanged, &all.m_bFunctionKeyChanged, &all.m_bBlockedCidChanged})
    *flag = 1;
  pageValues(all);
  // Two of the four phone book sources are switched on. The check below reads internal, external,
  // outbound, CLI and expects 0, 1, 0, 1.
  all.dwExternal = 1;
  all.dwCLI = 1;
  // The star stands for the rest of the number, so 9* blocks 9123.
  all.blockedCids = {"9*"};
  m_doc->ApplyOptionChanges(all);
  EXPECT_EQ(m_tapi->m_strForwardTel, "203");
  EXPECT_EQ(m_tapi->m_bRealTimeUpdate, 1u);
  EXPECT_EQ(m_tapi->m_bInfoHelp, 1u);
  EXPECT_EQ((std::vector<DWORD>{m_tapi->m_bPBookInternal, m_tapi->m_bPBookExternal,
                                m_tapi->m_bPBookOutbound, m_tapi->m_bPBookCLI}),
            (std::vector<DWORD>{0, 1, 0, 1}));
  EXPECT_TRUE(m_doc->IsBlockedNumber("9123"));
  // The comparison includes the order: a view told too early, twice or not at all fails here.
  EXPECT_EQ(SetupPosts(), (std::vector<WPARAM>{132, 130, 164, 165, 134, 167, 385}));
  EXPECT_EQ(m_windows.log, (Texts{"buttons: enable park orbit", "board: load options 1"}));

  // A Columns page whose views did not change tells none of them.
  m_windows.frame.m_posted.clear();
  OPTIONCHANGES columns;
  // Only the page's own flag is set. The separate flags for the active, incoming and held columns
  // stay 0, and those decide which views are told.
  columns.m_bColumnsChanged = 1;
  m_doc->ApplyOptionChanges(columns);
  EXPECT_TRUE(SetupPosts().empty());
}

TEST_F(DocCommandsEndToEnd, EnableMessageChangesNothingWhenTheExchangeRefuses) {
  // Reads the check mark the way the menu does, through the update handler, and also checks that
  // the handler knows the command.
  const auto checked = [&] {
    COMMANDSTATE state;
    EXPECT_TRUE(m_doc->OnUpdateCommand(ID_TOOLS_ENABLE_MESSAGE, &state));
    return state.bChecked;
  };
  // The stored value starts at 0, so the 1 read later must come from the command.
  ASSERT_EQ(WriteOptionDword("IMAutoLogin", 0), 0);
  m_doc->OnCommand(ID_TOOLS_ENABLE_MESSAGE);
  EXPECT_TRUE(checked());
  EXPECT_EQ(ReadOptionDword("IMAutoLogin"), 1u);
  EXPECT_TRUE(m_log.Contains("IM Auto Login Value is written as on-mode"));

  // The log-out is refused: the check mark and the stored value stay.
  SetIMRegisterResult(0);
  m_windows.ui.m_shown.clear();
  m_doc->OnCommand(ID_TOOLS_ENABLE_MESSAGE);
  EXPECT_TRUE(checked());
  EXPECT_EQ(ReadOptionDword("IMAutoLogin"), 1u);
  EXPECT_FALSE(m_log.Contains("written as off-mode"));
  EXPECT_FALSE(m_windows.ui.m_shown.empty()) << "the refusal is shown";

  // Messages reach the dialog and the info board only while enabled.
  EXPECT_TRUE(m_doc->OnInstantMessageReceived("[201] hello"));
  // This switches the state directly. The exchange still refuses at this point, so the command
  // could not have done it.
  m_doc->SetMessageEnabled(0);
  // The result is true even though the text is dropped. Only the two lists below show that it went
  // nowhere.
  EXPECT_TRUE(m_doc->OnInstantMessageReceived("[201] dropped"));
  EXPECT_EQ(m_windows.ui.m_received, Texts{"[201] hello"});
  EXPECT_EQ(m_windows.log, Texts{"board: message [201] hello"});

  // Send Message while disabled logs in first; a refusal opens no dialog.
  m_windows.ui.m_shown.clear();
  m_doc->OnCommand(ID_TOOLS_SEND_MESSAGE);
  EXPECT_FALSE(checked());
  ASSERT_FALSE(m_windows.ui.m_shown.empty());
  EXPECT_NE(m_windows.ui.m_shown.back(), "send message");
  // With the exchange accepting again, the same command logs in first and then opens the dialog,
  // which is why the dialog comes last in the list.
  SetIMRegisterResult(1);
  m_doc->OnCommand(ID_TOOLS_SEND_MESSAGE);
  EXPECT_TRUE(checked());
  EXPECT_EQ(m_windows.ui.m_shown.back(), "send message");
}

TEST_F(DocCommandsEndToEnd, PhoneLinesChangesTheOperatorOnlyWhenConfirmed) {
  m_windows.ui.m_chooserAnswer = IDOK;
  m_windows.ui.m_chooserLine = 0;
  m_doc->OnCommand(ID_PHONE_LINES);
  EXPECT_EQ(m_windows.ui.m_shown, Texts{"chooser"}) << "the operator's own line asks nothing";

  m_windows.ui.m_chooserLine = 1;
  // The question names both numbers, and No must leave the line index and the call lists
  // untouched.
  m_windows.ui.m_boxAnswer = IDNO;
  m_doc->OnCommand(ID_PHONE_LINES);
  EXPECT_EQ(m_windows.ui.m_shown, (Texts{"chooser", "chooser", "box From 200 to 201?"}));
  EXPECT_EQ(m_tapi->GetOperatorLineIndex(), 0);
  EXPECT_TRUE(m_windows.log.empty());

  m_windows.ui.m_boxAnswer = IDYES;
  // The session is marked as logged in, so the change of operator can be seen to clear it.
  m_tapi->m_bLoggedIn = 1;
  m_doc->OnCommand(ID_PHONE_LINES);
  EXPECT_EQ(m_tapi->GetOperatorLineIndex(), 1);
  // The new number is stored too, so it is what the next read of the option gives.
  EXPECT_EQ(ReadOptionString("Operator Tel"), "201");
  EXPECT_EQ(m_tapi->m_bLoggedIn, 0u);
  EXPECT_EQ(m_windows.log,
            (Texts{"active: delete all", "incoming: delete all", "held: delete all"}));
  EXPECT_EQ(m_doc->GetTitle(), "Harborline Operator - 201");
  // One title in the list: neither the unchanged line nor the refused question set one.
  EXPECT_EQ(m_doc->m_frameTitles, Texts{"Harborline Operator - 201"});
}

TEST_F(DocCommandsEndToEnd, LeaveVoiceMessageGoesToTheDestinationAndClearsIt) {
  // Without a destination only the beep sounds.
  m_windows.buttons.m_destination = "  ";
  m_doc->OnCommand(ID_CALL_LEAVE_VOICE_MESSAGE);
  EXPECT_EQ(m_windows.ui.m_beeps, 1);
  EXPECT_FALSE(m_log.Contains("VRXO"));

  m_windows.buttons.m_destination = " 202 ";
  m_doc->OnCommand(ID_CALL_LEAVE_VOICE_MESSAGE);
  // The command's log line and its success line are both checked, since a request could be made
  // and then fail.
  EXPECT_TRUE(m_log.Contains("[Device Specific Parameter] VRXO"));
  EXPECT_TRUE(m_log.Contains("[CTAPILine::ReqDevSpecificLeaveVM] VM succeeded"));
  EXPECT_EQ(m_windows.buttons.m_destination, "");
  // Still one beep, the one from the empty destination: the accepted request sounds none.
  EXPECT_EQ(m_windows.ui.m_beeps, 1);
}

}  // namespace
