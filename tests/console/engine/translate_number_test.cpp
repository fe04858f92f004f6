// Caller numbers in international form, by the dialing location written into the test's registry
// and the country list of the TAPI layer.
#include <gtest/gtest.h>

#include "console/tapi_line.h"
#include "testing/recording_windows.h"
#include "win/debug.h"
#include "win/registry.h"

namespace {

constexpr const char* kLocations =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";

void SetLocation(DWORD country, const char* areaCode) {
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kLocations, "CurrentID", 1));
  const std::string location = std::string(kLocations) + "\\Location1";
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, location, "Name", "Desk"));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, location, "Country", country));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, location, "AreaCode", areaCode));
}

// A session with the version it would have negotiated; no service is needed for the country list.
struct Session {
  Session() { tapi.m_dwAPIVersion = KTR_API_VERSION; }
  console_test::ConsoleWindows windows;
  CTAPILine tapi{&windows.document, windows.ui};
};

TEST(TranslateNumber, CallerNumbersByLocationAndOrigin) {
  Session session;
  struct Case {
    DWORD country;
    const char* area;
    const char* number;
    DWORD origin;
    const char* international;
  };
  const Case cases[] = {
      {82, "2", "0312345678", 2, "82-312345678"},     // another area: its "0" goes
      {82, "2", "0221234567", 2, "82-221234567"},     // own area: normalised, then put back
      {82, "2", "0221234567", 4, "82-221234567"},     // outgoing: only the country in front
      {82, "2", "0044201234567", 2, "44-201234567"},  // international: the country found
      {82, "2", "0079123456789", 2, "7-9123456789"},  // one-digit country code
      {82, "2", "00999123456", 2, "999123456"},       // no such country: the prefix goes
      {39, "06", "061234567", 2, "39-061234567"},     // Italy keeps the trunk zero
      {1, "212", "5551234", 2, "2125551234"},         // short local number: the area in front
      {1, "212", "2125551234", 2, "2125551234"},      // ten digits stand as they are
      {44, "20", "79460123", 2, "44-2079460123"},     // neither "0" nor "00": area added
      {82, "2", "1234", 2, "1234"},                   // extensions stay
      {82, "2", "0312345678", 1, "0312345678"},       // internal calls stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " at " + std::to_string(c.country));
    SetLocation(c.country, c.area);
    EXPECT_EQ(session.tapi.TranslateCallerNumber(c.number, c.origin), c.international);
  }
}

TEST(TranslateNumber, ACountryListThatCannotBeReadIsReportedAndThePrefixStillGoes) {
  Session session;
  SetLocation(82, "2");
  std::string code = "unchanged";
  EXPECT_EQ(session.tapi.FindCountryCode("44201234567", &code), 0);
  EXPECT_EQ(code, "44");
  EXPECT_EQ(session.tapi.FindCountryCode("  33 1 23", &code), 0) << "blanks around are trimmed";
  EXPECT_EQ(code, "33");
  session.tapi.m_dwAPIVersion = 0;  // no version negotiated
  win::DebugCapture capture;
  EXPECT_EQ(session.tapi.FindCountryCode("44201234567", &code), LINEERR_INCOMPATIBLEAPIVERSION);
  EXPECT_TRUE(capture.Contains("lineGetCountry")) << capture.Text();
  EXPECT_EQ(session.tapi.TranslateCallerNumber("0044201234567", 2), "44201234567");
}

}  // namespace
