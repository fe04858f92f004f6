#pragma once
// Results of the request steps and the codes with which exchange events drive them.
#include "win/types.h"

// A start step's or continuation's result: one of the KSP_STEP_ values or a LINEERR_ code.
using KSPStepResult = LONG;
inline constexpr KSPStepResult KSP_STEP_DONE = 100;
inline constexpr KSPStepResult KSP_STEP_PENDING = 101;
inline constexpr KSPStepResult KSP_STEP_KEEP_WAITING = 102;
inline constexpr KSPStepResult KSP_STEP_NO_PENDING = 103;

// The code an exchange event hands to the pending continuation of a line.
using KSPReplyCode = LONG;

// The provider's own state of a consultation call that no exchange event has named yet.
inline constexpr DWORD CALLSTATE_CONSULTING = static_cast<DWORD>(-2);

// The other party of a line's conference call.
inline constexpr const char* KSP_CONFERENCE_CALL_PARTY = "ConferenceCall";
