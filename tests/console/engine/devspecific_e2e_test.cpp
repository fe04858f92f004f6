// Console's device-specific requests end to end: the test exchange in this process, tapisrv
// with KESTREL, and the engine with recording windows and its two databases.
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "console/db_session.h"
#include "console/dev_specific.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/option_names.h"
#include "db/connection.h"
#include "exchange/station_data.h"
#include "testing/db_fixture.h"
#include "testing/kestrel_chain.h"
#include "testing/processes.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "win/debug.h"
#include "win/protect.h"
#include "win/registry.h"

namespace {

using namespace std::chrono_literals;
using exchange::Bytes;

// The passcode the exchange accepts for station 201. The last test also searches the log and the
// written files for these digits.
constexpr const char* kPasscode = "8642";

// Builds the 22-byte group head: the number in byte 0, 0xFF in bytes 1 to 3, the name from byte 4
// and zeros after it. "Sales" fills bytes 4 to 8. The copy does not check the length, so a name
// may have at most 18 characters.
exchange::StationGroup Group(BYTE number, const std::string& name,
                             std::vector<std::string> members) {
  exchange::StationGroup group;
  group.head = Bytes(22, 0);
  group.head[0] = number;
  group.head[1] = group.head[2] = group.head[3] = 0xFF;
  std::copy(name.begin(), name.end(), group.head.begin() + 4);
  group.members = std::move(members);
  return group;
}

// Sets up the whole chain for each test: a request goes from m_tapi through tapisrv and KESTREL to
// m_exchange, and the answer comes back as a line event. m_stations supplies the exchange's
// answers, m_windows and m_queue record what the user would see, and the two databases take the
// stored tables.
class ConsoleDevSpecificEndToEnd : public ::testing::Test {
 protected:
  // The order matters. The exchange gets its devices and answers before it starts, KESTREL needs
  // the port of the started exchange, and the operator's number must be in the registry before the
  // lines are opened.
  void SetUp() override {
    m_exchange.SetDevices({{"201", exchange::kDigitalStation},
                           {"202", exchange::kDigitalStation},
                           {"9001", exchange::kAnalogTrunk}});
    m_exchange.AnswerLinkCommands();
    m_stations.AnswerStatusQueries();
    m_stations.AnswerFeatureCommands();
    m_stations.SetData(Data());
    ASSERT_TRUE(m_exchange.Start());
    ASSERT_TRUE(testing_support::StartKestrel(m_exchange.Port(), &m_service, {{"DebugType", 2}}));
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", "201"));
    OpenDatabases();
    m_windows.document.m_pTapi = &m_tapi;
    m_windows.frame.m_views.push_back(&m_queue);
    // The engine is handed the address of m_context, whose sessions and pointers OpenDatabases has
    // just filled in.
    m_tapi.SetBLFData(&m_context, nullptr, nullptr, nullptr);

    // There is no main frame while the engine initializes and opens its lines. It is attached
    // afterwards, so the tests can read the messages posted to it.
    SetMainFrame(nullptr);
    ASSERT_EQ(m_tapi.Initialize(), 0);
    std::string tel;
    ASSERT_EQ(m_tapi.OpenLines(&tel), 0);
    ASSERT_EQ(tel, "201");
    SetMainFrame(&m_windows.frame);
  }

  // Stops the chain from the client down to the exchange, the reverse of the start. The passcode
  // test has already shut down the engine and the service by then, so both steps must bear a
  // second call.
  void TearDown() override {
    m_tapi.ShutDown(1);
    testing_support::StopService(&m_service);
    m_exchange.Stop();
  }

  // The state the exchange starts with. It is built anew on each call, so a test can change its
  // copy and hand it back through SetData.
  static exchange::StationData Data() {
    exchange::StationData data;
    data.groups = {Group(1, "Sales", {"201", "202"}), Group(2, "Night", {"202"})};
    exchange::StationProgramming& programming = data.programming["201"];
    programming.loginReply = {0, 0, 0, 0, 0, 3, 0, 1, 1, 1, 0, 0, 0};
    programming.passcode = kPasscode;
    // Twenty bytes are stored, of which the station information request returns seven.
    programming.stationInfo = Bytes(20, 'i');
    exchange::StationState& state = data.stations["201"];
    state.dnd = true;
    // The exchange's code 18 reaches the operator's line record as forwardType 2.
    state.forwardType = 18;  // on busy
    state.forwardDevice = "202";
    state.imResult = 1;
    state.imRegisterResult = 1;
    return data;
  }

  // Creates both database files, registers them as data sources and only then opens the sessions
  // by those names. The file paths are kept so that tests can read the tables over a connection of
  // their own.
  void OpenDatabases() {
    const std::string blf = db_test::NewDatabase("BLF.mdb").string();
    const std::string config = db_test::NewDatabase("Config.mdb").string();
    Run(config,
        "CREATE TABLE StnGroup (Tel TEXT(20), [Name] TEXT(50), [Use] YESNO, [Checked] YESNO)");
    // Two groups from an earlier list. Group 2 is still on the exchange under another name and is
    // checked; group 9 no longer exists there. Storing the new list must rename the first, keep
    // its check mark and remove the second.
    Run(config, "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('2', 'Old', 1, 1)");
    Run(config, "INSERT INTO StnGroup (Tel, [Name], [Use], [Checked]) VALUES ('9', 'Gone', 1, 0)");
    ASSERT_TRUE(CDBSession::AddDSN(blf, "OrlenDesk BLF"));
    ASSERT_TRUE(CDBSession::AddDSN(config, "OrlenDesk Config"));
    ASSERT_EQ(m_blf.Open("OrlenDesk BLF"), DBOPEN_OK);
    ASSERT_EQ(m_config.Open("OrlenDesk Config"), DBOPEN_OK);
    m_blfFile = blf;
    m_configFile = config;
    m_context.pBLFSession = &m_blf;
    m_context.pConfigSession = &m_config;
    m_context.pTapi = &m_tapi;
    m_context.pUi = &m_windows.ui;
  }

  static void Run(const std::string& file, const std::string& sql) {
    db::Connection connection;
    ASSERT_EQ(connection.OpenFile(file), db::S_OK);
    ASSERT_EQ(connection.Execute(sql), db::S_OK) << sql << ": " << connection.LastError();
  }
  // Returns the first column of each row as text, in the order the query gives. Where a test
  // expects several rows it therefore needs an ORDER BY.
  static std::vector<std::string> Column(const std::string& file, const std::string& sql) {
    std::vector<std::string> values;
    db::Connection connection;
    EXPECT_EQ(connection.OpenFile(file), db::S_OK);
    connection.Query(sql, {}, {}, [&](const db::Row& row) {
      values.push_back(row.Text(0));
      return true;
    });
    return values;
  }

  // Line events are handled only when DispatchEvents is called, so a test that waits for one has
  // to pump them here. The condition is tested before the deadline, so one met by the last
  // dispatch still counts. Each wait is limited to 20 ms, so that a condition met without an event
  // is noticed too.
  bool DispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lineWaitForEvents(m_tapi.m_hLineApp, 20);
      m_tapi.DispatchEvents();
    }
    return true;
  }

  // Whether a command with this letter reached the exchange since mark, and its bytes.
  std::optional<Bytes> Command(std::size_t mark, char letter) const {
    // Works on a copy of the list, so frames that arrive during the search do not disturb it. The
    // letter is the second byte of a frame; shorter frames are passed over.
    const std::vector<Bytes> all = m_exchange.Received();
    for (std::size_t i = mark; i < all.size(); ++i)
      if (all[i].size() >= 2 && all[i][1] == static_cast<BYTE>(letter)) return all[i];
    return std::nullopt;
  }

  // Valid only after OpenLines has found the operator's line, since m_nOperatorLine is used as an
  // index unchecked.
  LINERECORD& Operator() {
    return m_tapi.m_pLines[static_cast<std::size_t>(m_tapi.m_nOperatorLine)];
  }

  // Declared first and so destroyed last, which lets the capture outlive the members that write to
  // the log. The order below matters as well: m_stations refers to m_exchange, and m_queue and
  // m_tapi refer to m_windows.
  win::DebugCapture m_log;
  exchange::TestExchange m_exchange;
  exchange::StationExchange m_stations{m_exchange};
  testing_support::ServiceProcess m_service;
  console_test::ConsoleWindows m_windows;
  console_test::RecordingView m_queue{ConsoleView::Queue, &m_windows.document};
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
  CDBSession m_blf{DBSESSION_BLF}, m_config{DBSESSION_CONFIG};
  std::string m_blfFile, m_configFile;
  CBLFContext m_context;
};

TEST_F(ConsoleDevSpecificEndToEnd, AReplyARefusalATimeOutAndTheLateReply) {
  EXPECT_EQ(m_tapi.ReqDevSpecificClearMessageWaiting("202"), 0);
  const auto before = std::chrono::steady_clock::now();
  // The refusal comes back as the request's own error code. The time limit shows that it ends the
  // wait at once.
  EXPECT_EQ(m_tapi.ReqDevSpecificPage('Z'), LINEERR_INVALADDRESS) << "a zone KESTREL refuses";
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "no wait for a refusal";

  // A request that waits for the exchange's answer, which does not come.
  m_exchange.SetSilent(true);
  // Without an answer the wait times out, the request returns 1 and the cancel VRX0 goes out, five
  // bytes with its NUL.
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupList(), 1);
  EXPECT_TRUE(m_log.Contains("[HandleLineReply] line reply time out"));
  EXPECT_TRUE(m_log.Contains("[Device Specific Parameter] VRX0, size = 5"));
  EXPECT_TRUE(m_log.Contains("lineDevSpecific returned LINEERR_REPLYTIMEOUT"));
  // The abandoned request's reply comes later and is dropped.
  EXPECT_TRUE(
      DispatchUntil([&] { return m_log.Contains("[HandleLineReply] Unknown line reply"); }));
  m_exchange.SetSilent(false);
  // Neither the time-out nor the dropped reply may leave the line marked as waiting.
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupList(), 0) << "the line takes requests again";
}

TEST_F(ConsoleDevSpecificEndToEnd, DoNotDisturbAndForwardOnBusyTogether) {
  // The station's state as the exchange reported it at the link's start.
  m_tapi.RefreshAddressStatus(m_tapi.m_nOperatorLine);
  // The two features show in different places: the forward in the line record, do not disturb in
  // the message for the status bar.
  EXPECT_EQ(Operator().dwForwardState, 1u);
  EXPECT_EQ(Operator().forwardType, 2);
  EXPECT_EQ(Operator().strForwardDest, "202");
  const auto& posted = m_windows.frame.m_posted;
  EXPECT_NE(std::find(posted.begin(), posted.end(),
                      console_test::Message{WMUSER_UPDATE_STATUSBAR, VRX_PANE_DND, IDS_DND_ON}),
            posted.end());
}

TEST_F(ConsoleDevSpecificEndToEnd, TheGroupListIsStoredWhileTheBusyGuardKeepsAStatusEventAway) {
  // The exchange announces a table change to the registered console just before its answer.
  ASSERT_EQ(m_tapi.RegisterApp('1'), 1);
  // Sends the table change as soon as the group request's frame is seen, which puts the event in
  // the middle of the wait. The size is checked first because byte 9 is read.
  m_exchange.SetFrameObserver([this](const Bytes& payload) {
    if (payload.size() > 9 && payload[1] == 'Q' && payload[9] == 'g')
      m_stations.SendDIDChanged("201");
  });
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupList(), 0);
  EXPECT_TRUE(
      m_log.Contains("[CTAPILine::HandleAddressState] ignored while processing device "
                     "specific config requests"));
  // Group 1 is new and unchecked, group 2 has its new name and its old check mark, and group 9 is
  // gone.
  EXPECT_EQ(Column(m_configFile,
                   "SELECT Tel || ' ' || [Name] || ' ' || [Checked] FROM StnGroup "
                   "ORDER BY Tel"),
            (std::vector<std::string>{"1 Sales 0", "2 Night 1"}));

  // The members of one group, then of every group; each table is built anew.
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo("1"), 0);
  EXPECT_EQ(Column(m_blfFile, "SELECT tel FROM [*1] ORDER BY tel"),
            (std::vector<std::string>{"201", "202"}));
  // Sales loses member 201. If the tables were added to instead of rebuilt, 201 would still be in
  // [*1] below.
  exchange::StationData data = Data();
  data.groups[0].members = {"202"};
  m_stations.SetData(data);
  EXPECT_EQ(m_tapi.ReqDevSpecificStationGroupInfo(""), 0);
  EXPECT_EQ(Column(m_blfFile, "SELECT tel FROM [*1]"), std::vector<std::string>{"202"});
  EXPECT_EQ(Column(m_blfFile, "SELECT tel FROM [*2]"), std::vector<std::string>{"202"});
  // The guard must be released after the last request, or later status events would go on being
  // ignored.
  EXPECT_EQ(m_tapi.m_bDevSpecificBusy, 0u);
}

TEST_F(ConsoleDevSpecificEndToEnd, InstantMessagesGoToTheExchangeAndComeBackToTheDialog) {
  ASSERT_EQ(m_tapi.ReqDevSpecificIMLogin('0'), 0);
  // Taken just before sending, so that Command looks only at frames that arrive from here on. The
  // z request reaches the exchange as command 7.
  const std::size_t mark = m_exchange.Received().size();
  EXPECT_EQ(m_tapi.ReqDevSpecificIMSend(202, "hello"), 0);
  const std::optional<Bytes> sent = Command(mark, '7');
  ASSERT_TRUE(sent.has_value());
  const std::string text(sent->begin(), sent->end());
  EXPECT_NE(text.find("hello"), std::string::npos);

  ASSERT_TRUE(m_exchange.Send(exchange::InstantMessageEvent("201", "202", 2, "hi there", 8)));
  // The message arrives as a line event, so it gets to the dialog only while events are being
  // dispatched.
  ASSERT_TRUE(DispatchUntil([&] { return !m_windows.ui.m_received.empty(); }));
  EXPECT_EQ(m_windows.ui.m_received, std::vector<std::string>{"[202] hi there"});
}

// A passcode written out stands apart from other digits; the same four digits inside a longer
// run (a handle or an address in hex, a process id, a port) are not the passcode.
bool HoldsDigitsApart(const std::string& text, const std::string& digits) {
  // Checks each occurrence until one stands apart. "x 8642;" counts, while "18642" and "a8642" do
  // not, because the neighbour is a hex digit. The start and end of the text count as gaps.
  for (size_t at = text.find(digits); at != std::string::npos; at = text.find(digits, at + 1)) {
    const size_t end = at + digits.size();
    // The cast is needed because isxdigit is undefined for negative values, which bytes of a
    // binary file can give as char.
    const bool before = at > 0 && std::isxdigit(static_cast<unsigned char>(text[at - 1]));
    const bool after = end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]));
    if (!before && !after) return true;
  }
  return false;
}

TEST_F(ConsoleDevSpecificEndToEnd, AWrongPasscodeIsRefusedARightOneLogsInAndNeitherIsLogged) {
  const auto setPasscode = [](const char* passcode) {
    ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Stn Password",
                                    win::ProtectSecret(passcode)));
  };
  // The wrong passcode has the full four characters, so it is the exchange that refuses it, not
  // the length check.
  setPasscode("1357");
  EXPECT_EQ(m_tapi.ReqDevSpecificLogin(), 1);
  EXPECT_EQ(m_tapi.m_bLoggedIn, 0u);
  setPasscode(kPasscode);
  EXPECT_EQ(m_tapi.ReqDevSpecificLogin(), 0);
  EXPECT_EQ(m_tapi.m_bLoggedIn, 1u);
  EXPECT_EQ(m_tapi.ReqDevSpecificStationInfo(m_tapi.m_nOperatorLine, ""), "iiiiiii")
      << "a request that needs the login";

  // The engine and the service are stopped before the files are read, so that what they write
  // while closing is searched as well.
  m_tapi.ShutDown(1);
  EXPECT_EQ(m_service.Stop(), 0);
  // The captured log is held to the stricter rule: the digits may not appear in it at all, not
  // even inside a longer number.
  EXPECT_FALSE(m_log.Contains(kPasscode));
  EXPECT_FALSE(m_log.Contains("1357"));
  // Counts the files searched, since an empty directory would pass each check in the loop.
  int files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(testing_support::TempRoot())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Read as binary, so that the bytes are compared exactly as they were written.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_FALSE(HoldsDigitsApart(content, kPasscode)) << entry.path();
    EXPECT_FALSE(HoldsDigitsApart(content, "1357")) << entry.path();
    // nor in a frame's dump
    EXPECT_EQ(content.find("38 36 34 32"), std::string::npos) << entry.path();
    // The same digits as a hex dump shows them: 1 is 31 in ASCII, so 1357 becomes 31 33 35 37.
    EXPECT_EQ(content.find("31 33 35 37"), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 0);
  // A missing trace would make the search above say nothing about KESTREL, so the file has to
  // exist.
  EXPECT_TRUE(std::filesystem::exists(testing_support::TempRoot() / "log" / "KSPLog"))
      << "KESTREL's trace was written";
}

}  // namespace
