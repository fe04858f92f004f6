#pragma once
// The names of the line API's error codes and call states, for messages and traces.
#include <string>

#include "tapi/tapi.h"

namespace tapi {

// "LINEERR_NODRIVER" for its code; nullptr for a code that is no LINEERR_ value.
const char* LineErrorName(LONG code);
// "LINEERR_NODRIVER (0x80000043)", or the number alone for an unknown code.
std::string DescribeLineError(LONG code);
// "LINECALLSTATE_CONNECTED" for its value; nullptr for a value that is no single call state.
const char* LineCallStateName(DWORD state);

}  // namespace tapi
