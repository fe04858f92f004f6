// The DID queue view over a stand-in document and a real configuration database.
#include <gtest/gtest.h>

#include <QApplication>

#include "console/helpers.h"
#include "console/messages.h"
#include "did_queue_fixture.h"
#include "testing/gui_app.h"
#include "ui/message_box.h"
#include "win/registry.h"
#include "windows/groups/view_groups.h"
#include "windows/queue/view_q.h"

namespace {

using did_queue_test::ConfigDatabase;
using did_queue_test::DID;
using did_queue_test::ListOf;
using did_queue_test::QueueDocument;

// The rows differ on purpose: 100 is ticked with a group spelled as the document has it, 200 is
// unticked and its "night" differs in case from the document's "Night".
struct QueueScreen {
  explicit QueueScreen(DWORD didInfo = 0) {
    // Written for each screen, so a value left by an earlier test does not decide whether the
    // start asks the exchange.
    win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "DID Info", didInfo);
    database.Insert({"100", "Front", "Sales", 1});
    database.Insert({"200", "Night line", "night", 0});
    document.m_pConfig = &database.session;
    SetMainFrame(&frame);
    // Answering at once keeps a message box from stopping the test, and the texts are kept for
    // checking.
    ui::SetMessageBoxHandler([this](const ui::MessageBoxRequest& request) {
      boxes.push_back(request.text);
      return IDOK;
    });
  }
  // The handler captures this object and the main frame is a member, so both must be unhooked
  // before the members are destroyed.
  ~QueueScreen() {
    ui::SetMessageBoxHandler(nullptr);
    SetMainFrame(nullptr);
  }
  // The size is set before OnInitialUpdate because the third column's width is worked out from it.
  // Options, scripted answers and hooks that should affect the start have to be in place before
  // this call.
  CViewQ& Start() {
    EXPECT_TRUE(view.Create());
    view.SetDocument(&document);
    view.GetWidget()->resize(300, 200);
    view.OnInitialUpdate();
    return view;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < view.GetRowCount(); ++row)
      rows.push_back(view.GetCell(row, 0) + "|" + view.GetCell(row, 1) + "|" +
                     view.GetCell(row, 2) + "|" + (view.IsRowChecked(row) ? "x" : " "));
    return rows;
  }
  // Changing the item's state makes the tree report a changed item, as a click on the check box
  // would, so the view's own handling runs.
  void Tick(int row, bool checked) {
    view.GetList().topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }

  QApplication& qt = ui_test::GuiApp();
  ConfigDatabase database;
  console_test::RecordingFrame frame;
  QueueDocument document;
  // Declared after the database, the frame and the document, so it is destroyed before them.
  CViewQ view;
  std::vector<std::string> boxes;
};

TEST(ViewQ, WithoutDIDInfoTheTableIsShownAndTheExchangeNotAsked) {
  QueueScreen s;
  s.Start();
  EXPECT_TRUE(s.view.IsInitialised());
  EXPECT_EQ(s.Rows(), (std::vector<std::string>{"100|Front|Sales|x", "200|Night line|night| "}));
  EXPECT_EQ(s.document.m_calls, (std::vector<std::string>{"callers from database"}));
  // Missing widths: wide enough for an 8-digit number after its check box and for a name, and
  // the rest of the client width less 10.
  const QFontMetrics metrics(s.view.GetList().font());
  const int tel = s.view.GetList().columnWidth(0), name = s.view.GetList().columnWidth(1);
  EXPECT_GT(tel, metrics.horizontalAdvance(DID_TEL_SAMPLE) + 16);
  EXPECT_GT(name, metrics.horizontalAdvance(DID_NAME_SAMPLE));
  // The last column gets what is left of the 300 pixels, but no less than INPLACE_MIN_COLUMN_WIDTH
  // when the two measured columns leave too little.
  EXPECT_EQ(s.view.GetList().columnWidth(2),
            std::max(300 - tel - name - 10, INPLACE_MIN_COLUMN_WIDTH));

  // The reload asks the exchange whatever the option says.
  s.document.m_exchange = {{"200", "Night desk"}, {"300", "New"}};
  // 100 is not in the answer and disappears, 200 takes its new name but keeps its group, and 300
  // is added without one.
  EXPECT_EQ(s.view.SendMessage(WMUSER_DID_RELOAD, 0, 0), 0);
  EXPECT_EQ(s.Rows(), (std::vector<std::string>{"200|Night desk|night| ", "300|New|| "}));
  EXPECT_EQ(s.database.Rows(),
            (std::vector<std::string>{"200|Night desk|night|0|1", "300|New||0|1"}));
}

TEST(ViewQ, AFailedDownloadAtStartFallsBackToTheTableAndAFailedReloadKeepsTheList) {
  QueueScreen s(1);
  // The request fails both at the start and on the reload. The start then shows the two rows of
  // the table, whereas the reload leaves the screen empty.
  s.document.m_nRequestResult = 1;
  s.Start();
  EXPECT_EQ(s.Rows().size(), 2u);
  EXPECT_EQ(s.database.Rows().size(), 2u);
  s.view.SendMessage(WMUSER_DID_RELOAD, 0, 0);
  EXPECT_EQ(s.view.GetRowCount(), 0);
  // The engine still routes by the operator's flags.
  EXPECT_EQ(ListOf(s.document.m_tapi.m_DIDList),
            (std::vector<DID>{{"100", "Front", "Sales", 1}, {"200", "Night line", "night", 0}}));
}

TEST(ViewQ, AReloadAskedForDuringTheWaitRunsOnceAfterIt) {
  QueueScreen s(1);
  s.document.m_exchange = {{"100", "Front"}};
  int requests = 0;
  s.document.m_onRequest = [&] {
    // Only the first request asks for a reload; without the counter each reload would ask for
    // another. The call is turned away with DID_BUSY but remembered, and runs once the current
    // download is done.
    if (requests++ == 0) {
      EXPECT_EQ(s.view.OnDidReload(), DID_BUSY);
    }
  };
  s.Start();
  EXPECT_EQ(requests, 2) << "the start's download, then the reload";
  EXPECT_EQ(s.Rows(), (std::vector<std::string>{"100|Front|Sales|x"}));
  // With the counter back at 0 the hook fires again, this time inside a reload: one request for
  // the reload and one for the reload asked for meanwhile.
  requests = 0;
  s.document.m_exchange = {{"100", "Front"}, {"200", "Back"}};
  EXPECT_EQ(s.view.OnDidReload(), 0);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(s.Rows(), (std::vector<std::string>{"100|Front|Sales|x", "200|Back|| "}));
}

TEST(ViewQ, ACheckBoxChangeIsStoredAndAFailureTicksItBack) {
  QueueScreen s;
  s.Start();
  s.Tick(1, true);
  EXPECT_EQ(s.database.Rows()[1], "200|Night line|night|1|1");
  EXPECT_EQ(ListOf(s.document.m_tapi.m_DIDList)[1].checked, 1u);
  // The write fails from here on, so the tick must return on the screen and the engine's flag stay
  // 1.
  s.database.session.Close();
  s.Tick(1, false);
  EXPECT_TRUE(s.view.IsRowChecked(1));
  EXPECT_EQ(ListOf(s.document.m_tapi.m_DIDList)[1].checked, 1u);
  // Exactly one box: setting the tick back is also an item change, and it must not start a second
  // update that would fail again.
  EXPECT_EQ(s.boxes,
            (std::vector<std::string>{"Failed to update the operator's DID config table ."}));
}

TEST(ViewQ, TheBlfCellOffersVisibleGroupsAndAFailedWriteLeavesCellAndEngineAsTheyWere) {
  QueueScreen s;
  win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Hide Total Trunk", 1);
  CViewGroups groups;
  s.frame.m_views.push_back(&groups);
  s.Start();
  // The empty entry comes first so that a group can be cleared, and the hidden "*Total Trunk" is
  // left out.
  EXPECT_EQ(s.view.BlfChoices(),
            (std::vector<std::string>{"", "*Total Station", "Sales", "Night"}));

  // Called directly with the chosen text, which leaves out the drop-down and tests only the
  // storing.
  s.view.GetList().OnEndLabelEdit(0, 2, std::string("Night"));
  EXPECT_EQ(s.view.GetCell(0, 2), "Night");
  EXPECT_EQ(s.database.Rows()[0], "100|Front|Night|1|1");
  EXPECT_EQ(ListOf(s.document.m_tapi.m_DIDList)[0].group, "Night");
  s.database.session.Close();
  s.view.GetList().OnEndLabelEdit(0, 2, std::string("Sales"));
  EXPECT_EQ(s.view.GetCell(0, 2), "Night") << "the cell shows what is stored";
  EXPECT_EQ(ListOf(s.document.m_tapi.m_DIDList)[0].group, "Night");
  ASSERT_EQ(s.boxes.size(), 1u);
}

TEST(ViewQ, GroupRenamesReachEveryRowAndMissingGroupsAreCleared) {
  QueueScreen s;
  s.Start();
  // "NIGHT" matches the stored "night" regardless of case. "Late" is not among the document's
  // groups, so the clean-up below empties it in the cell, the table and the engine's list, while
  // "Sales" stays.
  s.view.UpdateBlfGroupName(FALSE, "NIGHT", "Late");
  EXPECT_EQ(s.view.GetCell(1, 2), "Late");
  EXPECT_EQ(s.database.Rows()[1], "200|Night line|Late|0|1");
  s.view.RemoveMissingBlfGroups();
  EXPECT_EQ(s.Rows(), (std::vector<std::string>{"100|Front|Sales|x", "200|Night line|| "}));
  EXPECT_EQ(s.database.Rows()[1], "200|Night line||0|1");
  EXPECT_EQ(ListOf(s.document.m_tapi.m_DIDList)[1].group, "");
  EXPECT_EQ(s.view.GetBlfGroupOfDID("100"), "Sales");
}

}  // namespace
