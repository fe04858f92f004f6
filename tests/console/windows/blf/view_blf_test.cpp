// The BLF view driven as the engine drives it, over a stand-in document.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QListView>

#include "blf_view_fixture.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "ui/strings.h"
#include "win/registry.h"
#include "windows/calllist/call_list_ctrl.h"

namespace {

using blf_view_test::BLFScreen;
using console_test::Message;

// Tests call this before the view starts, because the view picks its options up during the start.
// A later change needs WMUSER_OPTION_CHANGE before it counts. A failed write ends only this
// helper; the calling test is marked failed but runs on.
void StoreOption(const char* name, DWORD value) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, name, value));
}
// The write also brings the ORLEN_BLF_KEY key into being. That matters to the close test, where
// the view type is saved only if the key already exists.
void StoreViewType(DWORD value) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY, "View Type", value));
}
// The result of the read is dropped. The preset 0xDEAD stands out when nothing was read, whereas a
// preset of 0 would look like the saved view type 0.
DWORD Stored(const char* key, const char* name) {
  DWORD value = 0xDEAD;
  win::RegReadDword(HKEY_LOCAL_MACHINE, key, name, &value);
  return value;
}

// Lines 200..203 (200 the operator's), a group of three of them and one speed dial.
void SmallOffice(BLFScreen& screen) {
  screen.document.SetLines({"200", "201", "202", "203"});
  screen.document.AddSpeedDial("0215550100", "Harbour Office");
  screen.document.m_groups["Sales"] = {"201", "202", "203", "0215550100"};
}

// The three options must be stored first, as they change what the start does. IMAutoLogin goes
// with the IMLogin and SetMessageEnabled calls, which the failure cases below, run without these
// options, do not expect. DTDS Info goes with LoadDTDSKeys 0, where those cases expect 1.
TEST(ViewBLF, GoingOnlineCallsTheEngineInOrderAndShowsTheGroup) {
  StoreOption("DTDS Info", 1);
  StoreOption("IMAutoLogin", 1);
  StoreOption("BLFTip", 1);
  BLFScreen screen;
  SmallOffice(screen);
  CViewBLF& view = screen.Start();
  // The whole list is compared, so an extra, missing or swapped call fails. The number after
  // LoadBLFGroup goes with the view mode: 2 here for the list, 0 in the close test for a total
  // group. The space at its end is part of the recorded text.
  EXPECT_EQ(screen.document.m_calls,
            (std::vector<std::string>{"SyncTotalTable", "LoadSpeedDials 0", "LoadSpeedDials 3",
                                      "Login", "LoadDTDSKeys 0", "LoadBLFGroup 2 ", "IMLogin 0",
                                      "SetMessageEnabled 1", "RefreshAddressStatus 0"}));
  EXPECT_TRUE(screen.boxes.empty());
  EXPECT_TRUE(view.IsInitialised());
  EXPECT_TRUE(view.IsTooltipOn());
  EXPECT_EQ(view.GetLampCount(), 4);
  EXPECT_EQ(screen.Texts(),
            (std::vector<std::string>{"[201] Name 201", "[202] Name 202", "[203] Name 203",
                                      "[0215550100] Harbour Office"}));
  EXPECT_TRUE(view.GetList().HasImageList());
  EXPECT_EQ(view.GetList().GetListView()->model()->rowCount(), 4);
  EXPECT_EQ(view.GetList().GetListView()->geometry(), QRect(1, 1, 398, 238));
}

// Each case breaks one thing in a fresh document before the start and then compares the calls, the
// boxes and the close request. Without TAPI, the operator's line or the device table the start
// stops, one WM_CLOSE is posted and the view stays uninitialised. Failed speed dials, a failed
// outgoing table or a refused login let it run to its end.
TEST(ViewBLF, StartUpFailuresEndTheStartInTheirOrderExceptSpeedDials) {
  struct Case {
    const char* name;
    // Applied after SmallOffice and before Start, so a fault can override what the small office
    // has set up.
    std::function<void(blf_view_test::StandInBLFDocument&)> fault;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;
    bool closed;
    bool initialised;
  };
  // The expected texts are loaded by id, so the comparison holds in whichever language the strings
  // are currently loaded.
  const std::string noLines = ui::LoadString(10019), noOperator = ui::LoadString(10037),
                    noDevices = ui::LoadString(10060), noSpeed = ui::LoadString(10061);
  // The calls that end a start without stored options. The refused login cannot use this tail,
  // since LoadDTDSKeys is skipped there and only the group and the status refresh follow.
  const std::vector<std::string> afterLogin = {"LoadDTDSKeys 1", "LoadBLFGroup 2 ",
                                               "RefreshAddressStatus 0"};
  // The head is taken by value, so the tail is appended to a copy and afterLogin stays as it is
  // for the next case.
  const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Case cases[] = {
      {"no TAPI",
       [](auto& d) { d.m_bTapiReady = FALSE; },
       {"StopInitMsgThread"},
       {noLines},
       true,
       false},
      {"no operator line",
       [](auto& d) { d.m_tapi.m_nOperatorLine = -1; },
       {},
       {noOperator},
       true,
       false},
      // Also with the BLF database open: no console runs without the operator's line.
      {"no operator line, no database",
       [](auto& d) {
         d.m_tapi.m_nOperatorLine = 7;
         d.m_bBLFOpen = FALSE;
       },
       {},
       {noOperator},
       true,
       false},
      {"no device table",
       [](auto& d) { d.m_failing["SyncTotalTable"] = -1; },
       {"SyncTotalTable"},
       {noDevices},
       true,
       false},
      {"no speed dials",
       [](auto& d) { d.m_failing["LoadSpeedDials 0"] = -1; },
       with({"SyncTotalTable", "LoadSpeedDials 0", "LoadSpeedDials 3", "Login"}, afterLogin),
       {noSpeed},
       false,
       true},
      {"no outgoing table",
       [](auto& d) { d.m_failing["LoadSpeedDials 3"] = -1; },
       with({"SyncTotalTable", "LoadSpeedDials 0", "LoadSpeedDials 3", "RemoveOutgoingGroup",
             "Login"},
            afterLogin),
       {},
       false,
       true},
      {"login refused",
       [](auto& d) { d.m_failing["Login"] = 1; },
       {"SyncTotalTable", "LoadSpeedDials 0", "LoadSpeedDials 3", "Login", "LoadBLFGroup 2 ",
        "RefreshAddressStatus 0"},
       {},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BLFScreen screen;
    SmallOffice(screen);
    c.fault(screen.document);
    CViewBLF& view = screen.Start();
    EXPECT_EQ(screen.document.m_calls, c.calls);
    EXPECT_EQ(screen.boxes, c.boxes);
    const auto& posted = screen.frame.m_posted;
    // Counting, instead of looking for one, also catches a second close request and a close posted
    // in a case that should go on.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), Message{WM_CLOSE, 0, 0}), c.closed ? 1 : 0);
    EXPECT_EQ(view.IsInitialised(), c.initialised);
    if (c.initialised) {
      EXPECT_EQ(view.GetList().GetItemCount(), 4) << "the lines still show";
    }
  }
}

// The refresh is the last call of the start, so back() finds it. With the option on, its argument
// is -1 in place of the 0 seen in the starts without it.
TEST(ViewBLF, StationStatusRefreshesEveryLine) {
  StoreOption("Stn Status", 1);
  BLFScreen screen;
  SmallOffice(screen);
  screen.Start();
  EXPECT_EQ(screen.document.m_calls.back(), "RefreshAddressStatus -1");
}

// The view must ignore engine messages until its start has ended. A failed device table keeps it
// uninitialised, and the test then fills the list by hand, because with no rows an unchanged lamp
// would prove nothing.
TEST(ViewBLF, MessagesBeforeTheFirstUpdateChangeNothing) {
  BLFScreen screen;
  SmallOffice(screen);
  screen.document.m_failing["SyncTotalTable"] = -1;  // the start never ends
  CViewBLF& view = screen.Start();
  ASSERT_FALSE(view.IsInitialised());
  // The aborted start never came to load the group, so the test loads it into the document first;
  // FillList then has four lamps to show.
  screen.document.LoadBLFGroup(2, "Sales");
  view.FillList(TRUE);
  ASSERT_EQ(view.GetList().GetItemCount(), 4);
  screen.document.Line(1).dwLampState = LINECALLSTATE_OFFERING;
  screen.document.Line(1).strLineName = "Renamed";
  view.SendMessage(WMUSER_CALL_STATE, 0, 1);
  view.SendMessage(WMUSER_DEVICE_INFO, 0, 1);
  EXPECT_EQ(view.GetLamps().Rows()[0].state, LAMP_IDLE);
  EXPECT_EQ(view.GetLamps().Rows()[0].text, "[201] Name 201");
}

// Counts the model's change signals to show that one call state touches one row, not the whole
// list.
TEST(ViewBLF, ACallStateRepaintsOnlyItsLampAndIgnoresLinesWithoutOne) {
  BLFScreen screen;
  SmallOffice(screen);
  CViewBLF& view = screen.Start();
  std::vector<std::pair<int, int>> changed;
  // Connected after the start, so the signals of the first fill are not recorded.
  QObject::connect(view.GetList().GetListView()->model(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     changed.push_back({from.row(), to.row()});
                   });
  screen.document.Line(2).dwLampState = LINECALLSTATE_OFFERING;
  view.SendMessage(WMUSER_CALL_STATE, 0, 2);
  EXPECT_EQ(view.GetLamps().Rows()[1].state, LAMP_OFFERING);
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 1}}));
  const QModelIndex row = view.GetList().GetListView()->model()->index(1, 0);
  EXPECT_EQ(row.data(Qt::BackgroundRole).value<QBrush>().color(),
            ColourOf(screen.document.GetColour(ConsoleColour::OfferingBk)));

  // Emptied so that the next check sees only what the three messages without a lamp cause, which
  // must be nothing at all.
  changed.clear();
  view.SendMessage(WMUSER_CALL_STATE, 0, 0);   // the operator's line is not in the group
  view.SendMessage(WMUSER_CALL_STATE, 0, 99);  // no such line
  view.SendMessage(WMUSER_CALL_STATE, 0, -1);
  EXPECT_TRUE(changed.empty());
  // An invalid background means the model gives no colour of its own for the row, so the list's
  // normal one applies.
  EXPECT_FALSE(
      view.GetList().GetListView()->model()->index(3, 0).data(Qt::BackgroundRole).isValid())
      << "speed-dial rows keep the list's colours";
}

TEST(ViewBLF, LinesSortBeforeSpeedDialsEachAsText) {
  BLFScreen screen;
  screen.document.SetLines({"200", "201", "1000", "30"});
  screen.document.Line(1).strLineName = "charlie";
  screen.document.Line(2).strLineName = "bravo";
  screen.document.Line(3).strLineName = "Alpha";
  screen.document.AddSpeedDial("9", "yankee");
  screen.document.AddSpeedDial("10", "Zulu");
  screen.document.m_groups["Sales"] = {"201", "1000", "30", "9", "10"};
  screen.Start();
  EXPECT_EQ(screen.Texts(), (std::vector<std::string>{"[1000] bravo", "[201] charlie", "[30] Alpha",
                                                      "[10] Zulu", "[9] yankee"}))
      << "numbers as text: 1000 before 201";
  // Sort order 1 sorts by name and takes effect at the reload. The pair yankee and Zulu shows that
  // case is ignored: by character code the capital Z would come first.
  screen.document.m_nSortOn = 1;
  screen.view->OnBlfReload();
  EXPECT_EQ(screen.Texts(), (std::vector<std::string>{"[30] Alpha", "[1000] bravo", "[201] charlie",
                                                      "[9] yankee", "[10] Zulu"}))
      << "names ignoring case, lines still first";
}

// A list of numbers only may be narrower than one with names, but no text may be cut in either.
// The test also switches the type while the view runs.
TEST(ViewBLF, NumbersOnlyListsStartNarrowAndADeviceUpdateShowsTheName) {
  StoreOption("Blf Type", BLF_TYPE_NUMBERS);
  BLFScreen screen;
  SmallOffice(screen);
  CViewBLF& view = screen.Start();
  EXPECT_EQ(screen.Texts()[0], "201");
  // Starts at 50 and is widened to the widest lamp, drawn whole with its image and margins.
  CBlfListCtrl& list = view.GetList();
  // The width is at least 50 and at least what the longest lamp needs. The upper bound of 130
  // below is the least width expected once the names show.
  EXPECT_GE(list.GetColumnWidth(), std::max(50, list.GetItemWidth("0215550100")));
  EXPECT_LT(list.GetColumnWidth(), 130);
  EXPECT_GE(list.ItemTextRect("0215550100", list.GetColumnWidth()).width(),
            list.GetStringWidth("0215550100"));
  view.SendMessage(WMUSER_DEVICE_INFO, 0, 1);
  EXPECT_EQ(screen.Texts()[0], "[201] Name 201");

  // The option is stored before the message because the view reads it when the message arrives.
  // Row 1 is checked next, as row 0 already had its long text from the device message and would
  // prove nothing.
  StoreOption("Blf Type", BLF_TYPE_LIST);
  view.SendMessage(WMUSER_OPTION_CHANGE, 0, 0);
  EXPECT_EQ(screen.Texts()[1], "[202] Name 202");
  EXPECT_GE(view.GetList().GetColumnWidth(), 130);
  for (const std::string& text : screen.Texts()) {
    EXPECT_GE(list.ItemTextRect(text, list.GetColumnWidth()).width(), list.GetStringWidth(text))
        << text << " is cut";
  }
  EXPECT_EQ(view.GetMode().nViewMode, BLF_MODE_LIST);
}

// All four numbers contain "12", so the row found depends only on where the search starts. It
// begins after the selected row, wraps at the end and comes to the selected row last.
TEST(ViewBLF, FindWrapsAndTriesTheStartingLampLast) {
  BLFScreen screen;
  screen.document.SetLines({"200", "120", "312", "412"});
  // The note is the only one in the group, so the search for "twelve" by note further down can
  // match no other lamp.
  screen.document.AddSpeedDial("5120", "Dock", 0)->strNote = "Pier twelve";
  screen.document.m_groups["Sales"] = {"120", "312", "412", "5120"};
  CViewBLF& view = screen.Start();
  CBlfListCtrl& list = view.GetList();
  const auto selected = [&] { return list.GetFocusedSelectedRow(); };

  list.SelectItem(3);  // the last row
  ASSERT_TRUE(view.FindNext("12", IDC_FIND_NUMBER));
  EXPECT_EQ(selected(), 0) << "after the last row the search starts at row 0";
  // For a line the message carries the line number, here 1, and not the row, which is 0.
  EXPECT_EQ(screen.frame.m_posted.back(), (Message{WMUSER_LAMP_SELECTED, BLF_LAMP_LINE, 1}));
  ASSERT_TRUE(view.FindNext("12", IDC_FIND_NUMBER));
  EXPECT_EQ(selected(), 1);
  // Walks the selected rows from the start: row 1 is the first and none follows it, so a find
  // moves the selection and does not add to it.
  EXPECT_EQ(list.GetNextSelectedItem(-1), 1) << "the earlier row was deselected";
  EXPECT_EQ(list.GetNextSelectedItem(1), -1);

  // Only row 2 has "412". From there the search goes through rows 3, 0 and 1 before it returns to
  // row 2, and it still reports a hit.
  list.DeselectAll();
  list.SelectItem(2);
  ASSERT_TRUE(view.FindNext("412", IDC_FIND_NUMBER));
  EXPECT_EQ(selected(), 2) << "the starting lamp itself is tried last";
  ASSERT_TRUE(view.FindNext("twelve", IDC_FIND_NOTE));
  EXPECT_EQ(selected(), 3);
  // For a speed dial the message carries the record's key, so the test takes it from the record
  // itself instead of assuming a value.
  const CSpeedDialRecord* dock = screen.document.m_speedDials.FindByTel("5120");
  EXPECT_EQ(screen.frame.m_posted.back(),
            (Message{WMUSER_LAMP_SELECTED, BLF_LAMP_SPEED, static_cast<LPARAM>(dock->nKey)}));
  EXPECT_FALSE(view.FindNext("nobody", IDC_FIND_NAME));
  EXPECT_EQ(selected(), 3) << "nothing found changes nothing";
}

// The text is taken from the document; the message says only what to compare and how many
// characters of it count. Each new filter starts from the whole group, not from the rows the last
// one left.
TEST(ViewBLF, TheFilterKeepsLampsWhoseNameOrNumberBeginsWithTheText) {
  StoreOption("Blf Type", BLF_TYPE_NUMBERS);
  BLFScreen screen;
  SmallOffice(screen);
  screen.document.Line(2).strLineName = "Harbour Master";
  CViewBLF& view = screen.Start();
  screen.document.m_strFindText = "harbourXYZ";
  // The 1 compares names and the 7 is the length used, so "harbourXYZ" counts as "harbour". Both
  // Harbour Master and Harbour Office begin with it.
  view.SendMessage(WMUSER_BLF_FILTER, 1, 7);
  EXPECT_EQ(screen.Texts(),
            (std::vector<std::string>{"[202] Harbour Master", "[0215550100] Harbour Office"}))
      << "names, ignoring case, always with the number in brackets";
  screen.document.m_strFindText = "20";
  view.SendMessage(WMUSER_BLF_FILTER, 0, 2);
  EXPECT_EQ(view.GetList().GetItemCount(), 3);
  // With length 0 the text left in the document no longer matters, and the rows go back to the
  // short form of the numbers-only type.
  view.SendMessage(WMUSER_BLF_FILTER, 0, 0);
  EXPECT_EQ(screen.Texts(), (std::vector<std::string>{"201", "202", "203", "0215550100"}))
      << "length 0: the whole group again";
}

// A row must not hold on to a record pointer across an engine refresh, since the engine may delete
// the record meanwhile. The row stays a speed-dial lamp, but looking its record up gives null
// until a reload finds the new one.
TEST(ViewBLF, ASpeedDialARefreshFreedIsFoundMissingNotRead) {
  BLFScreen screen;
  SmallOffice(screen);
  CViewBLF& view = screen.Start();
  int line = 0;
  CSpeedDialRecord* record = nullptr;
  ASSERT_EQ(view.GetLampAt(3, &line, &record), BLF_LAMP_SPEED);
  ASSERT_NE(record, nullptr);
  // A copy, because the record and its strTel are gone after RemoveAt, while the number is still
  // needed to add the dial again.
  const std::string tel = record->strTel;
  // The engine reloads its speed dials: the records go and come back as new ones.
  screen.document.m_speedDials.RemoveAt(record);
  EXPECT_EQ(view.GetLampAt(3, &line, &record), BLF_LAMP_SPEED);
  EXPECT_EQ(record, nullptr);
  // The row still shows "Harbour Office", yet the search finds nothing: it goes by the records,
  // not by the shown text.
  EXPECT_FALSE(view.FindNext("harbour", IDC_FIND_NAME));
  view.SendMessage(WMUSER_DEVICE_NAME, 0, 0);
  EXPECT_EQ(screen.Texts()[3], "[0215550100] Harbour Office") << "the row keeps its last text";
  // A new record with the same number. After the reload the row leads to this one, which the test
  // compares by address.
  screen.document.AddSpeedDial(tel, "Harbour Office")->bGroupMember = 1;
  view.OnBlfReload();
  ASSERT_EQ(view.GetLampAt(3, &line, &record), BLF_LAMP_SPEED);
  EXPECT_EQ(record, screen.document.m_speedDials.FindByTel(tel));
  // Rows run from 0 to 3, so -1 and 4 are the nearest values outside on either side.
  EXPECT_EQ(view.GetLampAt(-1, &line, &record), BLF_NO_LAMP);
  EXPECT_EQ(view.GetLampAt(4, &line, &record), BLF_NO_LAMP);
}

// The group has one lamp more than the table holds. The view reports the full count but lists only
// BLF_MAX_LAMPS rows and shows one box about it.
TEST(ViewBLF, AGroupPastTheTableIsCutAtItsRoomWithAMessage) {
  BLFScreen screen;
  std::vector<std::string> addresses;
  for (int i = 0; i <= BLF_MAX_LAMPS + 1; ++i) addresses.push_back(std::to_string(10000 + i));
  screen.document.SetLines(addresses);
  screen.document.m_groups["Sales"] =
      std::vector<std::string>(addresses.begin() + 1, addresses.end());
  CViewBLF& view = screen.Start();
  EXPECT_EQ(view.GetLampCount(), BLF_MAX_LAMPS + 1);
  EXPECT_EQ(view.GetList().GetItemCount(), BLF_MAX_LAMPS);
  ASSERT_EQ(screen.boxes.size(), 1u);
  EXPECT_NE(screen.boxes[0].find("10000"), std::string::npos) << screen.boxes[0];
  EXPECT_EQ(view.GetLamps().FindRowOfLine(BLF_MAX_LAMPS + 1), -1) << "the line left out";
  screen.document.Line(BLF_MAX_LAMPS + 1).dwLampState = LINECALLSTATE_BUSY;
  view.SendMessage(WMUSER_CALL_STATE, 0, BLF_MAX_LAMPS + 1);  // nothing to change
  EXPECT_EQ(view.GetMode().nViewMode, BLF_MODE_LIST);
}

// The parts come in a fixed order: vacant message, forward, voice mail, note. Each takes a line of
// its own, and an empty part leaves no blank line. English is set first because the expected texts
// are written out here.
TEST(ViewBLF, DeviceInformationText) {
  ASSERT_TRUE(ui::SetStringLanguage("en"));
  LINERECORD line;
  EXPECT_EQ(GetDeviceInfoText(line), "");
  line.forwardType = 1;
  line.strForwardDest = "2001";
  line.dwVoiceMailCount = 2;
  EXPECT_EQ(GetDeviceInfoText(line), "[FWD: All 2001]\n[VM 2]");
  line.vacantMsgNumber = 3;
  line.strVacantMsg = "At lunch";
  line.strNote = "Desk by the door";
  line.forwardType = 6;
  EXPECT_EQ(GetDeviceInfoText(line), "At lunch\n[FWD: DND 2001]\n[VM 2]\nDesk by the door");
  // A vacant message number of 0 hides the message although strVacantMsg still holds "At lunch".
  // Likewise the unknown forward type 9 hides the forward although its destination is still set.
  line.vacantMsgNumber = 0;
  line.forwardType = 9;  // no such forward type
  line.dwVoiceMailCount = 0;
  EXPECT_EQ(GetDeviceInfoText(line), "Desk by the door");
  // Only the %u is filled in. The doubled percent sign stays doubled, unlike in a printf call.
  EXPECT_EQ(FormatStringArg("100%% [VM %u]", "7"), "100%% [VM 7]");
}

// The view mode through the group rules, the 100-lamp rule and the saved "View Type".
TEST(ViewBLFMode, GroupRulesAndTheHundredLampRule) {
  ASSERT_TRUE(ui::SetStringLanguage("en"));
  // One change of group: its name, how many lamps it loads, and the mode and the preferred mode
  // expected afterwards.
  struct Step {
    const char* group;
    int count;
    int mode, preferred;
  };
  struct Case {
    const char* name;
    int viewType;  // -1: no key
    std::vector<Step> steps;
  };
  // The mode is what is shown, the preferred one what a user group returns to. With view type 3,
  // 150 lamps force mode 2 while 3 stays preferred, so 20 lamps in the next group show mode 3
  // again. The limit lies between 99 and 100 lamps. Total Station is matched in any case, but the
  // bare prefix only as "*Total": "*total x" counts as a user group.
  const Case cases[] = {
      {"first start", -1, {{"Sales", 20, 2, 2}}},
      {"cards, large group at start, then a small one",
       3,
       {{"Sales", 150, 2, 3}, {"Support", 20, 3, 3}}},
      {"exactly 100 lamps are a list", 3, {{"Sales", 100, 2, 3}, {"Support", 99, 3, 3}}},
      {"total station in any case", 2, {{"*TOTAL STATION", 40, 0, 2}}},
      {"total group by prefix, case kept", 3, {{"*Total", 40, 0, 3}, {"*total x", 5, 3, 3}}},
      {"speed group and back", 3, {{"Sales", 20, 3, 3}, {"*speed", 10, 1, 3}, {"Sales", 20, 3, 3}}},
      {"speed after a large list keeps the cards",
       3,
       {{"Sales", 150, 2, 3}, {"*Speed", 10, 1, 3}, {"Sales", 20, 3, 3}}},
      {"speed after a small list remembers the list",
       2,
       {{"Sales", 20, 2, 2}, {"*Speed", 10, 1, 2}, {"Sales", 20, 2, 2}}},
      {"saved total mode at start", 0, {{"*Total Trunk", 5, 0, 2}, {"Sales", 5, 2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before left, so that a view type of -1 really loads without a key.
    win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY);
    if (c.viewType >= 0) StoreViewType(static_cast<DWORD>(c.viewType));
    CBLFViewMode mode;
    mode.Load();
    int shown = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // The rules run before the group is loaded, so they get the count of the group shown until
      // now, 0 at the first step. Only then is the new count applied. Swapping the two calls would
      // judge a group by the wrong count.
      mode.ApplyGroupRules(step.group, i == 0, shown);
      shown = step.count;
      mode.ApplyLoadedCount(shown);
      EXPECT_EQ(mode.nViewMode, step.mode) << step.group;
      EXPECT_EQ(mode.nPreferred, step.preferred) << step.group;
    }
  }
}

// The result is true only when the view changes to cards. The limit here differs by one from the
// one for a loaded group: 100 lamps may still change to cards by option, while a newly loaded
// group of 100 is a list.
TEST(ViewBLFMode, OptionChanges) {
  CBLFViewMode mode;
  mode.nViewMode = BLF_MODE_LIST;
  EXPECT_TRUE(mode.OnOptionChange(BLF_TYPE_CARDS, 100)) << "100 cards fit";
  EXPECT_EQ(mode.nViewMode, BLF_MODE_CARDS);
  EXPECT_FALSE(mode.OnOptionChange(BLF_TYPE_LIST, 100));
  EXPECT_EQ(mode.nViewMode, BLF_MODE_LIST);
  // One lamp too many: the list stays, but cards become the preferred mode, so a smaller group can
  // show them later.
  EXPECT_FALSE(mode.OnOptionChange(BLF_TYPE_CARDS, 101));
  EXPECT_EQ(mode.nViewMode, BLF_MODE_LIST);
  EXPECT_EQ(mode.nPreferred, BLF_MODE_CARDS);
  // In speed mode an option change may alter only the preferred mode, never the one shown.
  mode.nViewMode = BLF_MODE_SPEED;
  mode.nPreferred = BLF_MODE_LIST;
  EXPECT_FALSE(mode.OnOptionChange(BLF_TYPE_CARDS, 5));
  EXPECT_EQ(mode.nViewMode, BLF_MODE_SPEED) << "a built-in group stays listed";
  EXPECT_EQ(mode.nPreferred, BLF_MODE_CARDS);
  EXPECT_FALSE(mode.OnOptionChange(BLF_TYPE_NUMBERS, 5));
  EXPECT_EQ(mode.nViewMode, BLF_MODE_SPEED);
}

// Destroying the view is what saves, so each part resets it before it reads the registry. With no
// key there the view must leave the registry as it is.
TEST(ViewBLF, CloseSavesTheViewTypeOnlyIntoAnExistingKey) {
  ASSERT_TRUE(ui::SetStringLanguage("en"));
  StoreOption("Blf Type", BLF_TYPE_LIST);
  {
    BLFScreen screen;
    SmallOffice(screen);
    screen.Start();
    screen.view.reset();
  }
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY)) << "never created";

  struct Case {
    DWORD blfType;
    DWORD saved;
  };
  // Both views close while showing a total group. With the list type the total mode is saved as 0;
  // with the cards type 3 is saved instead.
  for (const Case c : {Case{BLF_TYPE_LIST, 0}, Case{BLF_TYPE_CARDS, 3}}) {
    SCOPED_TRACE(c.blfType);
    // The 2 creates the key and differs from both expected values, so finding 0 or 3 proves that
    // the close wrote it.
    StoreViewType(2);
    StoreOption("Blf Type", c.blfType);
    BLFScreen screen;
    SmallOffice(screen);
    screen.document.m_strGroup = "*total station";
    screen.document.m_groups["*total station"] = {"201", "202"};
    screen.Start();
    EXPECT_EQ(screen.view->GetMode().nViewMode, BLF_MODE_TOTAL);
    // Index 5 because five calls come first: the table, two speed-dial loads, the login and the
    // DTDS keys.
    EXPECT_EQ(screen.document.m_calls[5], "LoadBLFGroup 0 ");
    screen.view.reset();
    EXPECT_EQ(Stored(ORLEN_BLF_KEY, "View Type"), c.saved);
    // The name has other capitals than where it was stored; registry value names do not depend on
    // case.
    EXPECT_EQ(Stored(ORLEN_OPTION_KEY, "BLF Type"), c.blfType);
  }
  // The next start lists the totals again, and a user group goes back to the list.
  StoreOption("Blf Type", BLF_TYPE_LIST);
  // A saved 0 restores the total mode but is no mode for a user group, so the list becomes the
  // preferred one. The change to Sales below then ends in the list.
  StoreViewType(0);
  BLFScreen screen;
  SmallOffice(screen);
  screen.document.m_strGroup = "*Total Station";
  screen.document.m_groups["*Total Station"] = {"201"};
  CViewBLF& view = screen.Start();
  EXPECT_EQ(view.GetMode().nViewMode, BLF_MODE_TOTAL);
  EXPECT_EQ(view.GetMode().nPreferred, BLF_MODE_LIST);
  // The message carries no name. The view takes the group from the document, so it has to be set
  // there first.
  screen.document.m_strGroup = "Sales";
  view.SendMessage(WMUSER_BLF_GROUP_CHANGED, 0, 0);
  EXPECT_EQ(view.GetMode().nViewMode, BLF_MODE_LIST);
  EXPECT_EQ(view.GetList().GetItemCount(), 4);
}

TEST(ViewBLF, AClickAndTheFocusTellTheMainWindow) {
  BLFScreen screen;
  SmallOffice(screen);
  CViewBLF& view = screen.Start();
  view.GetList().SelectItem(1);
  view.OnClickList();
  EXPECT_EQ(screen.frame.m_posted.back(), (Message{WMUSER_LAMP_SELECTED, BLF_LAMP_LINE, 2}));
  BYTE kind = 0;
  DWORD value = 0;
  view.GetSelectedLamp(&kind, &value);
  EXPECT_EQ(kind, BLF_LAMP_LINE);
  EXPECT_EQ(value, 2u);
  view.GetList().DeselectAll();
  view.GetSelectedLamp(&kind, &value);
  EXPECT_EQ(kind, BLF_NO_LAMP);
  EXPECT_EQ(value, static_cast<DWORD>(-1));
  view.OnSetFocus();
  // The focus is reported twice: one message is sent, with the view's dialog id, and the other is
  // posted.
  EXPECT_EQ(screen.frame.m_sent.back(), (Message{WMUSER_FOCUSED, 0, IDD_BLF}));
  EXPECT_EQ(screen.frame.m_posted.back(), (Message{WMUSER_BLF_FOCUSED, 0, 0}));
}

// The view turns Qt keys into the Windows virtual-key codes the main window expects, such as 0x0D
// for Return; printable characters go as WMUSER_CHAR. Return posts the selected lamp before the
// key, so the main window knows the lamp by the time it handles the key.
TEST(ViewBLF, TypedKeysGoToTheMainWindowAndReturnChoosesTheLampFirst) {
  BLFScreen screen;
  SmallOffice(screen);
  CViewBLF& view = screen.Start();
  view.GetList().SelectItem(2);
  struct Case {
    int key;
    const char* text;
    std::vector<Message> posted;
  };
  const Case cases[] = {
      {Qt::Key_Return,
       "\r",
       {{WMUSER_LAMP_SELECTED, BLF_LAMP_LINE, 3}, {WMUSER_VIRTUAL_KEY, 0x0D, 1}}},
      {Qt::Key_Delete, "", {{WMUSER_VIRTUAL_KEY, 0x2E, 1}}},
      {Qt::Key_Insert, "", {{WMUSER_VIRTUAL_KEY, 0x2D, 1}}},
      {Qt::Key_Hangul, "", {{WMUSER_VIRTUAL_KEY, 0x15, 1}}},
      {Qt::Key_Minus, "-", {{WMUSER_CHAR, '-', 1}}},
      {Qt::Key_7, "7", {{WMUSER_CHAR, '7', 1}}},
  };
  for (const Case& c : cases) {
    screen.frame.m_posted.clear();
    EXPECT_TRUE(view.PreTranslateKey(c.key, c.text)) << c.key;
    EXPECT_EQ(screen.frame.m_posted, c.posted) << c.key;
  }
  screen.frame.m_posted.clear();
  // False leaves the key to the list. Taking the arrow keys here would stop the operator from
  // moving through the lamps.
  EXPECT_FALSE(view.PreTranslateKey(Qt::Key_Down, "")) << "the list moves its selection";
  view.GetList().DeselectAll();
  EXPECT_TRUE(view.PreTranslateKey(Qt::Key_Return, "\r"));
  EXPECT_EQ(screen.frame.m_posted, (std::vector<Message>{{WMUSER_VIRTUAL_KEY, 0x0D, 1}}))
      << "no lamp chosen without a selection";
}

// The view gets a plain CDocument, which has none of the engine's functions. Unlike a start that
// fails on a real document, this shows no box and posts no close. The screen is there only to
// record those two.
TEST(ViewBLF, WithoutAnEngineTheViewStaysEmptyAndAsksNothing) {
  BLFScreen screen;
  CDocument plain;
  CViewBLF view;
  ASSERT_TRUE(view.Create());
  view.SetDocument(&plain);
  view.OnInitialUpdate();
  view.SendMessage(WMUSER_BLF_GROUP_CHANGED, 0, 0);
  view.SendMessage(WMUSER_BLF_RELOAD, 0, 0);
  EXPECT_FALSE(view.IsInitialised());
  EXPECT_EQ(view.GetList().GetItemCount(), 0);
  EXPECT_TRUE(screen.boxes.empty());
  EXPECT_TRUE(screen.frame.m_posted.empty()) << "no close";
}

}  // namespace
