// The predicates the windows enable their call commands by, over call tables set up in place:
// for each situation, exactly the predicates listed hold.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/tapi_line.h"
#include "in_place_session.h"
#include "testing/recording_windows.h"

namespace {

using Names = std::vector<std::string>;
// Indexes into m_pLines of the two lines that a Situation opens; the station's is also the
// argument the predicates take for a line.
constexpr int kOperator = 0, kStation = 1;

// A session with the operator's line and one station, both open, and no TAPI behind them.
struct Situation {
  // The body runs after all members are built, so m_tapi already exists when its lines are opened.
  Situation() { console_test::OpenLinesInPlace(m_tapi, 2); }

  // Numbers the calls 0, 1, 2 in the order they are put, so the order of Call() lines in a case
  // matters. In the cases below, origins 1 and 3 stand for internal calls and 2 and 4 for external
  // ones. The result goes into CurrentFlag, OHPTCallFlag or ConfCallFlag to give the call its
  // role.
  int Call(DWORD state, DWORD origin) {
    return console_test::PutOperatorCall(m_tapi, m_nextCall++, state, origin);
  }

  // Asks each predicate anew on every call and returns the names in table order. The expected
  // lists are compared as vectors, so they must keep this order too.
  Names Holding() const {
    const std::pair<const char*, std::function<BOOL()>> predicates[] = {
        {"HasConnectedCall", [&] { return m_tapi.HasConnectedCall(); }},
        {"CanHold", [&] { return m_tapi.CanHold(); }},
        {"CanMakeCall(-1)", [&] { return m_tapi.CanMakeCall(-1); }},
        {"CanMakeCall(1)", [&] { return m_tapi.CanMakeCall(kStation); }},
        {"CanRedial", [&] { return m_tapi.CanRedial(); }},
        {"CanPickUp(1)", [&] { return m_tapi.CanPickUp(kStation); }},
        {"CanBlindTransfer", [&] { return m_tapi.CanBlindTransfer(); }},
        {"CanCompleteTransfer", [&] { return m_tapi.CanCompleteTransfer(); }},
        {"CanToggle", [&] { return m_tapi.CanToggle(); }},
        {"IsNewConfMemberAddingPhase", [&] { return m_tapi.IsNewConfMemberAddingPhase(); }},
        {"CanPark", [&] { return m_tapi.CanPark(); }},
        {"CanOrbitPark(-1)", [&] { return m_tapi.CanOrbitPark(-1); }},
        {"CanOrbitPark(3)", [&] { return m_tapi.CanOrbitPark(3); }},
        {"CanCampOn", [&] { return m_tapi.CanCampOn(); }},
        {"CanCallback", [&] { return m_tapi.CanCallback(); }},
        {"CanLeaveMessage", [&] { return m_tapi.CanLeaveMessage(); }},
        {"CanPage", [&] { return m_tapi.CanPage(); }},
    };
    Names holding;
    for (const auto& [name, predicate] : predicates)
      if (predicate()) holding.push_back(name);
    return holding;
  }

  // Declared before m_tapi, which is built from its document and ui and is destroyed before them.
  console_test::ConsoleWindows m_windows;
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
  int m_nextCall = 0;
};

using Setting = std::function<void(Situation&, CTAPILine&)>;

// Comparing the whole list catches a predicate that holds when it should not as well as one that
// is missing.
TEST(CallControlPredicates, EachSituationEnablesItsCommands) {
  const struct {
    const char* situation;
    Setting setUp;
    Names holding;
  } cases[] = {
      {"idle, a number dialled before",
       [](Situation&, CTAPILine& tapi) { tapi.m_strLastDialled = "201"; },
       {"CanMakeCall(-1)", "CanMakeCall(1)", "CanRedial"}},
      {"an internal call connected",
       [](Situation& t, CTAPILine& tapi) { tapi.CurrentFlag = t.Call(LINECALLSTATE_CONNECTED, 1); },
       {"HasConnectedCall", "CanHold", "CanBlindTransfer", "CanPage"}},
      {"an external call connected",
       [](Situation& t, CTAPILine& tapi) { tapi.CurrentFlag = t.Call(LINECALLSTATE_CONNECTED, 2); },
       {"HasConnectedCall", "CanHold", "CanBlindTransfer", "CanPark", "CanPage"}},
      {"the same with the operator's line closed",
       [](Situation& t, CTAPILine& tapi) {
         // The call has to be put first, then its line closed. Against the case before, only
         // CanBlindTransfer and CanPage drop out; holding and parking do not depend on hLine here.
         tapi.CurrentFlag = t.Call(LINECALLSTATE_CONNECTED, 2);
         tapi.m_pLines[kOperator].hLine = 0;
       },
       {"HasConnectedCall", "CanHold", "CanPark"}},
      {"an internal call dialled, the station busy",
       [](Situation& t, CTAPILine& tapi) { tapi.CurrentFlag = t.Call(LINECALLSTATE_BUSY, 3); },
       {"CanCampOn", "CanCallback", "CanLeaveMessage", "CanPage"}},
      {"an internal call ringing at the station",
       [](Situation& t, CTAPILine& tapi) { tapi.CurrentFlag = t.Call(LINECALLSTATE_RINGBACK, 3); },
       {"CanBlindTransfer", "CanCallback", "CanLeaveMessage", "CanPage"}},
      {"a trunk call ringing out",
       [](Situation& t, CTAPILine& tapi) { tapi.CurrentFlag = t.Call(LINECALLSTATE_RINGBACK, 4); },
       {"CanBlindTransfer", "CanPage"}},
      {"a consultation answered",
       [](Situation& t, CTAPILine& tapi) {
         // Call 0 waits for the transfer and call 1 is the consultation. With a call waiting, the
         // connected one can no longer be held or blind transferred.
         tapi.OHPTCallFlag = t.Call(LINECALLSTATE_ONHOLDPENDTRANSFER, 2);
         tapi.CurrentFlag = t.Call(LINECALLSTATE_CONNECTED, 1);
       },
       {"HasConnectedCall", "CanCompleteTransfer", "CanToggle", "CanPage"}},
      {"a consultation still ringing",
       [](Situation& t, CTAPILine& tapi) {
         // The same pair before the answer: completing is already possible, toggling is not.
         tapi.OHPTCallFlag = t.Call(LINECALLSTATE_ONHOLDPENDTRANSFER, 2);
         tapi.CurrentFlag = t.Call(LINECALLSTATE_RINGBACK, 3);
       },
       {"CanCompleteTransfer", "CanPage"}},
      {"a new conference member answered",
       [](Situation& t, CTAPILine& tapi) {
         // Three calls: the conference itself, a member already in it, and the new one. No flag
         // points at the member, so its index is dropped.
         tapi.ConfCallFlag = t.Call(LINECALLSTATE_ONHOLDPENDCONF, 0);
         t.Call(LINECALLSTATE_CONFERENCED, 2);
         tapi.CurrentFlag = t.Call(LINECALLSTATE_CONNECTED, 1);
         // A parked call is there to fetch, yet neither CanOrbitPark entry is expected while these
         // calls are up; in the last case the same slot enables both.
         tapi.m_OrbitSlots[3].mode = 1;
       },
       {"HasConnectedCall", "IsNewConfMemberAddingPhase", "CanPage"}},
      {"a call offered to the operator (no dialling then), another ringing at the station",
       [](Situation& t, CTAPILine& tapi) {
         // This call is not made current; its presence in the table is enough to stop CanMakeCall.
         t.Call(LINECALLSTATE_OFFERING, 2);
         tapi.m_pLines[kStation].dwLampState = LINECALLSTATE_OFFERING;
         tapi.m_pLines[kStation].pCallList->UpdateCall(900, LINECALLSTATE_OFFERING, 1);
       },
       {}},
      {"a call ringing at the station only",
       [](Situation&, CTAPILine& tapi) {
         // The lamp state alone makes CanPickUp(1) hold. In the case before, the lamp is the same
         // but the operator's own offered call rules the pickup out.
         tapi.m_pLines[kStation].dwLampState = LINECALLSTATE_OFFERING;
       },
       {"CanMakeCall(-1)", "CanMakeCall(1)", "CanPickUp(1)"}},
      {"a call parked in orbit 3",
       [](Situation&, CTAPILine& tapi) { tapi.m_OrbitSlots[3].mode = 1; },
       {"CanMakeCall(-1)", "CanMakeCall(1)", "CanOrbitPark(-1)", "CanOrbitPark(3)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    // A fresh session for each case, so no flag, slot or lamp carries over to the next.
    Situation situation;
    c.setUp(situation, situation.m_tapi);
    EXPECT_EQ(situation.Holding(), c.holding);
  }
}

// Slot 9 is the last and is taken, 10 is past the end and must be refused, and 8 is in range but
// empty.
TEST(CallControlPredicates, OnlyTheTenOrbitSlotsCount) {
  Situation situation;
  CTAPILine& tapi = situation.m_tapi;
  tapi.m_OrbitSlots[9].mode = 1;
  EXPECT_TRUE(tapi.CanOrbitPark(9));
  EXPECT_FALSE(tapi.CanOrbitPark(10));
  EXPECT_FALSE(tapi.CanOrbitPark(8));
}

TEST(CallControlPreconditions, ATransferNeedsAFreeEntry) {
  Situation situation;
  CTAPILine& tapi = situation.m_tapi;
  tapi.CurrentFlag = situation.Call(LINECALLSTATE_CONNECTED, 2);
  // An entry is free when hCall is 0, so filling those leaves no room while the connected call
  // stays as it was.
  for (CALLENTRY& entry : tapi.m_Calls)
    if (entry.hCall == 0) entry.hCall = 1;
  EXPECT_EQ(tapi.SetupTransfer(kStation, ""), -1);
  // A refused transfer must leave no trace: with a flag or dial string set, later commands would
  // act on a call that was never made.
  EXPECT_EQ(tapi.OHPTCallFlag, -1);
  EXPECT_EQ(tapi.DialCallFlag, -1);
  EXPECT_TRUE(tapi.m_strDialString.empty());
  EXPECT_EQ(tapi.SetupConference("201"), -1);
  EXPECT_EQ(tapi.ConfCallFlag, -1);
  // One free entry is not enough for a conference: it is given back, with no call-log row.
  tapi.m_Calls[KTR_MAX_CALLS - 1].hCall = 0;
  EXPECT_EQ(tapi.SetupConference("201"), -1);
  // hCall is 0 again, so the entry can be used by the next call.
  EXPECT_EQ(tapi.m_Calls[KTR_MAX_CALLS - 1].hCall, 0u);
  EXPECT_EQ(tapi.ConfCallFlag, -1);
  EXPECT_TRUE(situation.m_windows.document.m_logged.empty());
}

}  // namespace
