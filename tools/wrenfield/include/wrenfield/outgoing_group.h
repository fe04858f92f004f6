#pragma once
// Turns one phone-book table into an outgoing BLF group of Console: its office and mobile numbers,
// made dialable, become rows of [*Outgoing] and of the group table "^" + table name in the BLF
// database, written as one transaction, and a running Console is told to reload them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "win/types.h"

namespace wrenfield {

// Console's table of outgoing entries and the kind byte of an outgoing entry.
inline constexpr const char* kOutgoingTable = "*Outgoing";
inline constexpr int kOutgoingKind = 3;
// Console's main window class and the message that makes it reload [*Outgoing] and its groups.
inline constexpr const char* kConsoleWindowClass = "KECCTICastrelClass";
inline constexpr UINT WMUSER_OUTGOING_RELOAD = 0xBD0;
// Width of every text column Wrenfield writes.
inline constexpr std::size_t kTextWidth = 50;

inline constexpr const char* kPhoneBookKey = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\PBook";
inline constexpr const char* kBlfKey = "SOFTWARE\\Korvane Electronics\\Orlen Desk\\BLF";
inline constexpr const char* kLocationsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";

// HKLM "DBPath" of the phone-book and the BLF database; empty when missing.
std::string PhoneBookPath();
std::string BlfPath();
// Digits that reach an outside line from the current dialing location; empty when none.
std::string OutsideAccess();

// "^" + the table's name, a leading "__" dropped.
std::string GroupNameFor(std::string_view table);
// "C-A-L1-L2" -> "+C(A)L1L2"; a number without '-' unchanged; no local number -> empty.
std::string ToCanonicalAddress(std::string_view number);
// title, company, or "title, company".
std::string MakeNote(std::string_view title, std::string_view company);

struct OutgoingEntry {
  std::string tel;
  std::string name;
  std::string note;
};

// What a translation came to: the dialable number, a number the translation refuses (that entry
// alone is left out), or a failure of the translation itself (the build cannot go on).
enum class Translation { kDialable, kNumberRefused, kFailed };
// Canonical number -> what the current location dials; a description in *error unless kDialable.
using Translator = std::function<Translation(const std::string& canonical, std::string* dialable,
                                             std::string* error)>;
// The telephony layer's address translation for the current location.
Translator TapiTranslator();

struct Collection {
  bool hasRows = false;                // the table holds rows, with numbers or not
  std::vector<OutgoingEntry> entries;  // office numbers first, then mobile numbers, in table order
  // Office numbers the translation refused, with the reason; the other entries are kept.
  std::vector<std::string> skipped;
};

// Reads the table's office and mobile numbers; false with a description when the table cannot be
// read or the translation itself fails.
bool CollectEntries(db::Connection& phoneBook, const std::string& table,
                    const std::string& outsideAccess, const Translator& translate, Collection* out,
                    std::string* error);

// Exact, case-sensitive match among the database's tables; a failure counts as no table.
bool TableExistsExactly(db::Connection& blf, const std::string& name);

// What a rewrite left out or could not do but went on past.
struct RewriteReport {
  // Entries whose values do not fit the columns, with the reason; the others are written.
  std::vector<std::string> skipped;
  // [*Outgoing] could not be created (a table of that name in another letter case stands there).
  std::string createFailure;
};

// In one transaction: creates [*Outgoing] when missing, drops the group table and the group's
// [*Outgoing] rows, creates the group table and writes every entry to both. Any failure after
// that rolls all of it back, so both tables stay as they were.
bool RewriteGroup(db::Connection& blf, const std::string& group,
                  const std::vector<OutgoingEntry>& entries, RewriteReport* report,
                  std::string* error);

// Sends the reload message to a running Console and waits until it is handled; false when no
// Console window was found.
bool NotifyConsole();

}  // namespace wrenfield
