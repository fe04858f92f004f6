// The active-calls view and its caller panel, driven as the engine drives them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTableView>

#include "console/messages.h"
#include "testing/call_pane_fixture.h"
#include "win/registry.h"
#include "windows/active/view_active.h"
#include "windows/blf/lamp_state.h"
#include "windows/frame/frame_layout.h"

namespace {

using call_pane_test::Message;
using ActiveView = call_pane_test::PaneFixture<CViewActive>;

// The columns are number and name, DID, State, Duration and a fifth. Both indices hold while none
// of these is switched off; without State, Duration is column 2.
constexpr int kState = 2;     // the State column with every column shown
constexpr int kDuration = 3;  // the Duration column

TEST(ActiveViewTest, ACallShownOnTopTakesRowZeroTheFocusAndEmptiesTheDestination) {
  ActiveView f;
  f.document.Call(4, LINECALLSTATE_RINGBACK, "201");
  // The second argument decides the place: TRUE puts the call in row 0 and fills the panel, FALSE
  // adds it at the end or refreshes the row it has.
  f.view.SetListItem(4, FALSE);
  f.buttons.m_strDestination = "202";
  CALLENTRY& call = f.document.Call(7, LINECALLSTATE_CONNECTED, "01632960123");
  call.strName = "Ann";
  call.strNote = "wants sales";
  // The record's name differs from the call's, which tells the two sources apart: the list shows
  // strName, the panel the name in the record.
  call.pCallInfo = f.document.Contact("Ann Smith", "44-20-7946");
  f.view.SetListItem(7, TRUE);

  ASSERT_EQ(f.Rows(), 2);
  EXPECT_EQ(f.Text(0, 0), "01632960123 Ann");
  EXPECT_EQ(f.Text(0, kState), "Connected");
  EXPECT_EQ(f.Text(0, kDuration), "00:00:00");
  EXPECT_EQ(f.view.GetList().GetItemImage(0), 4);
  EXPECT_EQ(f.view.GetList().GetItemData(1), 4u) << "the earlier call moved down";
  EXPECT_EQ(f.view.GetList().GetSelectedItem(), 0);
  EXPECT_EQ(f.buttons.m_strDestination, "");
  EXPECT_EQ(f.view.ControlText(IDC_NAME), "Ann Smith");
  EXPECT_EQ(f.view.ControlText(IDC_TELNO), "44-20-7946");
  EXPECT_EQ(f.view.ControlText(IDC_NOTE), "wants sales");
  EXPECT_TRUE(f.view.IsTimerRunning());

  // A call added below the top leaves the panel and the destination alone.
  f.buttons.m_strDestination = "202";
  f.document.Call(9, LINECALLSTATE_DIALING, "202");
  // Goes in row 2, behind calls 7 and 4: the order of the rows is not that of the indices.
  f.view.SetListItem(9, FALSE);
  EXPECT_EQ(f.view.GetList().GetItemData(2), 9u);
  EXPECT_EQ(f.buttons.m_strDestination, "202");
  EXPECT_EQ(f.view.ControlText(IDC_NAME), "Ann Smith");
}

TEST(ActiveViewTest, EachStateShowsItsTextAndImage) {
  // Connected and Held share image 4. A state without a text of its own, here accepted, shows
  // Unknown with image 9, the last of the ten.
  const struct {
    DWORD state;
    const char* text;
    int image;
  } cases[] = {
      {LINECALLSTATE_DIALTONE, "Dial Tone", 2},
      {LINECALLSTATE_RINGBACK, "Ringback", 3},
      {CALLSTATE_CONNECTED_HELD, "Held", 4},
      {LINECALLSTATE_CONFERENCED, "Conference", 6},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, "On Transfer Hold", 7},
      {LINECALLSTATE_DISCONNECTED, "Disconnected", 8},
      {LINECALLSTATE_ACCEPTED, "Unknown", 9},
  };
  // One view serves all the cases and the index stays 3, so the second and later cases take the
  // path that refreshes an existing row.
  ActiveView f;
  EXPECT_EQ(f.view.GetList().GetImageList().size(), 10u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    f.document.Call(3, c.state, "201");
    f.view.SetListItem(3, FALSE);
    ASSERT_EQ(f.Rows(), 1) << "a known call is refreshed in its row";
    EXPECT_EQ(f.Text(0, kState), c.text);
    EXPECT_EQ(f.view.GetList().GetItemImage(0), c.image);
  }
}

TEST(ActiveViewTest, ADialledDIDSwitchesTheBLFViewToItsGroupOnce) {
  ActiveView f;
  f.document.m_groups.AddBLFGroupName("Sales");
  f.document.m_groups.AddBLFGroupName("Support");
  f.document.m_groups.SetLastSelectedGroup("Support");
  f.document.m_strQueueDID = "8000";
  // Group names are matched without regard to case, and a call's DID without its trailing blanks:
  // "8000  " finds "8000", and "SALES" selects "Sales".
  f.document.m_strQueueGroup = "SALES";
  for (int index : {2, 3}) {
    CALLENTRY& call = f.document.Call(index, LINECALLSTATE_CONNECTED, "01632960123");
    call.strDIDTel = "8000  ";
    f.view.SetListItem(index, TRUE);
  }
  EXPECT_EQ(f.document.m_groups.LastSelectedGroup(), "Sales") << "the list's own spelling";
  // The first call moves the selection from Support to Sales and posts one message to each of the
  // two views. The second finds Sales selected and posts nothing.
  const std::vector<Message> once = {{WMUSER_BLF_GROUP_CHANGED, 0, 0}};
  EXPECT_EQ(f.blf.m_posted, once) << "the second call is already in its group";
  EXPECT_EQ(f.groups.m_posted, once);

  // A ringing call below the top, or one whose DID lists no group, switches nothing.
  f.document.m_groups.SetLastSelectedGroup("Support");
  f.document.Call(4, LINECALLSTATE_CONNECTED, "201").strDIDTel = "8000";
  f.view.SetListItem(4, FALSE);
  // On top this time, but 8001 is not the DID of a group.
  f.document.Call(5, LINECALLSTATE_CONNECTED, "202").strDIDTel = "8001";
  f.view.SetListItem(5, TRUE);
  EXPECT_EQ(f.document.m_groups.LastSelectedGroup(), "Support");
}

TEST(ActiveViewTest, TheTopCallLeavingKeepsTheNoteAndTheRecordAndEmptiesThePanel) {
  ActiveView f;
  f.document.Call(1, LINECALLSTATE_CONNECTED, "201");
  f.view.SetListItem(1, TRUE);
  f.document.Call(2, LINECALLSTATE_RINGBACK, "202");
  f.view.SetListItem(2, FALSE);
  f.view.SetControlText(IDC_NOTE, "  call back at 3 ");
  f.view.SetControlText(IDC_NAME, "Bob");
  f.view.SetControlText(IDC_TELNO, "201");
  f.document.m_strTable = "Staff";
  // Makes a record for the top call, which must still point to it after leaving the list.
  f.view.OnSaveContact();
  const CALLINFOPOS saved = f.view.GetCallInfoPosition();
  ASSERT_NE(saved, nullptr);

  // Call 2 is in row 1, so the panel's note does not belong to it and stays.
  f.view.DeleteItem(2);
  EXPECT_EQ(f.view.ControlText(IDC_NOTE), "  call back at 3 ") << "a lower row leaves the panel";

  f.document.m_strFind = "Kim";
  // The note is trimmed and the find bar's text added after one blank: "  call back at 3 " and
  // "Kim" give "call back at 3 Kim".
  f.view.DeleteItem(1);
  const CALLENTRY& call = f.document.m_tapi.m_Calls[1];
  EXPECT_EQ(call.strNote, "call back at 3 Kim");
  EXPECT_EQ(call.pCallInfo, saved);
  EXPECT_EQ(f.document.m_strFind, "") << "the find bar is emptied";
  for (UINT id : {IDC_NAME, IDC_TELNO, IDC_NOTE}) EXPECT_EQ(f.view.ControlText(id), "") << id;
  EXPECT_EQ(f.view.GetCallInfoPosition(), nullptr);
  // The list is empty, so there is no duration left to count.
  EXPECT_FALSE(f.view.IsTimerRunning());

  // Only the find bar's text: no leading blank.
  f.document.Call(3, LINECALLSTATE_CONNECTED, "202");
  f.view.SetListItem(3, TRUE);
  f.document.m_strFind = "Lee";
  f.view.DeleteItem(3);
  EXPECT_EQ(f.document.m_tapi.m_Calls[3].strNote, "Lee");
}

TEST(ActiveViewTest, SaveContactAcceptsOnlyInternalAndCountryAreaNumbers) {
  // As the cases have it, a number is three or four digits, or three parts split by two dashes,
  // with the blanks around it trimmed. "20" is too short and "12345" too long, "2-01" has one dash
  // and "4-20-79-46" three, "-20-7946" lacks the first part and "44--7946" the middle one.
  const struct {
    const char* number;
    bool valid;
  } cases[] = {
      {"20", false},       {"2-01", false},       {"-20-7946", false},
      {"44--7946", false}, {"4-20-79-46", false}, {"201", true},
      {" 2010 ", true},    {"44-20-7946", true},  {"12345", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // A new view for every case, as a second save would update the record of the first and the
    // count of 1 would prove nothing.
    ActiveView f;
    f.document.m_strTable = "Staff";
    f.document.Call(1, LINECALLSTATE_CONNECTED, "201");
    f.view.SetListItem(1, TRUE);
    f.view.SetControlText(IDC_NAME, "Bob");
    f.view.SetControlText(IDC_TELNO, c.number);
    f.view.OnCommand(ID_CONTACT_SAVE);
    // A refused number makes no record and shows one message box.
    EXPECT_EQ(f.document.m_infos.GetCount(), c.valid ? 1u : 0u);
    EXPECT_EQ(f.boxes.size(), c.valid ? 0u : 1u);
    if (!c.valid) {
      EXPECT_EQ(f.boxes[0].rfind("The telephone number should be", 0), 0u);
    }
  }
}

TEST(ActiveViewTest, SaveContactMakesARecordForTheTopCallOrUpdatesTheShownOne) {
  ActiveView f;
  f.document.Call(1, LINECALLSTATE_CONNECTED, "201");
  f.view.SetListItem(1, TRUE);
  f.view.SetControlText(IDC_NAME, " Bob ");
  f.view.SetControlText(IDC_COMPANY, "Acme ");
  f.view.SetControlText(IDC_TITLE, " Clerk");
  f.view.SetControlText(IDC_TELNO, "201");

  f.view.OnSaveContact();  // the operator declines the table choice
  // The choice is counted even if declined, but neither a record nor a link to the call is left
  // behind.
  EXPECT_EQ(f.document.m_nTableChoices, 1);
  EXPECT_TRUE(f.document.m_infos.IsEmpty());
  EXPECT_EQ(f.document.m_tapi.m_Calls[1].pCallInfo, nullptr);

  f.document.m_strTable = "Staff";
  f.view.OnSaveContact();
  // Reached through the call, so this also shows that saving linked the new record to it.
  const CCallInfoRecord* record = f.document.m_infos.GetAt(f.document.m_tapi.m_Calls[1].pCallInfo);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_strTableName, "Staff");
  EXPECT_EQ(record->m_strName, "Bob");
  EXPECT_EQ(record->m_strCompany, "Acme");
  EXPECT_EQ(record->m_strTitle, "Clerk");
  EXPECT_EQ(record->m_strOffice1No, "201");
  EXPECT_EQ(record->m_bSave, 1);

  // Saved again: the shown record changes, no table is asked for.
  f.view.SetControlText(IDC_TITLE, "Manager");
  f.view.OnSaveContact();
  EXPECT_EQ(f.document.m_nTableChoices, 2);
  EXPECT_EQ(f.document.m_infos.GetCount(), 1u);
  // Read through the old pointer: the record is changed in place, not replaced.
  EXPECT_EQ(record->m_strTitle, "Manager");
}

TEST(ActiveViewTest, ForwardRowsShowThePartiesWithTheirLampsAndFollowTheirLines) {
  ActiveView f;
  const CALLINFOPOS pos = f.document.Contact("Ann", "201");
  // An entry is a number and a name. With both, the row reads "[202] Cleo"; without a name,
  // "[0123]" and no blank after it. The third entry is left empty, which greys its button.
  f.document.m_infos.GetAt(pos)->m_Chain[0] = {"202", "Cleo"};
  f.document.m_infos.GetAt(pos)->m_Chain[1] = {"0123", ""};
  // Set before the call is shown, since the rows take their lamps when they are filled.
  f.document.m_tapi.m_pLines[2].dwLampState = LINECALLSTATE_OFFERING;
  f.document.Call(1, LINECALLSTATE_CONNECTED, "201").pCallInfo = pos;
  f.view.SetListItem(1, TRUE);

  EXPECT_EQ(f.view.ControlText(IDC_FORWARD_EDIT[0]), "[202] Cleo");
  EXPECT_EQ(f.view.ControlText(IDC_FORWARD_EDIT[1]), "[0123]");
  EXPECT_EQ(f.view.ControlText(IDC_FORWARD_EDIT[2]), "");
  const bool enabled[] = {true, true, false};
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(f.view.Control(IDC_FORWARD_BUTTON[row])->isEnabled(), enabled[row]) << row;
  EXPECT_EQ(f.view.GetForwardLampIcon(0), LampCardIconId(LAMP_OFFERING));
  EXPECT_EQ(f.view.GetForwardRowLine(0), 2);
  EXPECT_EQ(f.view.GetForwardLampIcon(1), IDI_FORWARD_NO_LINE) << "no line has that number";
  EXPECT_EQ(f.view.GetForwardRowLine(1), -1);

  f.document.m_tapi.m_pLines[2].dwLampState = LINECALLSTATE_CONNECTED;
  // The argument counts rows from 1, unlike GetForwardLampIcon: 2 stands for the second row, so
  // the first keeps its old icon although its line has changed. The call with 1 then refreshes it.
  f.view.UpdateForwardLamp(2);
  EXPECT_EQ(f.view.GetForwardLampIcon(0), LampCardIconId(LAMP_OFFERING)) << "not that row";
  f.view.UpdateForwardLamp(1);
  EXPECT_EQ(f.view.GetForwardLampIcon(0), LampCardIconId(LAMP_CONN));
}

TEST(ActiveViewTest, AForwardRowTransfersToTheNumberInItsBrackets) {
  const struct {
    const char* text;
    const char* number;
  } cases[] = {{"[202] Cleo Park", "202"},
               {"202 Cleo", "202 Cleo"},
               {"[44-20] ]x", "44-20"},
               {"[202 Cleo", "[202 Cleo"}};
  // A leading "[" is needed and the number ends at the first "]", so "[44-20] ]x" gives "44-20".
  // Without an opening or a closing bracket the whole text is the number, name included.
  for (const auto& c : cases) EXPECT_EQ(ForwardRowNumber(c.text), c.number) << c.text;
}

TEST(ActiveViewTest, WithThePanelOffNothingFillsItButTheNoteStillTravels) {
  // Written before the view is made, as the view reads it while being built.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_ACTIVE_KEY, "Contact Info", 0));
  ActiveView f;
  EXPECT_FALSE(f.view.IsPanelShown());
  EXPECT_FALSE(f.view.Control(IDC_NAME)->isVisibleTo(f.view.GetBody()));
  EXPECT_TRUE(f.view.Control(IDC_NOTE)->isVisibleTo(f.view.GetBody()));
  // A reference into the engine's table, so the note written by DeleteItem shows here.
  CALLENTRY& call = f.document.Call(1, LINECALLSTATE_CONNECTED, "201");
  call.pCallInfo = f.document.Contact("Ann", "201");
  f.view.SetListItem(1, TRUE);
  // The call has a record, so the blank name comes from the panel being off and not from a lack of
  // data.
  EXPECT_EQ(f.view.ControlText(IDC_NAME), "");
  EXPECT_FALSE(f.view.ContextMenuItems()[0].enabled) << "Save Contact stays greyed";
  f.view.SetControlText(IDC_NOTE, "VIP");
  f.view.DeleteItem(1);
  EXPECT_EQ(call.strNote, "VIP");
  EXPECT_EQ(f.view.ControlText(IDC_NOTE), "") << "the next call does not take this note";

  // Switched back on by the options: the panel returns.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_ACTIVE_KEY, "Contact Info", 1));
  // This message makes the view read its options again.
  f.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_TRUE(f.view.IsPanelShown());
  EXPECT_TRUE(f.view.Control(IDC_NAME)->isVisibleTo(f.view.GetBody()));
  EXPECT_FALSE(f.view.Control(IDC_FORWARD_BUTTON[0])->isEnabled()) << "a row without a party";
}

TEST(ActiveViewTest, TheLayoutPlacesTheListAboveThePanelOrTheNoteLine) {
  ActiveView f(520, 330);
  // The list has at least 71 pixels plus what the height leaves over, 103 at a height of 330. It
  // starts at 27 and ends before 202, where the panel's offsets begin.
  EXPECT_EQ(f.view.GetList().GetTable()->geometry(), QRect(1, 27, 518, 103 + 71));
  EXPECT_EQ(f.view.Control(IDC_TELNO)->geometry(), QRect(74, 202 + 17 + 63, 200, 20));
  EXPECT_EQ(f.view.Control(IDC_NOTE)->geometry(), QRect(74, 202 + 80 + 25, 425, 20));
  EXPECT_EQ(f.view.Control(IDC_FORWARD_BUTTON[2])->geometry(), QRect(477, 202 + 75, 18, 20));
  const CActiveLayout hidden = ActiveLayout(520, 330, false);
  // Without the panel the list gains 104 pixels, 207 extra instead of 103, and the note line
  // follows right below: 27 + 278 is 305, one pixel above the note's 306.
  EXPECT_EQ(hidden.list, QRect(1, 27, 518, 207 + 71));
  EXPECT_EQ(hidden.controls.at(IDC_NOTE), QRect(71, 306, 448, 20));
  EXPECT_EQ(ActiveLayout(520, 100, true).list.height(), 71) << "the extra height is not negative";
  // Narrower panes, the default among them, keep the panel inside: the groups side by side,
  // each control inside its group.
  for (const int width : {CFrameSizes{}.w1, 300, 420, 499}) {
    SCOPED_TRACE(width);
    const CActiveLayout narrow = ActiveLayout(width, 235, true);
    const QRect caller = narrow.controls.at(IDC_CALLER_GROUP);
    const QRect forward = narrow.controls.at(IDC_FORWARD_GROUP);
    EXPECT_LT(caller.right(), forward.left());
    // QRect::right() is the last pixel inside, x + width - 1, so less than the width means within
    // the pane.
    EXPECT_LT(forward.right(), width);
    for (const UINT id : {IDC_NAME, IDC_COMPANY, IDC_TITLE, IDC_TELNO})
      EXPECT_TRUE(caller.contains(narrow.controls.at(id))) << id;
    for (int row = 0; row < 3; ++row) {
      for (const UINT id : {IDC_FORWARD_EDIT[row], IDC_FORWARD_LAMP[row], IDC_FORWARD_BUTTON[row]})
        EXPECT_TRUE(forward.contains(narrow.controls.at(id))) << id;
    }
    EXPECT_LT(narrow.controls.at(IDC_NOTE).right(), width);
  }
}

TEST(ActiveViewTest, TheSixthTickEmptiesTheListOnceTheEngineListsNoActiveCall) {
  ActiveView f;
  // 65 seconds, shown as 00:01:05 after the first tick.
  f.document.Call(1, LINECALLSTATE_CONNECTED, "201", 65);
  f.view.SetListItem(1, FALSE);
  f.Tick();
  EXPECT_EQ(f.Text(0, kDuration), "00:01:05");
  // These bring the count to six, when the view asks the engine; the call is still there and the
  // row stays.
  f.Tick(5);
  EXPECT_EQ(f.Rows(), 1) << "the engine still has the call";
  f.document.m_nNonActive = 0;
  // Ticks seven to eleven do not ask, so the row outlives the call until the twelfth.
  f.Tick(5);
  EXPECT_EQ(f.Rows(), 1);
  f.Tick();
  EXPECT_EQ(f.Rows(), 0);
  EXPECT_FALSE(f.view.IsTimerRunning());
}

TEST(ActiveViewTest, TheContextMenuGreysWhatTheCallDoesNotAllow) {
  ActiveView f;
  // Kept as a reference: the menu is worked out from the call's present state, which the test
  // changes below.
  CALLENTRY& call = f.document.Call(1, LINECALLSTATE_BUSY, "202");
  call.nOrigin = 3;
  f.view.SetListItem(1, TRUE);
  // Collects the ids in menu order, so the comparisons check the order as well.
  const auto enabled = [&] {
    std::vector<UINT> ids;
    for (const CActiveMenuItem& item : f.view.ContextMenuItems())
      if (item.enabled) ids.push_back(item.id);
    return ids;
  };
  EXPECT_EQ(enabled(), std::vector<UINT>{ID_CONTACT_DROP}) << "no connected call";
  // With a connected call and a name and number in the panel, Save is allowed; the busy party
  // brings callback, leave message, camp on and OHVA.
  f.document.m_tapi.CurrentFlag = 1;
  f.view.SetControlText(IDC_NAME, "Cleo");
  f.view.SetControlText(IDC_TELNO, "202");
  EXPECT_EQ(enabled(),
            (std::vector<UINT>{ID_CONTACT_SAVE, ID_CONTACT_DROP, ID_CONTACT_CALLBACK,
                               ID_CONTACT_LEAVE_MESSAGE, ID_CONTACT_CAMP_ON, ID_CONTACT_OHVA}));
  // The top call now rings and call 2 waits for the transfer, so completing it takes the place of
  // the four entries for a busy party.
  call.dwState = LINECALLSTATE_RINGBACK;
  f.document.m_tapi.OHPTCallFlag = 2;
  f.document.Call(2, LINECALLSTATE_ONHOLDPENDTRANSFER, "201");
  EXPECT_EQ(enabled(),
            (std::vector<UINT>{ID_CONTACT_SAVE, ID_CONTACT_DROP, ID_CONTACT_COMPLETE_TRANSFER}));
}

TEST(ActiveViewTest, KeysGoToTheFrameExceptWhatThePanelsEditsKeep) {
  ActiveView f;
  // True means the view has dealt with the key, false leaves it to the edit. The number field
  // takes digits, # and Backspace; a letter is dropped there but goes into the name field.
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_A, "a", IDC_TELNO)) << "swallowed";
  EXPECT_FALSE(f.view.PreTranslateKey(Qt::Key_5, "5", IDC_TELNO));
  EXPECT_FALSE(f.view.PreTranslateKey(Qt::Key_NumberSign, "#", IDC_TELNO));
  EXPECT_FALSE(f.view.PreTranslateKey(Qt::Key_Backspace, "\b", IDC_TELNO));
  EXPECT_FALSE(f.view.PreTranslateKey(Qt::Key_A, "a", IDC_NAME));
  EXPECT_FALSE(f.view.PreTranslateKey(Qt::Key_Delete, "", IDC_NOTE));
  EXPECT_FALSE(f.view.PreTranslateKey(Qt::Key_Hangul, "", IDC_COMPANY));
  EXPECT_TRUE(f.frame.m_posted.empty());

  // The same key can go two ways: Delete stays in an edit but goes to the frame from the list.
  // Insert, Return and F5 go to the frame even from an edit.
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_Delete, "", IDC_ACTIVE_LIST));
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_Insert, "", IDC_NAME));
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_Return, "\r", IDC_NAME));
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_7, "7", IDC_ACTIVE_LIST));
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_F5, "", IDC_NOTE));
  // In the order pressed. The 7 travels as a character, and F5 as message 0x0100 instead of
  // WMUSER_VIRTUAL_KEY.
  EXPECT_EQ(f.frame.m_posted, (std::vector<Message>{{WMUSER_VIRTUAL_KEY, 0x2E, 1},
                                                    {WMUSER_VIRTUAL_KEY, 0x2D, 1},
                                                    {WMUSER_VIRTUAL_KEY, 0x0D, 1},
                                                    {WMUSER_CHAR, '7', 1},
                                                    {0x0100, 0x74, 1}}));
  f.frame.m_posted.clear();
  // Here Return is used up by the button and not passed on, so one key press does not act twice.
  EXPECT_TRUE(f.view.PreTranslateKey(Qt::Key_Return, "\r", IDC_FORWARD_BUTTON[1]));
  EXPECT_TRUE(f.frame.m_posted.empty()) << "Return presses the focused T button";
}

TEST(ActiveViewTest, ARepeatedCompositionIsDroppedButARepeatedCharacterIsNot) {
  // Pass takes the composition first and the committed text second. An update equal to the last
  // one is dropped, while a repeated commit passes. A commit also ends the comparison, so the same
  // composition may start again after it.
  CImeRepeatFilter filter;
  EXPECT_TRUE(filter.Pass(u"ㅎ", u""));
  EXPECT_FALSE(filter.Pass(u"ㅎ", u"")) << "the same update sent again";
  EXPECT_TRUE(filter.Pass(u"", u"ㅎ"));
  EXPECT_TRUE(filter.Pass(u"", u"ㅎ")) << "typed twice";
  EXPECT_TRUE(filter.Pass(u"ㅎ", u"")) << "a new composition after the commit";
  EXPECT_TRUE(filter.Pass(u"하", u""));
}

TEST(ActiveViewTest, FocusSelectsRowZeroAndKillFocusClearsIt) {
  ActiveView f;
  f.document.Call(1, LINECALLSTATE_CONNECTED, "201");
  f.view.SetListItem(1, FALSE);
  // Focus marks the view, tells the frame and selects the first row; WMUSER_KILL_FOCUS takes back
  // the mark and the selection.
  f.view.OnSetFocus();
  EXPECT_TRUE(f.view.HasFocusFrame());
  EXPECT_EQ(f.PostedToFrame(WMUSER_FOCUSED), (std::vector<Message>{{WMUSER_FOCUSED, 0, 130}}));
  EXPECT_EQ(f.view.GetList().GetSelectedItem(), 0);
  f.view.SendMessage(WMUSER_KILL_FOCUS, 0, 0);
  EXPECT_FALSE(f.view.HasFocusFrame());
  EXPECT_EQ(f.view.GetList().GetSelectedItem(), -1);
}

TEST(ActiveViewTest, RefreshDropsTheRowsTheExchangeNoLongerHas) {
  ActiveView f;
  f.document.Call(1, LINECALLSTATE_CONNECTED, "201");
  f.view.SetListItem(1, FALSE);
  // The view asks the document about the call in its row, and the row goes when the call turns out
  // to be gone. The empty list then stops the timer.
  f.view.SendMessage(WM_COMMAND, ID_VIEW_REFRESH_ACTIVE, 0);
  EXPECT_EQ(f.document.m_garbageAsked, (std::vector<std::pair<int, UINT>>{{1, 130}}));
  EXPECT_EQ(f.Rows(), 0);
  EXPECT_FALSE(f.view.IsTimerRunning());
}

TEST(ActiveViewTest, OptionChangesMoveTheColumnsAndTheKeyColumnStays) {
  // Both are switched off before the view is made, yet five columns become four and not three, as
  // the number column cannot be left out.
  for (const char* flag : {"CID", "State"})
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_ACTIVE_KEY, flag, 0));
  ActiveView f;
  EXPECT_EQ(f.view.GetList().GetColumnCount(), 4) << "CID is kept, State left out";
  // Number, DID, Duration: with State gone the duration moves from 3 to 2.
  EXPECT_EQ(f.view.GetDurationIndex(), 2);
  f.view.GetList().SetColumnWidth(0, 140);
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_ACTIVE_KEY, "State", 1));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_ACTIVE_KEY, "Detail", 0));
  // State comes back and Detail goes, so the count stays 4 while Duration returns to 3. The count
  // alone would not show the change.
  f.view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_EQ(f.view.GetList().GetColumnCount(), 4);
  EXPECT_EQ(f.view.GetDurationIndex(), 3);
  f.document.Call(1, LINECALLSTATE_RINGBACK, "201");
  f.view.SetListItem(1, FALSE);
  EXPECT_EQ(f.Text(0, 2), "Ringback");
  DWORD width = 0;
  // The width set on column 0 must be stored before the columns are rebuilt, or a change of
  // options would lose it.
  ASSERT_TRUE(win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_ACTIVE_KEY, "CID Width", &width));
  EXPECT_EQ(width, 140u) << "the widths are saved before the columns change";
}

}  // namespace

namespace {

// At the frame's default size and with nothing stored, a 20-digit caller's number and name, DID
// and time each fit inside their cell; the number and DID lie in the list without scrolling.
TEST(ActiveViewTest, ATwentyDigitCallerReadsWholeAtTheDefaultSize) {
  // The sizes come from the frame's own defaults, so a change there is tested here as well.
  const CFrameSizes defaults;
  ActiveView f(defaults.w1, defaults.h3);
  f.ShowTwentyDigitCaller(LINECALLSTATE_CONNECTED);
  EXPECT_EQ(f.Text(0, kDuration), "00:59:59");
  // The last argument asks whether the cell must also be in sight without scrolling; for State and
  // Duration fitting the cell is enough.
  f.ExpectWhole(0, 0, {"01234567890123456789", "Ann Archer"}, true);
  f.ExpectWhole(0, 1, {"80001234"}, true);
  // Conference is measured too, although the row says Connected, because the column has to hold
  // either.
  f.ExpectWhole(0, kState, {"Connected", "Conference"}, false);
  f.ExpectWhole(0, kDuration, {"00:59:59"}, false);
}

}  // namespace
