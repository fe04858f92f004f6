// Dialing locations and countries. Locations live in the registry under
// HKLM "...\Telephony\Locations": "CurrentID" names the current one, and each location is a
// subkey "Location<id>" with "Name", "Country" (the country code) and "AreaCode".
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tapi/tapi.h"
#include "win/registry.h"

namespace {

// Answers the questions an application asks about dialing: the current location's codes, the
// country table, the list of locations, and what to dial for an address. Calls that need a
// location read the registry afresh through ReadLocations and pick one with CurrentLocation, so no
// state is kept between calls. The line functions check the pointer, the version and the caller's
// dwTotalSize, then assemble the answer in a Builder. Its CopyTo hands over the whole answer or,
// when the caller's memory is too small, just the size needed, and the call returns 0 in both
// cases.
constexpr const char* kLocationsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";

// The order of the table is the order in which lineGetCountry lists countries and links them
// through dwNextCountryID.
struct Country {
  DWORD code;
  const char* name;
};

// Country ids are the country codes.
constexpr Country kCountries[] = {
    {1, "United States of America"},
    {7, "Russia"},
    {20, "Egypt"},
    {27, "South Africa"},
    {30, "Greece"},
    {31, "Netherlands"},
    {32, "Belgium"},
    {33, "France"},
    {34, "Spain"},
    {36, "Hungary"},
    {39, "Italy"},
    {40, "Romania"},
    {41, "Switzerland"},
    {43, "Austria"},
    {44, "United Kingdom"},
    {45, "Denmark"},
    {46, "Sweden"},
    {47, "Norway"},
    {48, "Poland"},
    {49, "Germany"},
    {51, "Peru"},
    {52, "Mexico"},
    {54, "Argentina"},
    {55, "Brazil"},
    {56, "Chile"},
    {57, "Colombia"},
    {60, "Malaysia"},
    {61, "Australia"},
    {62, "Indonesia"},
    {63, "Philippines"},
    {64, "New Zealand"},
    {65, "Singapore"},
    {66, "Thailand"},
    {81, "Japan"},
    {82, "Korea (Republic of)"},
    {84, "Vietnam"},
    {86, "China"},
    {90, "Turkey"},
    {91, "India"},
    {92, "Pakistan"},
    {212, "Morocco"},
    {213, "Algeria"},
    {216, "Tunisia"},
    {234, "Nigeria"},
    {254, "Kenya"},
    {351, "Portugal"},
    {352, "Luxembourg"},
    {353, "Ireland"},
    {354, "Iceland"},
    {358, "Finland"},
    {380, "Ukraine"},
    {420, "Czech Republic"},
    {852, "Hong Kong SAR"},
    {886, "Taiwan"},
    {966, "Saudi Arabia"},
    {971, "United Arab Emirates"},
    {972, "Israel"},
};

// The letters stand for the parts that lineTranslateAddress joins after the prefix: E the country
// code, F the area code, G the number. The leading digits must match the two prefix functions
// below, or the reported rule and the dialled string would disagree.
const char* LongDistanceRule(DWORD code) { return code == 1 ? "1FG" : "0FG"; }
const char* InternationalRule(DWORD code) { return code == 1 ? "011EFG" : "00EFG"; }
std::string LongDistancePrefix(DWORD code) { return code == 1 ? "1" : "0"; }
// The code is that of the country dialled from, not of the destination: country 1 dials 011 to get
// out, the others 00.
std::string InternationalPrefix(DWORD code) { return code == 1 ? "011" : "00"; }

// One "Location<id>" subkey. A country of 0 means none is known, and tapiGetLocationInfo then
// reports an empty country code.
struct Location {
  DWORD id = 0;
  std::string name;
  DWORD country = 0;
  std::string areaCode;
};

// Returns the locations sorted by id and puts the stored CurrentID in *current, which stays 0 if
// nothing is read. That id need not belong to a listed location; CurrentLocation settles that. A
// key that cannot be opened gives an empty list, not an error.
std::vector<Location> ReadLocations(DWORD* current) {
  std::vector<Location> out;
  *current = 0;
  win::RegReadDword(HKEY_LOCAL_MACHINE, kLocationsKey, "CurrentID", current);
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kLocationsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return out;
  // Registry key names have at most 255 characters, so this holds the longest one and its
  // terminator.
  char name[256];
  for (DWORD i = 0;; ++i) {
    // RegEnumKeyEx overwrites size with the length of the name it found, so it must be set to the
    // full capacity again on each round.
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    std::string sub(name);
    // rfind from position 0 tests only the start of the name. The bare name "Location", 8
    // characters long, has no id and is skipped.
    if (sub.rfind("Location", 0) != 0 || sub.size() == 8) continue;
    Location loc;
    loc.id = static_cast<DWORD>(std::strtoul(sub.c_str() + 8, nullptr, 10));
    std::string path = std::string(kLocationsKey) + "\\" + sub;
    win::RegReadString(HKEY_LOCAL_MACHINE, path, "Name", &loc.name);
    win::RegReadDword(HKEY_LOCAL_MACHINE, path, "Country", &loc.country);
    win::RegReadString(HKEY_LOCAL_MACHINE, path, "AreaCode", &loc.areaCode);
    out.push_back(loc);
  }
  RegCloseKey(key);
  // Enumeration follows no numeric order: as text, "Location10" comes before "Location2". Sorting
  // makes the reported order steady and puts the lowest id first, which CurrentLocation falls back
  // on.
  std::sort(out.begin(), out.end(),
            [](const Location& a, const Location& b) { return a.id < b.id; });
  return out;
}

// Falls back to the first location when no id matches: with ids 1 and 3 and a current id of 2,
// location 1 is used. Null is returned for an empty list alone. The pointer leads into list, so
// the vector must outlive it and stay unchanged.
const Location* CurrentLocation(const std::vector<Location>& list, DWORD current) {
  for (const auto& l : list)
    if (l.id == current) return &l;
  return list.empty() ? nullptr : &list.front();
}

// Builds a structure: the fixed part, then texts and records appended with their offsets.
class Builder {
 public:
  // The fixed part starts out zeroed, so fields that a caller never sets read as 0.
  explicit Builder(std::size_t fixedSize) : m_data(fixedSize, '\0') {}
  // Returns the offset from the start of the structure at which the data begins. Callers keep
  // offsets and not pointers, because a later append may move the buffer.
  DWORD Append(const void* data, std::size_t size) {
    DWORD at = static_cast<DWORD>(m_data.size());
    m_data.append(static_cast<const char*>(data), size);
    return at;
  }
  // The terminator is stored too, so the matching size field must be the text's length plus 1.
  DWORD AppendText(const std::string& text) { return Append(text.c_str(), text.size() + 1); }
  // Makes zeroed room for the record array. It has to come before the first AppendText, so that
  // the records lie side by side and the texts follow them.
  void Reserve(std::size_t size) { m_data.append(size, '\0'); }
  // Overwrites 4 bytes that must already exist; it does not grow the buffer. The copy through
  // memcpy needs no alignment.
  void Set(std::size_t pos, DWORD v) { std::memcpy(m_data.data() + pos, &v, 4); }
  DWORD Size() const { return static_cast<DWORD>(m_data.size()); }
  // Copies into the caller's structure: everything when it fits, else only the fixed part.
  void CopyTo(void* out, std::size_t fixedSize) {
    DWORD total;
    // Relies on the layout these structures share: total size at offset 0, needed size at 4, used
    // size at 8. The caller's total is kept, since it describes the caller's memory.
    std::memcpy(&total, out, 4);
    DWORD needed = Size();
    Set(0, total);
    Set(4, needed);
    if (total >= needed) {
      Set(8, needed);
      std::memcpy(out, m_data.data(), needed);
    } else {
      // The callers have checked that total covers the fixed part, so total - 4 cannot wrap and
      // both size fields fit. With a total of 100 and 140 needed, the caller finds 140 as needed,
      // the fixed size as used, and zeros elsewhere, so it can retry with more memory.
      std::memset(static_cast<char*>(out) + 4, 0, total - 4);
      std::memcpy(static_cast<char*>(out) + 4, &needed, 4);
      DWORD used = static_cast<DWORD>(fixedSize);
      std::memcpy(static_cast<char*>(out) + 8, &used, 4);
    }
  }

 private:
  std::string m_data;
};

// Writes at most 7 characters and a terminator, so out needs room for 8 bytes. Longer text is cut
// off.
void CopyPrefix(char* out, const std::string& text) {
  std::size_t n = std::min<std::size_t>(text.size(), 7);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" {

LONG tapiGetLocationInfo(LPSTR lpszCountryCode, LPSTR lpszCityCode) {
  if (!lpszCountryCode || !lpszCityCode) return TAPIERR_INVALPOINTER;
  // Both results are emptied before anything can fail, so a caller that ignores the error still
  // reads valid strings.
  lpszCountryCode[0] = lpszCityCode[0] = '\0';
  DWORD current = 0;
  auto list = ReadLocations(&current);
  const Location* loc = CurrentLocation(list, current);
  if (!loc) return TAPIERR_REQUESTFAILED;
  CopyPrefix(lpszCountryCode, loc->country ? std::to_string(loc->country) : std::string());
  CopyPrefix(lpszCityCode, loc->areaCode);
  return 0;
}

LONG lineGetCountry(DWORD dwCountryID, DWORD dwAPIVersion, LPLINECOUNTRYLIST lpLineCountryList) {
  if (!lpLineCountryList) return LINEERR_INVALPOINTER;
  if (dwAPIVersion < TAPI_VERSION1_4 || dwAPIVersion > TAPI_CURRENT_VERSION)
    return LINEERR_INCOMPATIBLEAPIVERSION;
  if (lpLineCountryList->dwTotalSize < sizeof(LINECOUNTRYLIST)) return LINEERR_STRUCTURETOOSMALL;
  std::vector<const Country*> chosen;
  // An id of 0 selects the whole table, any other id the one entry with that code.
  for (const auto& c : kCountries)
    if (dwCountryID == 0 || c.code == dwCountryID) chosen.push_back(&c);
  if (chosen.empty()) return LINEERR_INVALCOUNTRYCODE;
  Builder b(sizeof(LINECOUNTRYLIST));
  DWORD entries = b.Size();
  // All records are reserved before any text is appended; record i then starts at entries + i *
  // sizeof(LINECOUNTRYENTRY).
  b.Reserve(chosen.size() * sizeof(LINECOUNTRYENTRY));
  b.Set(offsetof(LINECOUNTRYLIST, dwNumCountries), static_cast<DWORD>(chosen.size()));
  b.Set(offsetof(LINECOUNTRYLIST, dwCountryListSize),
        static_cast<DWORD>(chosen.size() * sizeof(LINECOUNTRYENTRY)));
  b.Set(offsetof(LINECOUNTRYLIST, dwCountryListOffset), entries);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const Country& c = *chosen[i];
    std::size_t at = entries + i * sizeof(LINECOUNTRYENTRY);
    // Stores one text and fills its pair of fields, counting on the offset field to follow the
    // size field directly, 4 bytes on. The rule "G" gets size 2, its terminator included.
    auto text = [&](std::size_t sizeField, const std::string& value) {
      b.Set(at + sizeField + 4, b.AppendText(value));
      b.Set(at + sizeField, static_cast<DWORD>(value.size() + 1));
    };
    b.Set(at + offsetof(LINECOUNTRYENTRY, dwCountryID), c.code);
    b.Set(at + offsetof(LINECOUNTRYENTRY, dwCountryCode), c.code);
    // Links each entry to the next one chosen; the last gets 0.
    b.Set(at + offsetof(LINECOUNTRYENTRY, dwNextCountryID),
          i + 1 < chosen.size() ? chosen[i + 1]->code : 0);
    text(offsetof(LINECOUNTRYENTRY, dwCountryNameSize), c.name);
    text(offsetof(LINECOUNTRYENTRY, dwSameAreaRuleSize), "G");
    text(offsetof(LINECOUNTRYENTRY, dwLongDistanceRuleSize), LongDistanceRule(c.code));
    text(offsetof(LINECOUNTRYENTRY, dwInternationalRuleSize), InternationalRule(c.code));
  }
  b.CopyTo(lpLineCountryList, sizeof(LINECOUNTRYLIST));
  return 0;
}

LONG lineGetTranslateCaps(HLINEAPP, DWORD dwAPIVersion, LPLINETRANSLATECAPS lpTranslateCaps) {
  if (!lpTranslateCaps) return LINEERR_INVALPOINTER;
  if (dwAPIVersion < TAPI_VERSION1_4 || dwAPIVersion > TAPI_CURRENT_VERSION)
    return LINEERR_INCOMPATIBLEAPIVERSION;
  if (lpTranslateCaps->dwTotalSize < sizeof(LINETRANSLATECAPS)) return LINEERR_STRUCTURETOOSMALL;
  DWORD current = 0;
  auto list = ReadLocations(&current);
  const Location* cur = CurrentLocation(list, current);
  Builder b(sizeof(LINETRANSLATECAPS));
  DWORD entries = b.Size();
  b.Reserve(list.size() * sizeof(LINELOCATIONENTRY));
  b.Set(offsetof(LINETRANSLATECAPS, dwNumLocations), static_cast<DWORD>(list.size()));
  b.Set(offsetof(LINETRANSLATECAPS, dwLocationListSize),
        static_cast<DWORD>(list.size() * sizeof(LINELOCATIONENTRY)));
  b.Set(offsetof(LINETRANSLATECAPS, dwLocationListOffset), entries);
  // The id of the location actually picked, which differs from the stored CurrentID when that one
  // names no location.
  b.Set(offsetof(LINETRANSLATECAPS, dwCurrentLocationID), cur ? cur->id : 0);
  // Points just past the location records. The card count and size are never set and stay 0.
  b.Set(offsetof(LINETRANSLATECAPS, dwCardListOffset), b.Size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::size_t at = entries + i * sizeof(LINELOCATIONENTRY);
    b.Set(at + offsetof(LINELOCATIONENTRY, dwPermanentLocationID), list[i].id);
    b.Set(at + offsetof(LINELOCATIONENTRY, dwCountryCode), list[i].country);
    b.Set(at + offsetof(LINELOCATIONENTRY, dwCountryID), list[i].country);
    // AppendText has finished before Set looks up the buffer, so the write lands correctly even if
    // the append moved it.
    b.Set(at + offsetof(LINELOCATIONENTRY, dwLocationNameOffset), b.AppendText(list[i].name));
    b.Set(at + offsetof(LINELOCATIONENTRY, dwLocationNameSize),
          static_cast<DWORD>(list[i].name.size() + 1));
    b.Set(at + offsetof(LINELOCATIONENTRY, dwCityCodeOffset), b.AppendText(list[i].areaCode));
    b.Set(at + offsetof(LINELOCATIONENTRY, dwCityCodeSize),
          static_cast<DWORD>(list[i].areaCode.size() + 1));
  }
  b.CopyTo(lpTranslateCaps, sizeof(LINETRANSLATECAPS));
  return 0;
}

// Turns a canonical address "+country [(area)] number" into what the current location dials;
// any other address is dialled as it stands.
LONG lineTranslateAddress(HLINEAPP, DWORD, DWORD dwAPIVersion, LPCSTR lpszAddressIn, DWORD, DWORD,
                          LPLINETRANSLATEOUTPUT lpTranslateOutput) {
  if (!lpszAddressIn || !lpTranslateOutput) return LINEERR_INVALPOINTER;
  if (dwAPIVersion < TAPI_VERSION1_4 || dwAPIVersion > TAPI_CURRENT_VERSION)
    return LINEERR_INCOMPATIBLEAPIVERSION;
  if (lpTranslateOutput->dwTotalSize < sizeof(LINETRANSLATEOUTPUT))
    return LINEERR_STRUCTURETOOSMALL;
  DWORD current = 0;
  auto list = ReadLocations(&current);
  const Location* loc = CurrentLocation(list, current);
  std::string in = lpszAddressIn, dialable = in;
  DWORD results = 0, destCountry = 0;
  if (!in.empty() && in[0] == '+') {
    // Only a canonical address needs a location, to compare countries and areas with; other
    // addresses pass without one.
    if (!loc) return LINEERR_INIFILECORRUPT;
    std::size_t pos = 1;
    while (pos < in.size() && std::isdigit(static_cast<unsigned char>(in[pos]))) ++pos;
    if (pos == 1) return LINEERR_INVALADDRESS;
    destCountry = static_cast<DWORD>(std::stoul(in.substr(1, pos - 1)));
    std::string area, number;
    // The area is optional. When present, pos moves past the closing parenthesis so that the
    // area's digits are not taken into the number again.
    if (auto open = in.find('(', pos); open != std::string::npos) {
      auto close = in.find(')', open);
      if (close == std::string::npos) return LINEERR_INVALADDRESS;
      area = in.substr(open + 1, close - open - 1);
      pos = close + 1;
    }
    // Spaces, dashes and other punctuation are dropped; digits, * and # are kept.
    for (char ch : in.substr(pos))
      if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '*' || ch == '#') number += ch;
    results = LINETRANSLATERESULT_CANONICAL;
    // From country 1, area 206, "+49 (30) 1234567" becomes "01149301234567", "+1 (425) 5551234"
    // becomes "14255551234", and "+1 (206) 5551234" becomes "5551234". An address in the same
    // country without an area counts as local.
    if (destCountry != loc->country) {
      dialable = InternationalPrefix(loc->country) + std::to_string(destCountry) + area + number;
      results |= LINETRANSLATERESULT_INTERNATIONAL;
    } else if (!area.empty() && area != loc->areaCode) {
      dialable = LongDistancePrefix(loc->country) + area + number;
      results |= LINETRANSLATERESULT_LONGDISTANCE;
    } else {
      dialable = number;
      results |= LINETRANSLATERESULT_LOCAL;
    }
  }
  Builder b(sizeof(LINETRANSLATEOUTPUT));
  b.Set(offsetof(LINETRANSLATEOUTPUT, dwDialableStringOffset), b.AppendText(dialable));
  b.Set(offsetof(LINETRANSLATEOUTPUT, dwDialableStringSize),
        static_cast<DWORD>(dialable.size() + 1));
  // The displayable string is a second copy of the same text with its own offset.
  b.Set(offsetof(LINETRANSLATEOUTPUT, dwDisplayableStringOffset), b.AppendText(dialable));
  b.Set(offsetof(LINETRANSLATEOUTPUT, dwDisplayableStringSize),
        static_cast<DWORD>(dialable.size() + 1));
  b.Set(offsetof(LINETRANSLATEOUTPUT, dwCurrentCountry), loc ? loc->country : 0);
  b.Set(offsetof(LINETRANSLATEOUTPUT, dwDestCountry), destCountry);
  b.Set(offsetof(LINETRANSLATEOUTPUT, dwTranslateResults), results);
  b.CopyTo(lpTranslateOutput, sizeof(LINETRANSLATEOUTPUT));
  return 0;
}

}  // extern "C"
