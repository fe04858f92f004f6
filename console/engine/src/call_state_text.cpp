/*
 * Turns a TAPI call state into a text id and an icon number by a linear search of a constant
 * table; the second overload also loads the text through the UI.
 */
#include "console/call_state_text.h"

#include "tapi/tapi.h"

UINT CallStateToTextId(DWORD state, int* icon) {
  struct Row {
    DWORD state;
    UINT textId;
    int icon;
  };
  static constexpr Row kRows[] = {
      {LINECALLSTATE_IDLE, 10259, 0},
      {LINECALLSTATE_OFFERING, 10260, 1},
      {LINECALLSTATE_DIALTONE, 10251, 2},
      {LINECALLSTATE_DIALING, 10252, 2},
      {LINECALLSTATE_RINGBACK, 10253, 3},
      {LINECALLSTATE_CONNECTED, 10254, 4},
      {0x1000100, 10255, 4},
      {LINECALLSTATE_BUSY, 10256, 5},
      {LINECALLSTATE_CONFERENCED, 10262, 6},
      {LINECALLSTATE_ONHOLD, 10257, 7},
      {LINECALLSTATE_ONHOLDPENDCONF, 10261, 7},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, 10258, 7},
      {LINECALLSTATE_DISCONNECTED, 10263, 8},
  };
  for (const Row& row : kRows) {
    // States are compared for equality, not as bit masks, so an unlisted or combined value such as
    // IDLE | BUSY ends at icon 9 and text 10264.
    if (row.state == state) {
      *icon = row.icon;
      return row.textId;
    }
  }
  *icon = 9;
  return 10264;
}

void CallStateToTextId(IConsoleUi& ui, DWORD state, std::string* text, int* icon) {
  *text = ui.LoadString(CallStateToTextId(state, icon));
}
