/*
 * Reads phone-book rows, turns their numbers into dial strings and replaces one group in the BLF
 * database. CollectEntries passes over the table twice, sending office numbers through
 * ToCanonicalAddress and the Translator, while mobile numbers just get the outside-access digits
 * in front. RewriteGroup takes the collected entries and writes them inside a transaction;
 * NotifyConsole belongs after its commit. Trouble with a single entry is gathered as text for the
 * caller to show, while a failure that stops the build comes back as false with *error set.
 */
#include "wrenfield/outgoing_group.h"

#include <algorithm>
#include <vector>

#include "db/jet_sql.h"
#include "tapi/error_names.h"
#include "tapi/tapi.h"
#include "ui/window.h"
#include "win/registry.h"

namespace wrenfield {
namespace {

// A value that cannot be read and an empty one look the same to callers: both give an empty
// string.
std::string ReadText(const std::string& key, const std::string& value) {
  std::string text;
  if (!win::RegReadString(HKEY_LOCAL_MACHINE, key, value, &text)) return {};
  return text;
}

// Strips spaces only, not tabs. Text made up of spaces gives an empty string.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Counts UTF-8 code points by skipping continuation bytes (binary 10xxxxxx), so "é", two bytes
// long, counts as one against kTextWidth.
std::size_t CharCount(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Prefers the connection's own message; what is the fallback when it has none. Call it before
// another statement runs on the connection.
std::string Describe(db::Connection& connection, const char* what) {
  const std::string& last = connection.LastError();
  return last.empty() ? std::string(what) : last;
}

struct Row {
  bool telNull = true;
  std::string tel, name, title, company;
};

// Both column and quotedTable go into the SQL text as they are, so pass a fixed column name and a
// result of QuoteTableName. Rows are appended even when the number is null, since CollectEntries
// derives hasRows from them.
bool ReadColumn(db::Connection& phoneBook, const std::string& quotedTable, const char* column,
                std::vector<Row>* rows, std::string* error) {
  const std::string sql =
      std::string("SELECT ") + column + " as tel, name, title, company FROM " + quotedTable;
  const HRESULT hr = phoneBook.Query(sql, {}, {}, [&](const db::Row& row) {
    Row r;
    r.telNull = row.IsNull(0);
    if (!r.telNull) r.tel = row.Text(0);
    for (std::size_t i = 1; i <= 3; ++i) {
      std::string text = row.IsNull(i) ? std::string() : Trim(row.Text(i));
      (i == 1 ? r.name : i == 2 ? r.title : r.company) = std::move(text);
    }
    rows->push_back(std::move(r));
    return true;
  });
  if (FAILED(hr)) {
    *error = Describe(phoneBook, "The phone-book table cannot be read.");
    return false;
  }
  return true;
}

}  // namespace

std::string PhoneBookPath() { return ReadText(kPhoneBookKey, "DBPath"); }
std::string BlfPath() { return ReadText(kBlfKey, "DBPath"); }

// A CurrentID of 3 reads OutsideAccess under Locations\Location3; without a CurrentID, Location0
// is used.
std::string OutsideAccess() {
  DWORD current = 0;
  if (!win::RegReadDword(HKEY_LOCAL_MACHINE, kLocationsKey, "CurrentID", &current)) current = 0;
  return ReadText(std::string(kLocationsKey) + "\\Location" + std::to_string(current),
                  "OutsideAccess");
}

// Drops one pair of underscores at most: "__Sales" gives "^Sales", "____Sales" gives "^__Sales".
std::string GroupNameFor(std::string_view table) {
  if (table.substr(0, 2) == "__") table.remove_prefix(2);
  return "^" + std::string(table);
}

// "49-30-1234-56" gives "+49(30)123456": the first dash opens the area code, the second closes it
// and later ones vanish. "49-30" and "49-30-" both give an empty string.
std::string ToCanonicalAddress(std::string_view number) {
  const std::string n = Trim(number);
  const auto first = n.find('-');
  if (first == std::string::npos) return n;
  const auto second = n.find('-', first + 1);
  // Country and area code with no local number is how the phone book stores an empty number.
  if (second == std::string::npos || second + 1 == n.size()) return {};
  std::string out = "+";
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (n[i] != '-')
      out += n[i];
    else if (i == first)
      out += '(';
    else if (i == second)
      out += ')';
  }
  return out;
}

std::string MakeNote(std::string_view title, std::string_view company) {
  if (!title.empty() && !company.empty()) return std::string(title) + ", " + std::string(company);
  return std::string(title.empty() ? company : title);
}

Translator TapiTranslator() {
  return [](const std::string& canonical, std::string* dialable,
            std::string* error) -> Translation {
    // LINETRANSLATEOUTPUT is followed by its strings in the same block, hence the extra 512 bytes.
    // If they do not fit, the call still succeeds but reports a larger dwNeededSize, and the
    // second attempt runs with that size.
    std::vector<BYTE> buffer(sizeof(LINETRANSLATEOUTPUT) + 512);
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto* out = reinterpret_cast<LINETRANSLATEOUTPUT*>(buffer.data());
      out->dwTotalSize = static_cast<DWORD>(buffer.size());
      const LONG rc = lineTranslateAddress(0, 0, TAPI_CURRENT_VERSION, canonical.c_str(), 0,
                                           LINETRANSLATEOPTION_CARDOVERRIDE, out);
      if (rc != 0) {
        *error = "The number " + canonical + " cannot be translated for the current location (" +
                 tapi::DescribeLineError(rc) + ").";
        // An invalid address concerns this number alone, so the build can go on; other codes stop
        // it.
        return rc == LINEERR_INVALADDRESS ? Translation::kNumberRefused : Translation::kFailed;
      }
      if (out->dwNeededSize > out->dwTotalSize) {
        buffer.resize(out->dwNeededSize);
        continue;
      }
      // The offset counts from the start of the structure, and the size includes the closing null:
      // size 5 means 4 digits. Size 0 gives an empty string, which CollectEntries drops.
      const char* text = reinterpret_cast<const char*>(buffer.data()) + out->dwDialableStringOffset;
      *dialable = std::string(text, out->dwDialableStringSize ? out->dwDialableStringSize - 1 : 0);
      return Translation::kDialable;
    }
    *error = "The number " + canonical + " cannot be translated for the current location.";
    return Translation::kFailed;
  };
}

bool CollectEntries(db::Connection& phoneBook, const std::string& table,
                    const std::string& outsideAccess, const Translator& translate, Collection* out,
                    std::string* error) {
  *out = {};
  const auto quoted = db::QuoteTableName(table);
  if (!quoted) {
    *error = "The table name \"" + table + "\" cannot be used.";
    return false;
  }
  // One query per column puts all office entries before the mobile ones; a person with both
  // numbers gets two entries.
  for (const char* column : {"office1no", "mobile"}) {
    std::vector<Row> rows;
    if (!ReadColumn(phoneBook, *quoted, column, &rows, error)) return false;
    if (rows.empty()) continue;
    out->hasRows = true;
    const bool mobile = std::string_view(column) == "mobile";
    for (const Row& row : rows) {
      if (row.telNull) continue;
      std::string number;
      if (mobile) {
        std::string digits = row.tel;
        std::erase(digits, '-');
        // Checked before the prefix is added, or an empty mobile number would become an entry that
        // dials just the outside-access digits. With access "9", "0171-555" becomes "90171555".
        if (digits.empty()) continue;
        number = outsideAccess + digits;
      } else {
        const std::string canonical = ToCanonicalAddress(row.tel);
        if (canonical.empty()) continue;
        std::string why;
        const Translation result = translate(canonical, &number, &why);
        if (result == Translation::kFailed) {
          *error = why;
          return false;
        }
        if (result == Translation::kNumberRefused) {
          out->skipped.push_back(why + " The entry of " + row.name + " was left out.");
          continue;
        }
      }
      if (number.empty()) continue;
      out->entries.push_back({number, row.name, MakeNote(row.title, row.company)});
    }
  }
  return true;
}

// Exact case matters because RewriteGroup drops the group table only when this finds it.
bool TableExistsExactly(db::Connection& blf, const std::string& name) {
  std::vector<std::string> names;
  if (FAILED(blf.ListTables(&names))) return false;
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool RewriteGroup(db::Connection& blf, const std::string& group,
                  const std::vector<OutgoingEntry>& entries, RewriteReport* report,
                  std::string* error) {
  *report = {};
  const auto quotedGroup = db::QuoteTableName(group);
  if (!quotedGroup) {
    *error = "\"" + group + "\" cannot be used as the name of a BLF group.";
    return false;
  }
  const bool outgoingExists = TableExistsExactly(blf, kOutgoingTable);
  const bool groupExists = TableExistsExactly(blf, group);

  db::Transaction transaction(blf);
  if (FAILED(transaction.Status())) {
    *error = Describe(blf, "The BLF database cannot start a transaction.");
    return false;
  }
  // Only fills in the message. The rollback comes from transaction going out of scope without a
  // commit, which each return through here causes.
  auto fail = [&](const char* what) {
    *error = Describe(blf, what);
    return false;
  };
  if (!outgoingExists &&
      FAILED(blf.Execute("CREATE TABLE [*Outgoing] (tel CHAR(50) NULL, name CHAR(50) NULL,"
                         " [note] CHAR(50) NULL, spdtype BYTE, tblname CHAR(50) NULL)"))) {
    // A table of that name in another letter case still takes the rows below.
    report->createFailure = Describe(blf, "The table [*Outgoing] cannot be created.");
  }
  if (groupExists && FAILED(blf.Execute("DROP TABLE " + *quotedGroup)))
    return fail("The old group table cannot be removed.");
  // Removes this group's rows by tblname; rows of other groups in the shared table stay.
  if (FAILED(blf.Execute("DELETE * FROM [*Outgoing] WHERE tblname = ?", {group})))
    return fail("The old outgoing entries cannot be removed.");
  if (FAILED(blf.Execute("CREATE TABLE " + *quotedGroup + " (tel CHAR(50) NULL, type BYTE)")))
    return fail("The group table cannot be created.");

  const std::string insertGroup = "INSERT INTO " + *quotedGroup + " (tel, type) VALUES (?, 3)";
  for (const OutgoingEntry& entry : entries) {
    // Checked before either insert, so an entry lands in both tables or in neither. Exactly 50
    // characters still pass.
    if (CharCount(entry.tel) > kTextWidth || CharCount(entry.name) > kTextWidth ||
        CharCount(entry.note) > kTextWidth) {
      report->skipped.push_back("The entry " + entry.tel + " (" + entry.name + ") is longer than " +
                                std::to_string(kTextWidth) + " characters and was left out.");
      continue;
    }
    // The literal 3 here and in insertGroup equals kOutgoingKind; change them together.
    if (FAILED(blf.Execute("INSERT INTO [*Outgoing] (tel, name, [note], spdtype, tblname) "
                           "VALUES (?, ?, ?, 3, ?)",
                           {entry.tel, entry.name, entry.note, group})))
      return fail("An outgoing entry cannot be written.");
    if (FAILED(blf.Execute(insertGroup, {entry.tel})))
      return fail("A group member cannot be written.");
  }
  if (FAILED(transaction.Commit())) return fail("The BLF database cannot commit the changes.");
  return true;
}

// SendMessage returns after Console has handled the reload, so a busy Console holds up the caller.
bool NotifyConsole() {
  HWND console = FindWindow(kConsoleWindowClass);
  if (!console) return false;
  SendMessage(console, WMUSER_OUTGOING_RELOAD, 0, 0);
  return true;
}

}  // namespace wrenfield
