// Dialing locations, countries and address translation, read from the test root's registry.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tapi/tapi.h"
#include "win/registry.h"

namespace {

// Checks the dialing location, translation and country functions against entries that the tests
// write to the registry under this key. AddLocation writes an entry, and CurrentID selects one of
// several. Structures of variable size are read in two steps: a call with the bare structure
// reports dwNeededSize, then the buffer is grown, dwTotalSize set again and the call repeated. The
// offsets in them count from the start of the buffer.
constexpr const char* kLocations =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";

// A failed assertion returns from this helper alone, so it has to return void and the calling test
// runs on.
void AddLocation(DWORD id, const char* name, DWORD country, const char* area) {
  std::string key = std::string(kLocations) + "\\Location" + std::to_string(id);
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, key, "Name", name));
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, key, "Country", country));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, key, "AreaCode", area));
}

// Returns "error" and leaves *results as it was when the call fails. The 64 bytes behind the
// structure have to hold the translated texts, since the buffer is not grown here.
std::string Translate(const char* address, DWORD* results) {
  std::vector<char> buf(sizeof(LINETRANSLATEOUTPUT) + 64, 0);
  auto* out = reinterpret_cast<LINETRANSLATEOUTPUT*>(buf.data());
  out->dwTotalSize = static_cast<DWORD>(buf.size());
  if (lineTranslateAddress(0, 0, 0x20000, address, 0, 0, out) != 0) return "error";
  *results = out->dwTranslateResults;
  return buf.data() + out->dwDialableStringOffset;
}

TEST(TapiLocations, WithoutALocationBothCodesAreEmpty) {
  // Both start non-empty, so the test sees that the failing call clears them.
  char country[10] = "x", city[10] = "y";
  EXPECT_EQ(tapiGetLocationInfo(country, city), TAPIERR_REQUESTFAILED);
  EXPECT_STREQ(country, "");
  EXPECT_STREQ(city, "");
}

TEST(TapiLocations, CurrentLocationGivesCountryAndCityCode) {
  AddLocation(1, "Office", 44, "20");
  AddLocation(2, "Branch", 82, "2");
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, kLocations, "CurrentID", 2));
  char country[10], city[10];
  ASSERT_EQ(tapiGetLocationInfo(country, city), 0);
  EXPECT_STREQ(country, "82");
  EXPECT_STREQ(city, "2");

  std::vector<char> buf(sizeof(LINETRANSLATECAPS), 0);
  auto* caps = reinterpret_cast<LINETRANSLATECAPS*>(buf.data());
  caps->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetTranslateCaps(0, 0x20000, caps), 0);
  ASSERT_GT(caps->dwNeededSize, caps->dwTotalSize);
  buf.assign(caps->dwNeededSize, 0);
  caps = reinterpret_cast<LINETRANSLATECAPS*>(buf.data());
  caps->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetTranslateCaps(0, 0x20000, caps), 0);
  ASSERT_EQ(caps->dwNumLocations, 2u);
  EXPECT_EQ(caps->dwCurrentLocationID, 2u);
  LINELOCATIONENTRY second;
  // Adding one entry size skips entry 0, Office. The copy avoids reading a structure at an offset
  // that may not be aligned.
  std::memcpy(&second, buf.data() + caps->dwLocationListOffset + sizeof second, sizeof second);
  EXPECT_STREQ(buf.data() + second.dwLocationNameOffset, "Branch");
  EXPECT_EQ(second.dwCountryCode, 82u);
}

TEST(TapiLocations, CountryListIsGrownAndSearchable) {
  std::vector<char> buf(sizeof(LINECOUNTRYLIST), 0);
  auto* list = reinterpret_cast<LINECOUNTRYLIST*>(buf.data());
  list->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetCountry(0, 0x20000, list), 0);
  EXPECT_EQ(list->dwUsedSize, sizeof(LINECOUNTRYLIST));
  buf.assign(list->dwNeededSize, 0);
  list = reinterpret_cast<LINECOUNTRYLIST*>(buf.data());
  list->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetCountry(0, 0x20000, list), 0);
  std::vector<DWORD> codes;
  for (DWORD i = 0; i < list->dwNumCountries; ++i) {
    LINECOUNTRYENTRY e;
    std::memcpy(&e, buf.data() + list->dwCountryListOffset + i * sizeof e, sizeof e);
    codes.push_back(e.dwCountryCode);
    if (e.dwCountryCode == 39) {
      EXPECT_STREQ(buf.data() + e.dwCountryNameOffset, "Italy");
    }
  }
  for (DWORD code : {1u, 39u, 44u, 82u, 353u})
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  // Country 0 asked for the whole list above; an id that names no country is an error, not an
  // empty list.
  EXPECT_EQ(lineGetCountry(999, 0x20000, list), LINEERR_INVALCOUNTRYCODE);
}

TEST(TapiLocations, CanonicalAddressesAreTranslatedForTheCurrentLocation) {
  AddLocation(1, "Office", 44, "20");
  // The location is country 44, area 20. The same area drops both codes, area 161 gets the prefix
  // 0 before it, and country 1 gets 00. Without the leading + the text passes unchanged and sets
  // no result bit.
  struct Case {
    const char* in;
    const char* dialable;
    DWORD result;
  } cases[] = {
      {"+44 (20) 7946 0000", "79460000", LINETRANSLATERESULT_LOCAL},
      {"+44 (161) 123 4567", "01611234567", LINETRANSLATERESULT_LONGDISTANCE},
      {"+1 (212) 555 0100", "0012125550100", LINETRANSLATERESULT_INTERNATIONAL},
      {"2099", "2099", 0},
  };
  for (const auto& c : cases) {
    DWORD results = 0;
    EXPECT_EQ(Translate(c.in, &results), c.dialable) << c.in;
    EXPECT_EQ(results, c.result ? LINETRANSLATERESULT_CANONICAL | c.result : 0u) << c.in;
  }
}

}  // namespace
