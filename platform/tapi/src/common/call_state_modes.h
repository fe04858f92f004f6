#pragma once
// What the second value of a LINE_CALLSTATE may be for each state: one of the state's mode
// constants for the states that have modes, the conference call for CONFERENCED, and nothing (0)
// for the others.
#include "tapi/tapi.h"

namespace tapi {

// The mode constants the state takes, as one mask; 0 for a state without modes and for
// CONFERENCED, whose second value is a call.
DWORD CallStateModes(DWORD state);

// Whether mode fits state: exactly one of the state's modes, or 0 for a state without modes.
// CONFERENCED takes any value but 0 here (only the host knows whether it names a call). False
// for a state that is no single call state.
bool IsCallStateModeValid(DWORD state, DWORD mode);

}  // namespace tapi
