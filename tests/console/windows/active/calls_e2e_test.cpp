// The active and held views end to end: the test exchange rings and answers stations, KESTREL
// and tapisrv carry the calls, and Console in this process moves them between its incoming,
// active and held views as the operator answers, holds, parks, transfers and saves a contact.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QTableView>
#include <cstdio>

#include "console/database_files.h"
#include "console/helpers.h"
#include "exchange/station_data.h"
#include "testing/console_fixture.h"
#include "testing/dialog_answers.h"
#include "testing/kestrel_chain.h"
#include "testing/temp_root.h"
#include "win/registry.h"
#include "windows/active/view_active.h"
#include "windows/blf/lamp_state.h"
#include "windows/dialogs/dlg_save_contact.h"
#include "windows/held/view_held.h"
#include "windows/incoming/view_incoming.h"

namespace {

// The tests rely on this order: 202, the third device, is line index 2 in Console. 200 is the
// operator's own station.
constexpr const char* kDevices =
    "200 digital-station\n"
    "201 digital-station\n"
    "202 digital-station\n"
    "700 analog-trunk\n";

// Each test runs the exchange, the telephony services and Console afresh. A command to the
// exchange reaches the views through several processes, so a test pumps messages until the
// expected row or lamp appears instead of checking at once. The helpers use ASSERT, which leaves
// just the helper: a test goes on after a failed Answered.
class CallViewsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are written before anything starts, because Console takes them up at its start;
    // the operator's number has to match a station in kDevices.
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", "200"));
    const std::string desk = ORLEN_DESK_KEY;
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, desk + "\\PBook", "Internal", 1));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, desk + "\\Held", "Park", 1));
    // Each data source gets a file in a new temporary folder, so a contact saved by one test is
    // not found by the next.
    const auto folder = testing_support::MakeTempDir("db");
    for (const DBSourceInfo& source : DB_SOURCES)
      ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE,
                                      std::string(CONSOLE_REGISTRY_KEY) + "\\" + source.registryKey,
                                      "DBPath", (folder / source.defaultFile).string()));
    // The chain comes first, since Console opens its line through it while starting.
    ASSERT_TRUE(m_chain.Start(kDevices));
    ASSERT_TRUE(m_console->Start());
    CCastrelDocument& document = *m_console->Document();
    ASSERT_EQ(document.m_bTapiReady, 1u);
    // Call processing may come on some time after the start; a call rung before that could be
    // missed.
    ASSERT_TRUE(ui_test::PumpUntil([&] { return Tapi().m_bCallProcessing != 0; }));
    m_incoming = dynamic_cast<CViewIncoming*>(Pane(ConsoleView::Incoming));
    m_active = dynamic_cast<CViewActive*>(Pane(ConsoleView::Active));
    m_held = dynamic_cast<CViewHeld*>(Pane(ConsoleView::Held));
    ASSERT_TRUE(m_incoming && m_active && m_held);
  }
  void TearDown() override {
    // Console goes before the services its line depends on. The three view pointers dangle from
    // here on.
    m_console.reset();
    EXPECT_EQ(m_chain.Stop(), 0);
  }

  CWnd* Pane(ConsoleView kind) { return m_console->Frame()->GetPane(kind); }
  CTAPILine& Tapi() { return *m_console->Document()->GetTapiLine(); }
  void Exchange(const std::string& command) {
    ASSERT_EQ(m_chain.Exchange().Command(command), "") << command;
  }
  static int Rows(CCallPane& pane) { return pane.GetList().GetItemCount(); }
  static int Rows(CViewIncoming& pane) { return pane.GetList().GetItemCount(); }
  // Column 0 and the State column of the active list, "" past its rows.
  std::string ActiveRow(int row) {
    CCallListCtrl& list = m_active->GetList();
    // Lets the polling conditions and failure messages ask for a row that is not there yet.
    if (row >= list.GetItemCount()) return "";
    // Column 0 is the number, followed by the name if one is known: "201 Connected" or "201 Bob
    // Lee Connected".
    return list.GetItemText(row, 0) + " " + list.GetItemText(row, 2);
  }
  // The station calls the operator, who answers it from the incoming view.
  void Answered(const std::string& caller) {
    Exchange("call " + caller + " 200");
    ASSERT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_incoming) == 1; }));
    // -1 names no call; the incoming view has a single row here, so there is no other to answer.
    ASSERT_EQ(Tapi().Answer(-1), 0);
    ASSERT_TRUE(ui_test::PumpUntil([&] {
      const std::string row = ActiveRow(0);
      // Start and end are compared apart because a name may stand between them. The blank after
      // the number keeps 201 from matching 2010.
      return row.rfind(caller + " ", 0) == 0 && row.ends_with(" Connected");
    })) << ActiveRow(0);
    EXPECT_EQ(Rows(*m_incoming), 0);
  }
  // The exchange reports the operator's orbit as parked (mode 1) or free (mode 0).
  void ReportOrbit(int orbit, int mode) {
    // The record has 46 bytes: the orbit, the mode, then the orbit as text. Orbit 3 parked gives
    // 03 01 30 30 33 and zeros to the end. With the two bytes in front the body has 48.
    exchange::Bytes record(46, 0);
    record[0] = static_cast<std::uint8_t>(orbit);
    record[1] = static_cast<std::uint8_t>(mode);
    const std::string code = "00" + std::to_string(orbit);
    for (std::size_t i = 0; i < code.size(); ++i)
      record[2 + i] = static_cast<std::uint8_t>(code[i]);
    exchange::Bytes body = {1, 0};
    for (std::uint8_t byte : record) body.push_back(byte);
    std::string hex;
    for (std::uint8_t byte : exchange::QueryEvent("200", 'p', body)) {
      char pair[4];
      // Two digits for every byte, so 3 becomes "03"; a single digit would shift the bytes after
      // it.
      std::snprintf(pair, sizeof pair, "%02x", byte);
      hex += pair;
    }
    Exchange("send " + hex);
  }

  testing_support::KestrelChain m_chain;
  std::unique_ptr<console_test::ConsoleProgram> m_console =
      std::make_unique<console_test::ConsoleProgram>();
  CViewIncoming* m_incoming = nullptr;
  CViewActive* m_active = nullptr;
  CViewHeld* m_held = nullptr;
};

TEST_F(CallViewsEndToEnd, AnAnsweredCallIsActiveAHeldOneMovesToHeldAndBackWhenRetrieved) {
  Answered("201");
  EXPECT_TRUE(m_active->IsTimerRunning());
  // The index of the call in the engine, which the rows carry as item data; the same index in the
  // held view shows that the call moved and was not made anew.
  const int index = Tapi().GetConnectedCallIndex();
  ASSERT_EQ(Tapi().Hold(""), 0);
  ASSERT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_held) == 1; }));
  EXPECT_EQ(m_held->GetList().GetItemText(0, 0), "201");
  // The held row may appear before the active one goes, so both are waited for.
  EXPECT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_active) == 0; }));
  EXPECT_EQ(static_cast<int>(m_held->GetList().GetItemData(0)), index);

  ASSERT_EQ(Tapi().Unhold(-1), 0) << "the held view's first row";
  ASSERT_TRUE(ui_test::PumpUntil([&] { return ActiveRow(0) == "201 Connected"; }));
  EXPECT_EQ(Rows(*m_held), 0);
  EXPECT_FALSE(m_held->IsTimerRunning());
  Exchange("hangup 201");
  // A call the other side ends keeps its row until the operator drops it.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return ActiveRow(0) == "201 Disconnected"; }))
      << ActiveRow(0);
  m_active->OnCommand(ID_CONTACT_DROP);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_active) == 0; }));
  EXPECT_FALSE(m_active->IsTimerRunning());
}

TEST_F(CallViewsEndToEnd, OrbitButtonThreeParksTheCallLightsWhenReportedAndTakesItBack) {
  // Held "Park" is set: the start registered the operator's line for the orbit reports, which
  // the provider hands only to registered lines.
  Answered("700");
  const int index = Tapi().GetConnectedCallIndex();
  QAbstractButton* orbit3 = m_held->GetOrbitButton(3);
  ASSERT_TRUE(orbit3->isVisible());
  // One click does two things: it holds the call, then parks it on orbit 3.
  orbit3->click();
  ASSERT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_held) == 1; }));
  // The row comes with the hold; its note with the park that follows it.
  EXPECT_TRUE(ui_test::PumpUntil([&] { return m_held->GetList().GetItemText(0, 3) == "P:3"; }))
      << m_held->GetList().GetItemText(0, 3);
  EXPECT_EQ(Rows(*m_active), 0);

  ReportOrbit(3, 1);
  // The button lights by the exchange's report, not by the click.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return m_held->IsOrbitParked(3); }));
  EXPECT_EQ(m_held->GetOrbitBitmaps(3).up, 421u);
  EXPECT_EQ(Tapi().m_OrbitSlots[3].mode, 1);
  EXPECT_FALSE(m_held->IsOrbitParked(2));

  // Return on the focused button presses it: the parked call comes back.
  EXPECT_TRUE(m_held->PreTranslateKey(Qt::Key_Return, "\r", IDC_ORBIT_FIRST + 3));
  ASSERT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_active) == 1; }));
  EXPECT_EQ(static_cast<int>(m_active->GetList().GetItemData(0)), index);
  EXPECT_EQ(Rows(*m_held), 0);
  ReportOrbit(3, 0);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return !m_held->IsOrbitParked(3); }));
  m_active->OnCommand(ID_CONTACT_DROP);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_active) == 0; }));
}

TEST_F(CallViewsEndToEnd, AForwardRowsButtonStartsAConsultationTransferShowingBothLegs) {
  Answered("201");
  CCastrelDocument& document = *m_console->Document();
  const int index = Tapi().GetConnectedCallIndex();
  const CALLINFOPOS pos = document.AddCallInfoRecord("Ann");
  // Chain entry 0 fills forward row 0; the record is tied to the call by hand, as no phone book
  // lookup gave one.
  document.m_CallInfoList.GetAt(pos)->m_Chain[0] = {"202", "Cleo"};
  Tapi().m_Calls[static_cast<size_t>(index)].pCallInfo = pos;
  // Lamps are followed for the lines of the BLF group on show.
  Tapi().m_pLines[2].bGroupMember = 1;
  m_active->ShowCallerInfo(pos);
  EXPECT_EQ(m_active->GetForwardRowLine(0), 2) << "202's line";
  EXPECT_EQ(m_active->GetForwardLampIcon(0), LampCardIconId(LAMP_IDLE));
  Exchange("call 700 202");
  ASSERT_TRUE(ui_test::PumpUntil([&] {
    return m_active->GetForwardLampIcon(0) == LampCardIconId(LAMP_OFFERING);
  })) << "the party's lamp follows its line";
  // 202 has to be free again before the transfer can call it.
  Exchange("hangup 700");
  ASSERT_TRUE(ui_test::PumpUntil(
      [&] { return m_active->GetForwardLampIcon(0) == LampCardIconId(LAMP_IDLE); }));

  auto* transfer = qobject_cast<QAbstractButton*>(m_active->Control(IDC_FORWARD_BUTTON[0]));
  ASSERT_TRUE(transfer && transfer->isEnabled());
  // The click puts 201 on transfer hold and calls 202. The new call goes on top, which moves 201
  // to row 1.
  transfer->click();
  ASSERT_TRUE(ui_test::PumpUntil([&] {
    return ActiveRow(0) == "202 Ringback" && ActiveRow(1) == "201 On Transfer Hold";
  })) << ActiveRow(0)
      << " / " << ActiveRow(1);
  EXPECT_EQ(m_active->GetCallInfoPosition(), nullptr) << "the panel belongs to the new top call";

  Exchange("answer 202");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return ActiveRow(0) == "202 Connected"; }));
  const auto menu = m_active->ContextMenuItems();
  ASSERT_EQ(menu[2].id, ID_CONTACT_COMPLETE_TRANSFER);
  EXPECT_TRUE(menu[2].enabled);
  // Both legs leave the operator's view, but 201 and 202 are still connected to each other, so the
  // test hangs up at the end.
  m_active->OnCommand(ID_CONTACT_COMPLETE_TRANSFER);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_active) == 0; })) << ActiveRow(0);
  Exchange("hangup 201");
}

// The new table is made by the table service, which Console's start registered.
TEST_F(CallViewsEndToEnd, ASavedContactIsWrittenToThePhoneBookAndShownForTheNextCall) {
  Answered("201");
  EXPECT_EQ(m_active->ControlText(IDC_NAME), "") << "201 is in no phone book yet";
  m_active->SetControlText(IDC_NAME, "Bob Lee");
  m_active->SetControlText(IDC_COMPANY, "Acme");
  // The number under which the next call from 201 finds the contact.
  m_active->SetControlText(IDC_TELNO, "201");
  {
    // The answers have to be in place before the command opens the dialog: they choose a new
    // table, name it Staff and press OK.
    dialog_test::DialogAnswers answers([](CConsoleDialog& dialog) {
      qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_CONTACT_NEW))->setChecked(true);
      dialog_test::Type(dialog.GetDlgItem(IDC_CONTACT_NEW_NAME), "Staff");
      dialog_test::Press(dialog, IDOK);
    });
    m_active->OnCommand(ID_CONTACT_SAVE);
    EXPECT_TRUE(answers.boxes.empty());
  }
  ASSERT_NE(m_active->GetCallInfoPosition(), nullptr);

  Exchange("hangup 201");
  ASSERT_TRUE(ui_test::PumpUntil([&] { return ActiveRow(0) == "201 Disconnected"; }));
  m_active->OnCommand(ID_CONTACT_DROP);
  // The first call must be gone, since Answered expects the new one in row 0.
  ASSERT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_active) == 0; }));

  Answered("201");
  EXPECT_EQ(ActiveRow(0), "201 Bob Lee Connected");
  EXPECT_EQ(m_active->ControlText(IDC_NAME), "Bob Lee");
  EXPECT_EQ(m_active->ControlText(IDC_COMPANY), "Acme");
  m_active->OnCommand(ID_CONTACT_DROP);
  EXPECT_TRUE(ui_test::PumpUntil([&] { return Rows(*m_active) == 0; }));
  Exchange("hangup 201");
}

}  // namespace
