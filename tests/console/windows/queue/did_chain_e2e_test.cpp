// The DID queue end to end: the test exchange's DID table reaches the queue through KESTREL and
// tapisrv, the operator ticks a DID and gives it a BLF group, and a call to that DID brings the
// group up in the BLF view. The active-calls view's step (the call's DID looked up in the queue,
// its group made current) is taken here, as that view does it when the call is answered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "console/blf_devices.h"
#include "console/blf_groups.h"
#include "console/database_files.h"
#include "console/db_session.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "exchange/call_model.h"
#include "exchange/device_list.h"
#include "exchange/station_data.h"
#include "testing/blf_chain.h"
#include "testing/gui_app.h"
#include "testing/processes.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "ui/message_box.h"
#include "win/registry.h"
#include "windows/app/castrel_app.h"
#include "windows/app/main_frame.h"
#include "windows/app/tapi_events.h"
#include "windows/blf/view_blf.h"
#include "windows/groups/view_groups.h"
#include "windows/queue/view_q.h"

namespace {

// The BLF chain's document, with the configuration database and a user group "Sales" of
// station 201 added, for the groups view and the queue as well.
class DIDChainDocument : public blf_chain::ChainDocument,
                         public IGroupsViewDocument,
                         public IQueueViewDocument {
 public:
  // A constructor has no result to return, so a step that fails just ends it early. The group
  // table is then not made, and m_tapi is not given the BLF data.
  explicit DIDChainDocument(const std::filesystem::path& root) : ChainDocument(root) {
    const auto file = root / "Config.mdb";
    // The order matters: the file has to exist before a DSN is made for it, and the session opens
    // by the DSN's name.
    if (!IsBLFOpen() || !EnsureDatabaseFile(DBSESSION_CONFIG, file) ||
        !CDBSession::AddDSN(file.string(), "OrlenDesk Config") ||
        m_config.Open("OrlenDesk Config") != DBOPEN_OK)
      return;
    // A user group is a table in the BLF database that carries the group's name, with a row for
    // each device.
    m_blf.Execute("CREATE TABLE [Sales] (tel TEXT(50), [type] BYTE)");
    m_blf.Execute("INSERT INTO [Sales] (tel, [type]) VALUES ('201', 0)");
    m_context.pConfigSession = &m_config;
    // Called last, when the context already points to the configuration session. These are
    // addresses of the document's own members, so they hold only as long as the document does.
    m_tapi.SetBLFData(&m_context, &m_devices, &m_groups, &m_speedDials);
  }

  CTAPILine* GetTapiLine() override { return &m_tapi; }
  BOOL IsTapiReady() override { return m_bTapiReady; }
  std::string GetLastSelectedGroup() override { return m_groups.LastSelectedGroup(); }
  // The groups view's.
  int ReqDevSpecificStationGroupList() override { return m_tapi.ReqDevSpecificStationGroupList(); }
  HRESULT LoadBLFGroupList() override { return m_groups.LoadBLFGroupList(); }
  const std::vector<std::string>& GetGroupNames() override { return m_groups.GetGroupNames(); }
  int GetDefaultGroupCount() override { return m_groups.GetDefaultGroupCount(); }
  int GetGroupCount() override { return m_groups.GetGroupCount(); }
  void SetLastSelectedGroup(const std::string& name) override {
    m_groups.SetLastSelectedGroup(name);
  }
  HRESULT DeleteBLFGroup(const std::string& name) override { return m_groups.DeleteBLFGroup(name); }
  HRESULT RenameBLFGroup(const std::string& oldName, const std::string& newName) override {
    return m_groups.RenameBLFGroup(oldName, newName);
  }
  int CopyDevices(const std::string& group, int first, int count) override {
    return m_groups.CopyDevices(group, first, count);
  }
  // The queue's.
  CDBSession* GetConfigSession() override { return m_context.pConfigSession; }
  BOOL IsBLFGroup(const std::string& name) override { return m_groups.IsBLFGroup(name); }
  void LoadCallerLists(BOOL) override {}
  LONG ReqDevSpecificDID() override { return m_tapi.ReqDevSpecificDID(); }

  // The context keeps only this session's address; the document owns it.
  CDBSession m_config{DBSESSION_CONFIG};
};

// A DID record as the exchange keeps it: number, name, then the entry count at byte 27.
exchange::Bytes DIDRecord(const std::string& number, const std::string& name) {
  // The record is zero filled, with 16 bytes for the number and the name from byte 16. "Sales
  // desk" has ten characters and ends at byte 25; a name longer than eleven would run into the
  // count at byte 27, which is written after it.
  exchange::Bytes record(52, 0);
  std::copy(number.begin(), number.end(), record.begin());
  std::copy(name.begin(), name.end(), record.begin() + 16);
  record[27] = 6;
  return record;
}

class DIDChainEndToEnd : public ::testing::Test {
 protected:
  // Each step relies on the ones before it: the exchange must be running before its port can be
  // stored, and the provider and its settings must be in place before the service starts. The
  // application comes last because it connects to all of them.
  void SetUp() override {
    ui_test::GuiApp();
    // Collecting the texts and answering OK keeps a modal box from holding up the test, and lets
    // the test check that there was none.
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      m_boxes.push_back(request.text);
      return IDOK;
    });
    // Set before the service is started, because a process takes over its environment when it is
    // created.
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    m_exchange.SetDevices(exchange::DemoDevices());
    m_exchange.AnswerLinkCommands();
    m_calls.AnswerCallStatusQueries();
    m_stations.AnswerStatusQueries();
    exchange::StationData data;
    data.did = {DIDRecord("8000", "Sales desk"), DIDRecord("8001", "Night")};
    m_stations.SetData(data);
    ASSERT_TRUE(m_exchange.Start());
    DWORD id = 0;
    ASSERT_EQ(lineAddProvider("KESTREL.TSP", nullptr, &id), 0);
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1"));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", m_exchange.Port()));
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", "200"));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "DID Info", 1));
    ASSERT_TRUE(m_service.Start());
    // The application makes the document itself through this factory, so the test gets hold of it
    // later through the queue view.
    m_app = std::make_unique<CCastrelApp>(CCastrelTemplateClasses{
        [] { return std::make_unique<DIDChainDocument>(testing_support::TempRoot()); },
        [] { return std::make_unique<CMainFrame>(); }, nullptr});
    ASSERT_TRUE(m_app->InitInstance());
  }
  void TearDown() override {
    // TearDown also runs when an assertion stopped SetUp half way, so the application may not
    // exist and the service may not be running.
    if (m_app) {
      // Taken down in the reverse order of SetUp: the documents close their lines while the
      // service and the exchange can still answer.
      m_app->CloseAllDocuments();
      m_app->ExitInstance();
    }
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
    m_exchange.Stop();
    // The handler captured this fixture, so it must be removed before the fixture is destroyed.
    ui::SetMessageBoxHandler(nullptr);
  }

  // Gives null when there is no main frame or the pane is of another class, so callers have to
  // check the result.
  template <class View>
  View* Pane(ConsoleView kind) const {
    auto* frame = dynamic_cast<CMainFrame*>(m_app->m_pMainWnd);
    return frame ? dynamic_cast<View*>(frame->GetPane(kind)) : nullptr;
  }

  // Must stay declared before the two models below, which are constructed with a reference to it.
  exchange::TestExchange m_exchange;
  exchange::CallModel m_calls{m_exchange};
  exchange::StationExchange m_stations{m_exchange};
  testing_support::ServiceProcess m_service;
  std::unique_ptr<CCastrelApp> m_app;
  std::vector<std::string> m_boxes;
};

TEST_F(DIDChainEndToEnd, ACallToADIDBringsUpTheGroupItsRowNames) {
  CViewBLF* blf = Pane<CViewBLF>(ConsoleView::BLF);
  CViewQ* queue = Pane<CViewQ>(ConsoleView::Queue);
  CViewGroups* groups = Pane<CViewGroups>(ConsoleView::Groups);
  ASSERT_TRUE(blf && queue && groups);
  // The views finish their start only while messages are being pumped, so they cannot be read
  // straight after InitInstance.
  ASSERT_TRUE(ui_test::PumpUntil(
      [&] { return blf->IsInitialised() && queue->IsInitialised() && groups->IsInitialised(); }));
  // The text of the first box, if there was one, is added to the failure because it may say why
  // the rows are missing.
  ASSERT_EQ(queue->GetRowCount(), 2) << (m_boxes.empty() ? "" : m_boxes.front());
  EXPECT_EQ(queue->GetCell(0, 0), "8000");
  EXPECT_EQ(queue->GetCell(0, 1), "Sales desk");
  auto& document = *dynamic_cast<DIDChainDocument*>(queue->CView::GetDocument());

  // The operator takes the DID's calls and gives it the group "Sales".
  queue->GetList().topLevelItem(0)->setCheckState(0, Qt::Checked);
  // Takes the place of typing into the row: column 2 holds the group, and ending the label edit is
  // what hands the new text to the queue.
  queue->GetList().OnEndLabelEdit(0, 2, std::string("Sales"));
  EXPECT_EQ(queue->GetCell(0, 2), "Sales");
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

  // The call reaches the operator's station 200 through DID 8000. An empty text from the exchange
  // means that it was accepted.
  ASSERT_EQ(m_calls.Call("700", "200", "01632960123", "Ann", "8000"), "");
  int call = -1;
  // The call arrives through the service at some later time, so the list is searched again on each
  // turn until an entry carries the DID.
  ASSERT_TRUE(ui_test::PumpUntil([&] {
    for (std::size_t i = 0; i < document.m_tapi.m_Calls.size(); ++i)
      if (document.m_tapi.m_Calls[i].strDIDTel == "8000") call = static_cast<int>(i);
    return call >= 0;
  }));
  // The lookup uses the number that came with the call and not a literal, so it also proves that
  // the DID passed through the whole chain unchanged.
  const std::string group =
      queue->GetBlfGroupOfDID(document.m_tapi.m_Calls[static_cast<std::size_t>(call)].strDIDTel);
  ASSERT_EQ(group, "Sales");
  document.SetLastSelectedGroup(group);
  // The message carries no group, only two zeroes, so the name has to be set in the document
  // before it is posted.
  GetMainFrame()->PostMessage(WMUSER_BLF_GROUP_CHANGED, 0, 0);

  const auto numbers = [&] {
    std::vector<std::string> shown;
    for (int row = 0; row < blf->GetLamps().RowCount(); ++row)
      shown.push_back(blf->GetLamps().FieldOfRow(row, IDC_FIND_NUMBER));
    return shown;
  };
  // A posted message is handled only when the loop runs, hence the pumping. Station 201 is the one
  // member of Sales, so no other lamp may remain.
  EXPECT_TRUE(ui_test::PumpUntil([&] { return numbers() == std::vector<std::string>{"201"}; }))
      << numbers().size();
  // The groups view is told by a direct call, and has to find the row to select by itself from the
  // group last set in the document.
  groups->OnBLFGroupChanged();
  EXPECT_EQ(groups->GetRowText(groups->GetSelectedRow()), "Sales");
  // Ends the call so that none is left open when TearDown takes the chain apart.
  ASSERT_EQ(m_calls.Hangup("700"), "");
}

}  // namespace
