#pragma once
// A TAPI session set up in place, with no TAPI behind it: open lines with their call lists, and
// calls of the operator's line put straight into the call table.
#include <memory>
#include <vector>

#include "console/tapi_line.h"

namespace console_test {

// count open lines from index 0; line 0 is the operator's.
inline void OpenLinesInPlace(CTAPILine& tapi, int count) {
  tapi.m_pLines = std::vector<LINERECORD>(static_cast<std::size_t>(count));
  for (LINERECORD& line : tapi.m_pLines) {
    line.pCallList = std::make_unique<CLineCallList>();
    line.pXferQueue = std::make_unique<CPendingXferQueue>();
    line.hLine = 10;
  }
  tapi.m_nFirstLine = 0;
  tapi.m_nLineEnd = static_cast<DWORD>(count);
  tapi.m_nOperatorLine = 0;
}

// A call of the operator's line at index, in the table and in the line's call list.
inline int PutOperatorCall(CTAPILine& tapi, int index, DWORD state, DWORD origin) {
  CALLENTRY& entry = tapi.m_Calls[static_cast<std::size_t>(index)];
  entry.hCall = 100 + static_cast<HCALL>(index);
  entry.dwState = state;
  entry.nOrigin = origin;
  tapi.m_pLines[0].pCallList->UpdateCall(entry.hCall, state, static_cast<int>(origin));
  return index;
}

}  // namespace console_test
