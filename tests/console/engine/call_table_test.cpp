// The call table without a telephony service: taking entries until none is left, which frees
// leave a call-log row, and clearing the whole table.
#include <gtest/gtest.h>

#include "console/tapi_line.h"
#include "testing/recording_windows.h"

namespace {

// The line object is used without Initialize, so nothing here needs a running service. The tests
// work on m_Calls directly and see log rows through the recording document.
class CallTableTest : public ::testing::Test {
 protected:
  // The localised name by which the engine recognises a conference entry when deciding whether a
  // freed entry deserves a log row.
  void SetUp() override { m_windows.ui.m_strings[10046] = "Conference Call"; }

  console_test::ConsoleWindows m_windows;
  CTAPILine m_tapi{&m_windows.document, m_windows.ui};
};

TEST_F(CallTableTest, AllEntriesCanBeTakenAndAFreedOneComesBackClean) {
  // Entries are handed out from the lowest free index upwards, so a fresh table gives 0, 1, 2 and
  // so on to the end.
  for (int i = 0; i < KTR_MAX_CALLS; ++i) ASSERT_EQ(m_tapi.AllocCallSlot(), i);
  EXPECT_EQ(m_tapi.AllocCallSlot(), -1) << "all 2000 in use";
  // Looking up handle 0 finds a free entry, so -1 confirms the table is full.
  EXPECT_EQ(m_tapi.FindCallByHandle(0), -1);

  // An entry left with the last call's data while its handle already reads free.
  CALLENTRY& stale = m_tapi.m_Calls[7];
  // Set by hand instead of through FreeCallSlot, so the old values stay and it is up to the next
  // allocation to clear them.
  stale.hCall = 0;
  stale.strNumber = "2001";
  stale.bAnswered = 1;
  stale.viewKind = 2;
  stale.tsHeld = 40;
  // Not a real record, just a pointer that is not null. Allocation may reset it but must not read
  // or delete what it points to.
  stale.pCallInfo = reinterpret_cast<CCallInfoRecord*>(&stale);
  ASSERT_EQ(m_tapi.AllocCallSlot(), 7);
  EXPECT_EQ(stale.hCall, 1u) << "reserved until its call's handle is stored";
  EXPECT_TRUE(stale.strNumber.empty());
  EXPECT_EQ(stale.bAnswered, 0u);
  EXPECT_EQ(stale.viewKind, 0);
  EXPECT_EQ(stale.tsHeld, 0);
  EXPECT_EQ(stale.pCallInfo, nullptr);
  EXPECT_EQ(stale.dwHoldTarget, KTR_NO_HOLD_TARGET);
  EXPECT_GT(stale.tmStart, 0);
  // Both times start together, so the time spent in the first state counts from the moment the
  // entry was taken.
  EXPECT_EQ(stale.tmStateStart, stale.tmStart);
}

TEST_F(CallTableTest, FreeingWritesALogRowOnlyForRealCalls) {
  struct Case {
    const char* name;
    const char* number;
    DWORD prevState;
    bool logged;
  };
  // A conference entry is not logged, whatever its number or the case of its name. An entry with
  // neither name nor number is skipped when its previous state shows that no conversation took
  // place, yet logged after connected. With a number it is logged even when the previous state was
  // idle.
  const Case cases[] = {
      {"Conference Call", "201", LINECALLSTATE_CONNECTED, false},
      {"conference call", "", LINECALLSTATE_CONNECTED, false},
      {"", "", LINECALLSTATE_IDLE, false},
      {"", "", LINECALLSTATE_DIALTONE, false},
      {"", "", LINECALLSTATE_SPECIALINFO, false},
      {"", "", LINECALLSTATE_DISCONNECTED, false},
      {"", "", LINECALLSTATE_ONHOLDPENDCONF, false},
      {"", "", LINECALLSTATE_CONNECTED, true},
      {"", "201", LINECALLSTATE_IDLE, true},
      {"Ann", "0312345", LINECALLSTATE_OFFERING, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.number);
    m_windows.document.m_logged.clear();
    const int index = m_tapi.AllocCallSlot();
    CALLENTRY& entry = m_tapi.m_Calls[static_cast<std::size_t>(index)];
    // Any value above 1 makes the entry a real call rather than a free or reserved one.
    entry.hCall = 0x100;
    entry.strName = c.name;
    entry.strNumber = c.number;
    entry.dwPrevState = c.prevState;
    m_tapi.FreeCallSlot(index);
    EXPECT_EQ(m_windows.document.m_logged.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(m_windows.document.m_logged[0].strNumber, c.number);
    }
    EXPECT_EQ(entry.hCall, 0u);
    EXPECT_EQ(entry.bFreed, 1u);
    // Freeing twice must be harmless: the handle is already 0, so the count of rows stays as it
    // was.
    m_tapi.FreeCallSlot(index);
    EXPECT_EQ(m_windows.document.m_logged.size(), c.logged ? 1u : 0u)
        << "a free entry logs nothing";
  }
}

TEST_F(CallTableTest, ClearingTheTableBooksTheWaitingTimeLogsEveryCallAndResetsTheIndexes) {
  const int offering = m_tapi.AllocCallSlot();
  const int held = m_tapi.AllocCallSlot();
  for (int index : {offering, held}) {
    CALLENTRY& entry = m_tapi.m_Calls[static_cast<std::size_t>(index)];
    entry.hCall = 0x200 + index;
    entry.strNumber = "20" + std::to_string(index);
    // Moves the start of the current state back by 30 seconds, so clearing has waiting time to
    // book. The checks use at least 30 because the real clock may tick on meanwhile.
    entry.tmStateStart -= 30;
  }
  m_tapi.m_Calls[static_cast<std::size_t>(offering)].dwState = LINECALLSTATE_OFFERING;
  m_tapi.m_Calls[static_cast<std::size_t>(held)].dwState = LINECALLSTATE_ONHOLD;
  m_tapi.CurrentFlag = held;
  m_tapi.OHPTCallFlag = offering;
  m_tapi.m_strDialString = "201";

  m_tapi.ClearCallTable();

  // Rows come in table order, the offering call first. Its wait goes to tsOffering and that of the
  // held call to tsHeld, depending on the state each was in.
  ASSERT_EQ(m_windows.document.m_logged.size(), 2u);
  EXPECT_GE(m_windows.document.m_logged[0].tsOffering, 30);
  EXPECT_EQ(m_windows.document.m_logged[0].tsHeld, 0);
  EXPECT_GE(m_windows.document.m_logged[1].tsHeld, 30);
  for (int flag : {m_tapi.CurrentFlag, m_tapi.SecondCallFlag, m_tapi.OHPTCallFlag,
                   m_tapi.ConsultCallFlag, m_tapi.ConfCallFlag, m_tapi.DialCallFlag})
    EXPECT_EQ(flag, -1);
  EXPECT_TRUE(m_tapi.m_strDialString.empty());
  // The lookup for a free entry now stops at index 0, the first one, which had been in use before
  // the clearing.
  EXPECT_EQ(m_tapi.FindCallByHandle(0), 0) << "everything is free again";
}

}  // namespace
