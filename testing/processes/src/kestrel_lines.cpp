/*
 * Wraps the TAPI calls an application makes to get its lines: initialise, negotiate a version for
 * each device, open. Each helper turns a nonzero return code into an assertion failure naming the
 * call, and OpenEveryLine chains them, stopping at the first failure.
 */
#include "testing/kestrel_lines.h"

namespace testing_support {

::testing::AssertionResult InitializeApplication(LINECALLBACK callback, const char* name,
                                                 HLINEAPP* app, DWORD* count) {
  // Passed by address: it carries the version asked for into lineInitializeEx and receives one
  // back.
  DWORD version = TAPI_VERSION2_0;
  LINEINITIALIZEEXPARAMS params{};
  // TAPI reads the structure's size from this field, so it has to be set before the call.
  params.dwTotalSize = sizeof params;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
  if (const LONG rc = lineInitializeEx(app, nullptr, callback, name, count, &version, &params))
    return ::testing::AssertionFailure() << "lineInitializeEx: " << rc;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenLine(HLINEAPP app, DWORD device, DWORD privilege, HLINE* line) {
  DWORD api = 0;
  LINEEXTENSIONID extension{};
  if (const LONG rc =
          lineNegotiateAPIVersion(app, device, 0x10003, TAPI_VERSION2_0, &api, &extension))
    return ::testing::AssertionFailure() << "lineNegotiateAPIVersion " << device << ": " << rc;
  // The version negotiated for this very device goes into the open. The device index appears
  // twice: once to select the line, once as the callback instance.
  if (const LONG rc = lineOpen(app, device, line, api, 0, device, privilege,
                               LINEMEDIAMODE_INTERACTIVEVOICE, nullptr))
    return ::testing::AssertionFailure() << "lineOpen " << device << ": " << rc;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenEveryLine(LINECALLBACK callback, const char* name, HLINEAPP* app,
                                         std::map<std::string, HLINE>* lines,
                                         std::span<const char* const> numbers) {
  DWORD count = 0;
  if (auto started = InitializeApplication(callback, name, app, &count); !started) return started;
  // The application is already initialised at this point, so the caller has to shut it down after
  // this failure too. Lines opened before a later failure likewise stay in *lines.
  if (count != numbers.size())
    return ::testing::AssertionFailure() << count << " lines, not " << numbers.size();
  for (DWORD device = 0; device < count; ++device) {
    HLINE line = 0;
    if (auto opened = OpenLine(*app, device, LINECALLPRIVILEGE_OWNER, &line); !opened)
      return opened;
    (*lines)[numbers[device]] = line;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
