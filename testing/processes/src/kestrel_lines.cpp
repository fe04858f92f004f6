#include "testing/kestrel_lines.h"

#include <iterator>

namespace testing_support {

::testing::AssertionResult OpenEveryLine(LINECALLBACK callback, const char* name, HLINEAPP* app,
                                         std::map<std::string, HLINE>* lines) {
  DWORD count = 0, version = TAPI_VERSION2_0;
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
  if (const LONG rc = lineInitializeEx(app, nullptr, callback, name, &count, &version, &params))
    return ::testing::AssertionFailure() << "lineInitializeEx: " << rc;
  if (count != std::size(kLineNumbers))
    return ::testing::AssertionFailure() << count << " lines, not " << std::size(kLineNumbers);
  for (DWORD device = 0; device < count; ++device) {
    DWORD api = 0;
    LINEEXTENSIONID extension{};
    if (const LONG rc =
            lineNegotiateAPIVersion(*app, device, 0x10003, TAPI_VERSION2_0, &api, &extension))
      return ::testing::AssertionFailure() << "lineNegotiateAPIVersion " << device << ": " << rc;
    HLINE line = 0;
    if (const LONG rc = lineOpen(*app, device, &line, api, 0, device, LINECALLPRIVILEGE_OWNER,
                                 LINEMEDIAMODE_INTERACTIVEVOICE, nullptr))
      return ::testing::AssertionFailure() << "lineOpen " << device << ": " << rc;
    (*lines)[kLineNumbers[device]] = line;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
