// The Call menu's enabling rules and the lamp icons of lines, over a session set up in place:
// for each situation exactly the commands listed are enabled, and each lamp state shows its icon.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_control_fixture.h"
#include "console/doc_commands.h"
#include "in_place_session.h"

namespace {

using Names = std::vector<std::string>;
// Indexes into m_pLines. They hold for the two lines that Menu opens.
constexpr int kOperator = 0, kStation = 1;

// The operator's line and one station, both open, with the three call lists in the frame.
struct Menu {
  // Both lines start as device type 2, the type for which My Voice Mail is enabled when idle.
  // Cases that need another type change it afterwards. The frame is registered because the rules
  // for selected rows depend on its lists.
  Menu() {
    console_test::OpenLinesInPlace(m_tapi, 2);
    for (LINERECORD& line : m_tapi.m_pLines) line.devType = 2;
    m_tapi.m_pLines[kOperator].strAddress = "200";
    m_tapi.m_pLines[kStation].strAddress = "201";
    SetMainFrame(&m_windows.frame);
  }

  // Puts a call in the given state and returns its index in m_Calls. Cases store that index in
  // CurrentFlag, ConfCallFlag or OHPTCallFlag to say what part the call plays. The counter gives a
  // second call a place of its own.
  int Call(DWORD state, DWORD origin) {
    return console_test::PutOperatorCall(m_tapi, m_nextCall++, state, origin);
  }

  // The enabled items of the Call menu, in menu order.
  Names Enabled() {
    // The result follows the order of this table. Expected lists must use the same order, because
    // they are compared as vectors.
    const std::pair<const char*, UINT> items[] = {
        {"Dial", ID_CALL_DIAL},
        {"Leave Voice Message", ID_CALL_LEAVE_VOICE_MESSAGE},
        {"My Voice Mail", ID_CALL_MY_VOICE_MAIL},
        {"Answer", ID_CALL_ANSWER},
        {"Redirect", ID_CALL_REDIRECT},
        {"Drop", ID_CALL_DROP},
        {"Hold", ID_CALL_HOLD},
        {"Unhold", ID_CALL_UNHOLD},
        {"Transfer/Toggle", ID_CALL_TRANSFER_TOGGLE},
        {"Station Park", ID_CALL_STATION_PARK},
        {"Transfer to Voice Mail", ID_CALL_VM_TRANSFER},
        {"Call Recording with Voice Mail", ID_CALL_RECORD_WITH_VM},
        {"Callback", ID_CALL_CALLBACK},
        {"Camp On", ID_CALL_CAMP_ON},
        {"OHVA", ID_CALL_OHVA},
        {"Leave Message", ID_CALL_LEAVE_MESSAGE},
        {"Page", ID_CALL_PAGE},
        {"Conference", ID_CALL_CONFERENCE},
        {"Orbit Park/Unpark", ID_CALL_ORBIT_PARK},
        {"Complete Transfer", ID_CALL_COMPLETE_TRANSFER},
        {"Redial", ID_CALL_REDIAL},
        {"Repeat Last Action", ID_CALL_REPEAT_LAST_ACTION},
    };
    Names enabled;
    for (const auto& [name, id] : items) {
      // A fresh value for each item, so the answer for one command cannot carry over to the next.
      BOOL on = TRUE;
      // A false result would mean the command has no rule here, so a table entry without a rule
      // fails under its own name.
      EXPECT_TRUE(CallCommandEnabled(m_tapi, id, &on)) << name;
      if (on) enabled.push_back(name);
    }
    return enabled;
  }

  console_test::CallControlWindows m_windows;
  // The session keeps the address of the windows' document, so m_windows has to be declared before
  // it.
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
  int m_nextCall = 0;
};

using Setting = std::function<void(Menu&, CTAPILine&)>;

// The expected lists are complete: an item that is enabled by mistake fails a case just as a
// missing one does. To add a command, extend the table in Enabled and each list where it applies.
TEST(CallMenuRules, EachSituationEnablesItsItems) {
  const Names idle = {"Dial", "Leave Voice Message", "My Voice Mail"};
  const struct {
    const char* situation;
    // Gets the menu as well as the session, since some cases place calls or select rows and others
    // only set session fields.
    Setting setUp;
    Names enabled;
  } cases[] = {
      {"idle", [](Menu&, CTAPILine&) {}, idle},
      {"idle, a digital set that cannot page has no voice mail of its own",
       [](Menu&, CTAPILine& t) { t.m_pLines[kOperator].devType = 1; },
       {"Dial", "Leave Voice Message"}},
      {"idle, another kind of station has none either",
       [](Menu&, CTAPILine& t) { t.m_pLines[kOperator].devType = 12; },
       {"Dial", "Leave Voice Message"}},
      {"an external call connected",
       [](Menu& m, CTAPILine& t) { t.CurrentFlag = m.Call(LINECALLSTATE_CONNECTED, 2); },
       {"Hold", "Transfer/Toggle", "Station Park", "Transfer to Voice Mail",
        "Call Recording with Voice Mail", "Page", "Conference"}},
      {"the same on a station whose voice mail pages",
       [](Menu& m, CTAPILine& t) {
         // Type 1 turns the voice mail rule round: idle it has no My Voice Mail, but during this
         // external call it does. Type 2 is the opposite in both cases.
         t.m_pLines[kOperator].devType = 1;
         t.CurrentFlag = m.Call(LINECALLSTATE_CONNECTED, 2);
       },
       {"My Voice Mail", "Hold", "Transfer/Toggle", "Station Park", "Transfer to Voice Mail",
        "Call Recording with Voice Mail", "Page", "Conference"}},
      {"an external call connected with park mode on",
       [](Menu& m, CTAPILine& t) {
         // Compared with the plain external call, park mode adds just Orbit Park/Unpark.
         t.m_bHeldPark = 1;
         t.CurrentFlag = m.Call(LINECALLSTATE_CONNECTED, 2);
       },
       {"Hold", "Transfer/Toggle", "Station Park", "Transfer to Voice Mail",
        "Call Recording with Voice Mail", "Page", "Conference", "Orbit Park/Unpark"}},
      {"a conference member connected: no transfer, no voice mail",
       [](Menu& m, CTAPILine& t) {
         // The call held for the conference makes the connected call a member of it. Hold,
         // transfer, parking and the voice mail items drop out, and Page and Conference are left.
         t.ConfCallFlag = m.Call(LINECALLSTATE_ONHOLDPENDCONF, 0);
         t.CurrentFlag = m.Call(LINECALLSTATE_CONNECTED, 1);
       },
       {"Page", "Conference"}},
      {"a conference bridge alone still allows Conference",
       [](Menu& m, CTAPILine& t) { t.ConfCallFlag = m.Call(LINECALLSTATE_ONHOLDPENDCONF, 0); },
       {"Dial", "Leave Voice Message", "My Voice Mail", "Page", "Conference"}},
      {"a consultation answered toggles and completes",
       [](Menu& m, CTAPILine& t) {
         // With a call waiting for transfer, Complete Transfer appears while Hold and Station Park
         // go. The waiting call is the external one, the connected call is internal.
         t.OHPTCallFlag = m.Call(LINECALLSTATE_ONHOLDPENDTRANSFER, 2);
         t.CurrentFlag = m.Call(LINECALLSTATE_CONNECTED, 1);
       },
       {"Transfer/Toggle", "Transfer to Voice Mail", "Call Recording with Voice Mail", "Page",
        "Conference", "Complete Transfer"}},
      {"a busy station",
       [](Menu& m, CTAPILine& t) { t.CurrentFlag = m.Call(LINECALLSTATE_BUSY, 3); },
       {"Callback", "Camp On", "OHVA", "Leave Message", "Page"}},
      {"a recalled call connected",
       [](Menu& m, CTAPILine& t) {
         // Origin 1 instead of 2 is why Station Park is missing from this list.
         t.CurrentFlag = m.Call(LINECALLSTATE_CONNECTED, 1);
         // The index is an int, so it is cast before it is used on the call table. The reason text
         // starting with Recall is what brings in Repeat Last Action.
         t.m_Calls[static_cast<std::size_t>(t.CurrentFlag)].strReason = "Recall from 201";
       },
       {"Hold", "Transfer/Toggle", "Transfer to Voice Mail", "Call Recording with Voice Mail",
        "Page", "Conference", "Repeat Last Action"}},
      {"a recall that is no longer connected cannot be repeated",
       [](Menu& m, CTAPILine& t) {
         // The reason is the same as in the case before and only the state differs. On hold, the
         // call no longer blocks Dial and the voice mail items, and only Page is added to the idle
         // list.
         t.CurrentFlag = m.Call(LINECALLSTATE_ONHOLD, 1);
         t.m_Calls[static_cast<std::size_t>(t.CurrentFlag)].strReason = "Recall from 201";
       },
       {"Dial", "Leave Voice Message", "My Voice Mail", "Page"}},
      {"a number dialled before",
       [](Menu&, CTAPILine& t) { t.m_strLastDialled = "201"; },
       {"Dial", "Leave Voice Message", "My Voice Mail", "Redial"}},
      {"an incoming row selected",
       [](Menu& m, CTAPILine&) { m.m_windows.incoming.m_selected = 3; },
       {"Dial", "Leave Voice Message", "My Voice Mail", "Answer", "Redirect"}},
      {"a held row selected",
       [](Menu& m, CTAPILine&) { m.m_windows.held.m_selected = 4; },
       {"Dial", "Leave Voice Message", "My Voice Mail", "Drop", "Unhold"}},
      {"an active row selected",
       [](Menu& m, CTAPILine&) { m.m_windows.active.m_selected = 5; },
       {"Dial", "Leave Voice Message", "My Voice Mail", "Drop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    // A new menu for each case, so calls, flags and selected rows do not leak into the next one.
    Menu menu;
    c.setUp(menu, menu.m_tapi);
    EXPECT_EQ(menu.Enabled(), c.enabled);
  }
}

TEST(CallMenuRules, OtherIdsHaveNoRuleHere) {
  Menu menu;
  for (UINT id : {ID_OPTIONS, ID_PHONE_LINES, ID_TOOLS_ENABLE_MESSAGE, 0u, 32857u}) {
    // 7 is neither TRUE nor FALSE, so any write to the value would show. For an id without a rule
    // the caller's value must stay as it was.
    BOOL on = 7;
    EXPECT_FALSE(CallCommandEnabled(menu.m_tapi, id, &on)) << id;
    EXPECT_EQ(on, 7) << id;
  }
}

TEST(LampIcons, EachLampStateShowsItsIcon) {
  const struct {
    const char* what;
    DWORD lamp;
    // These three matter for the idle icon. Locked gives 286 before anything else, then a forward
    // state gives 283, and type 1 without a state gives 391. A connected line ignores the lock and
    // shows 458.
    DWORD locked, forwardState;
    BYTE forwardType;
    int icon;
  } cases[] = {
      {"idle", LINECALLSTATE_IDLE, 0, 0, 0, 285},
      {"idle, locked and forwarded: locked wins", LINECALLSTATE_IDLE, 1, 1, 1, 286},
      {"idle, forwarded", LINECALLSTATE_IDLE, 0, 1, 1, 283},
      {"idle, forward type 1 alone", LINECALLSTATE_IDLE, 0, 0, 1, 391},
      {"idle, another forward type", LINECALLSTATE_IDLE, 0, 0, 2, 285},
      {"offering", LINECALLSTATE_OFFERING, 0, 0, 0, 287},
      {"accepted", LINECALLSTATE_ACCEPTED, 0, 0, 0, 287},
      {"dial tone", LINECALLSTATE_DIALTONE, 0, 0, 0, 281},
      {"dialling", LINECALLSTATE_DIALING, 0, 0, 0, 281},
      {"proceeding", LINECALLSTATE_PROCEEDING, 0, 0, 0, 281},
      {"ringback", LINECALLSTATE_RINGBACK, 0, 0, 0, 288},
      {"busy", LINECALLSTATE_BUSY, 0, 0, 0, 291},
      {"connected, even when locked", LINECALLSTATE_CONNECTED, 1, 0, 0, 458},
      {"on hold", LINECALLSTATE_ONHOLD, 0, 0, 0, 284},
      {"on hold for a conference", LINECALLSTATE_ONHOLDPENDCONF, 0, 0, 0, 284},
      {"on hold for a transfer", LINECALLSTATE_ONHOLDPENDTRANSFER, 0, 0, 0, 284},
      {"conferenced", LINECALLSTATE_CONFERENCED, 0, 0, 0, 280},
      {"disconnected", LINECALLSTATE_DISCONNECTED, 0, 0, 0, 282},
      {"open failed", LINE_LAMP_OUT_OF_SERVICE, 0, 0, 0, 341},
      {"closed", LINE_LAMP_CLOSED, 0, 0, 0, 341},
      {"connected but held by the far end", CALLSTATE_CONNECTED_HELD, 0, 0, 0, 279},
      {"special information", LINECALLSTATE_SPECIALINFO, 0, 0, 0, 279},
  };
  Menu menu;
  LINERECORD& station = menu.m_tapi.m_pLines[kStation];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same station is used for every case, so all four fields are written each time. A field
    // left out would keep the value of the case before.
    station.dwLampState = c.lamp;
    station.bLocked = c.locked;
    station.dwForwardState = c.forwardState;
    station.forwardType = c.forwardType;
    // The index is valid, so the empty number passed with it plays no part and the index must come
    // back unchanged.
    int line = kStation;
    EXPECT_EQ(LineStateBitmap(menu.m_tapi, "", &line), c.icon);
    EXPECT_EQ(line, kStation);
  }
}

TEST(LampIcons, TheLineIsFoundByItsNumberWhenNoIndexIsGiven) {
  Menu menu;
  menu.m_tapi.m_pLines[kStation].dwLampState = LINECALLSTATE_BUSY;
  // An index of -1 asks for a search by number, and the index found is written back through the
  // pointer.
  int line = -1;
  EXPECT_EQ(LineStateBitmap(menu.m_tapi, "201", &line), 291);
  EXPECT_EQ(line, kStation);
  // The pointer may be null. The search still works, but the caller does not learn the index.
  EXPECT_EQ(LineStateBitmap(menu.m_tapi, "201", nullptr), 291);

  // A number that names no line, or an index outside the lines: the idle icon and no line.
  const struct {
    const char* tel;
    // With two lines, 2 is the first index past the end. Although 201 exists, a bad index does not
    // fall back to a search by number: the result is 285 and -1.
    int index;
  } unknown[] = {{"999", -1}, {"", -1}, {"201", 2}, {"201", 2000}};
  for (const auto& u : unknown) {
    SCOPED_TRACE(std::string(u.tel) + " at " + std::to_string(u.index));
    // A copy, because the call overwrites the index and the table is const.
    int index = u.index;
    EXPECT_EQ(LineStateBitmap(menu.m_tapi, u.tel, &index), 285);
    EXPECT_EQ(index, -1);
  }
  EXPECT_EQ(LineStateBitmap(menu.m_tapi, "999", nullptr), 285);

  // A session without lines knows none.
  CTAPILine none(&menu.m_windows.document, menu.m_windows.ui);
  // Index 0 is valid in the other tests but lies outside an empty session, so it too must become
  // -1.
  int index = 0;
  EXPECT_EQ(LineStateBitmap(none, "200", &index), 285);
  EXPECT_EQ(index, -1);
}

}  // namespace
