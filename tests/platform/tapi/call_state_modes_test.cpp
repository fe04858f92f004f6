// Which second value each call state takes: a provider that reports one its state does not take
// is caught by this check in the service.
#include <gtest/gtest.h>

#include "common/call_state_modes.h"

namespace {

TEST(CallStateModes, EachStateTakesOnlyItsOwnModes) {
  struct Case {
    DWORD state, mode;
    bool valid;
  };
  const Case cases[] = {
      // States with modes take exactly one of them, never none.
      {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE, true},
      {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD, true},
      {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_CONFIRMED, true},
      {LINECALLSTATE_CONNECTED, 0, false},
      {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE | LINECONNECTEDMODE_ACTIVEHELD, false},
      {LINECALLSTATE_CONNECTED, 0x20, false},
      {LINECALLSTATE_OFFERING, LINEOFFERINGMODE_ACTIVE, true},
      {LINECALLSTATE_OFFERING, LINEOFFERINGMODE_INACTIVE, true},
      {LINECALLSTATE_OFFERING, 0, false},
      {LINECALLSTATE_OFFERING, LINEOFFERINGMODE_ACTIVE | LINEOFFERINGMODE_INACTIVE, false},
      {LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL, true},
      {LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_UNAVAIL, true},
      {LINECALLSTATE_DIALTONE, 0x40, false},
      {LINECALLSTATE_BUSY, LINEBUSYMODE_STATION, true},
      {LINECALLSTATE_BUSY, 0, false},
      {LINECALLSTATE_SPECIALINFO, LINESPECIALINFO_REORDER, true},
      {LINECALLSTATE_SPECIALINFO, 0x20, false},
      {LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL, true},
      {LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_CANCELLED, true},
      {LINECALLSTATE_DISCONNECTED, 0, false},
      {LINECALLSTATE_DISCONNECTED, 0x100000, false},
      // A mode of another state is no mode of this one.
      {LINECALLSTATE_OFFERING, LINECONNECTEDMODE_ACTIVEHELD, false},
      {LINECALLSTATE_BUSY, LINEDIALTONEMODE_UNKNOWN, false},
      // States without modes carry nothing.
      {LINECALLSTATE_IDLE, 0, true},
      {LINECALLSTATE_RINGBACK, 0, true},
      {LINECALLSTATE_ONHOLD, 0, true},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, 0, true},
      {LINECALLSTATE_ONHOLDPENDCONF, 0, true},
      {LINECALLSTATE_PROCEEDING, 0, true},
      {LINECALLSTATE_UNKNOWN, 0, true},
      {LINECALLSTATE_IDLE, 1, false},
      {LINECALLSTATE_RINGBACK, LINECONNECTEDMODE_ACTIVE, false},
      {LINECALLSTATE_ONHOLD, LINECONNECTEDMODE_ACTIVEHELD, false},
      // CONFERENCED carries its conference call: any handle but none.
      {LINECALLSTATE_CONFERENCED, 0x10005, true},
      {LINECALLSTATE_CONFERENCED, 0, false},
      // No single call state at all.
      {0, 0, false},
      {LINECALLSTATE_CONNECTED | LINECALLSTATE_ONHOLD, LINECONNECTEDMODE_ACTIVE, false},
      {0x10000, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tapi::IsCallStateModeValid(c.state, c.mode), c.valid)
        << std::hex << "state 0x" << c.state << ", mode 0x" << c.mode;
}

}  // namespace
