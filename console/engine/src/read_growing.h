#pragma once
// The growth rule of the variable-size TAPI structures, shared by the session's source files.
#include "console/tapi_line.h"
#include "console/trace_log.h"

// A service that keeps asking for more is given up on after so many reads, and a structure
// past this size is not believed.
inline constexpr int KTR_MAX_STRUCT_READS = 8;
inline constexpr DWORD KTR_MAX_STRUCT_SIZE = 1u << 20;

template <class Call>
int CTAPILine::ReadGrowing(CTapiBuffer& buffer, const char* function, Call call) {
  for (int read = 0; read < KTR_MAX_STRUCT_READS; ++read) {
    const LONG result = call(buffer);
    if (result == 0) {
      const DWORD needed = buffer.As<DWORD>()[1];  // dwNeededSize
      if (needed <= buffer.Size()) return 0;
      if (!ResizeTapiStruct(buffer, needed, function)) return -1;
      continue;
    }
    ReportLineError(function, result);
    if (result != LINEERR_STRUCTURETOOSMALL ||
        !ResizeTapiStruct(buffer, buffer.Size() + 100, function))
      return -1;
  }
  TraceLog("%s: the structure still grew after %d reads (%u bytes); given up", function,
           KTR_MAX_STRUCT_READS, buffer.Size());
  return -1;
}
