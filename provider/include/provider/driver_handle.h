#pragma once
// Driver handles (hdLine, hdCall) are 32-bit values handed to the telephony service in place of
// object addresses. Each is new for the life of the process, so a stale handle never reaches a
// line or call created later.
#include "win/types.h"

// Never 0 and never 0xFFFFFFFF (the "closed" value of a line handle).
DWORD KSPNewDriverHandle();
