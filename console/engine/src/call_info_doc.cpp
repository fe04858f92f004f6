// The document's caller information: the phone-book search for a call's party, the saving of a
// contact, and the table chooser with the phone-book table service behind it. Caller numbers and
// contact texts go into statements as bound values only; table names are checked and bracketed.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "com/oleauto.h"
#include "console/castrel_doc.h"
#include "console/helpers.h"
#include "console/pbook_srv_driver.h"
#include "console/string_ids.h"
#include "console/trace_log.h"
#include "db/jet_sql.h"
#include "tapi/tapi.h"

namespace {

constexpr std::size_t kSearchBatch = 1000;
constexpr std::size_t kMaxDBPathBytes = 520;
constexpr std::size_t kInternalNumberLength = 4;

// The columns both searches read first, in the order the record takes them.
constexpr const char* kContactColumns =
    "[seq], name, company, title, office1no, rcTel1, rcName1, rcTel2, rcName2, rcTel3, rcName3";
// Where an external caller's number is looked for: the six match columns and mobile.
constexpr const char* kMatchColumns[] = {"office1no_mr", "office2no_mr", "directno_mr",
                                         "otherno_mr",   "home1no_mr",   "home2no_mr",
                                         "mobile"};

// An empty number is not internal, so SaveContactRecord treats it as external and fills in the
// location prefix.
bool IsInternalNumber(const std::string& number) {
  return !number.empty() && number.size() <= kInternalNumberLength;
}

std::string WithoutDashes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
  return text;
}

// The part of an external number after its country code, without dashes.
std::string MatchText(const std::string& number) {
  // Only the first dash ends the country code: "1-22-333" gives "22333". A number without a dash
  // is used whole.
  const std::size_t dash = number.find('-');
  return WithoutDashes(dash == std::string::npos ? number : number.substr(dash + 1));
}

// "%text%" for LIKE ... ESCAPE '\', the text's own wildcards taken literally.
std::string ContainsPattern(const std::string& text) {
  std::string pattern = "%";
  for (const char c : text) {
    // The backslash is escaped too, being the ESCAPE character itself: 5%_a becomes %5\%\_a%.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// "country-area-" of the current dialling location: an external contact without a number.
std::string LocationPrefix() {
  char country[11] = {}, area[11] = {};
  tapiGetLocationInfo(country, area);
  // strnlen keeps the read inside the 11 bytes even if a code fills its buffer without a
  // terminating zero.
  return std::string(country, strnlen(country, sizeof country)) + "-" +
         std::string(area, strnlen(area, sizeof area)) + "-";
}

// A contact as the search reads it: [seq], name, company, title, office1no, then the chain.
std::unique_ptr<CCallInfoRecord> RecordFromRow(const CDBRow& row) {
  // The indexes follow the order of kContactColumns, so a column added or moved there must be
  // matched here.
  auto record = std::make_unique<CCallInfoRecord>();
  record->m_nSeq = row.Long(0);
  record->m_strName = row.Text(1, CALLINFO_NAME_WIDTH);
  record->m_strCompany = row.Text(2, CALLINFO_COMPANY_WIDTH);
  record->m_strTitle = row.Text(3, CALLINFO_TITLE_WIDTH);
  record->m_strOffice1No = row.Text(4, CALLINFO_OFFICE1NO_WIDTH);
  for (std::size_t i = 0; i < CALLINFO_CHAIN_LENGTH; ++i) {
    // Slot 0 reads columns 5 and 6, slot 2 reads 9 and 10, which are rcTel3 and rcName3, the last
    // of the shared columns.
    record->m_Chain[i].strTel = row.Text(5 + 2 * i, CALLINFO_CHAIN_WIDTH);
    record->m_Chain[i].strName = row.Text(6 + 2 * i, CALLINFO_CHAIN_WIDTH);
  }
  return record;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

}  // namespace

// Searches the phone-book tables in order and returns a record owned by m_CallInfoList, to be
// given back through ReleaseCallInfo. Null means no session, an origin outside 1 to 4, an empty
// key or no match; `name` is written on a match only.
CALLINFOPOS CCastrelDoc::SearchContactRecord(const std::string& number, DWORD originKind,
                                             std::string* name) {
  if (!m_pPBookSession) return nullptr;
  const bool external = originKind == 2 || originKind == 4;
  if (!external && originKind != 1 && originKind != 3) return nullptr;
  // An external number of up to four characters, such as "1234", is compared with internalno like
  // an extension. A longer one is looked for inside the match columns.
  const bool byMatch = external && number.size() > kInternalNumberLength;
  const std::string key = byMatch ? MatchText(number) : number;
  // An empty text would match every contact.
  if (key.empty()) return nullptr;

  std::string columns = kContactColumns, where = "internalno = ?";
  db::Params params;
  if (byMatch) {
    // These go after the shared columns, so the indexes in RecordFromRow still hold.
    columns += ", office2no, directno, otherno, home1no, home2no, mobile";
    std::vector<std::string> tests;
    // Parameters are bound by position, so each test needs its own copy of the pattern.
    for (const char* column : kMatchColumns) {
      tests.push_back(std::string(column) + " LIKE ? ESCAPE '\\'");
      params.push_back(ContainsPattern(key));
    }
    where = Join(tests, " OR ");
  } else {
    params.push_back(key);
  }

  CALLINFOPOS found = nullptr;
  for (const std::string& table : m_PBookTables) {
    std::unique_ptr<CCallInfoRecord> record;
    // A table name that cannot be quoted leaves this value in place, and no statement is run for
    // it.
    int result = DBSELECT_BAD_TEXT;
    if (const std::optional<std::string> quoted = db::QuoteTableName(table)) {
      const std::string sql = "SELECT " + columns + " FROM " + *quoted + " WHERE (" + where + ")";
      TraceLog("%s", sql.c_str());
      result = m_pPBookSession->Select(sql, params, kSearchBatch, [&](const CDBRow& row) {
        // The first row of a table wins; its further rows are passed over.
        if (!record) record = RecordFromRow(row);
      });
    }
    if (result != 0) {
      TraceLog("[CCastrelDoc::SearchContactRecord] SQL Execution Failed");
      // A failure ends the search, but a contact found in an earlier table is still returned.
      break;
    }
    TraceLog("[CCastrelDoc::SearchContactRecord] SQL Execution Success");
    if (!record) continue;
    if (byMatch)
      TraceLog(
          "[CCastrelDoc::SearchContactRecord] the searched db entry no - %d is matched with cid",
          1);
    record->m_strTableName = table;
    if (name) *name = record->m_strName;
    // The later table's contact stands; the call keeps one record.
    m_CallInfoList.RemoveRecord(found);
    found = m_CallInfoList.AddTail(std::move(record));
  }
  return found;
}

CALLINFOPOS CCastrelDoc::AddCallInfoRecord(const std::string& name) {
  return m_CallInfoList.AddRecord(name);
}

void CCastrelDoc::UpdateTransferChain(CALLINFOPOS pos, const std::string& number,
                                      const std::string& name) {
  m_CallInfoList.UpdateTransferChain(pos, number, name);
}

// Ends a call's use of its record: retries the saves that failed before, then saves this record if
// it is marked, and removes it once nothing is left to write.
void CCastrelDoc::ReleaseCallInfo(CALLINFOPOS pos) {
  // What the operator typed stays until the phone book takes it.
  std::erase_if(m_UnsavedCallInfo, [this](CALLINFOPOS unsaved) {
    if (FAILED(SaveContactRecord(unsaved))) return false;
    m_CallInfoList.RemoveRecord(unsaved);
    return true;
  });
  // Looked up after the retries, because they may just have saved and removed this very record. If
  // it is still waiting, the test below keeps it from being saved and queued twice.
  const CCallInfoRecord* record = m_CallInfoList.GetAt(pos);
  if (!record ||
      std::find(m_UnsavedCallInfo.begin(), m_UnsavedCallInfo.end(), pos) != m_UnsavedCallInfo.end())
    return;
  if (record->m_bSave && FAILED(SaveContactRecord(pos))) {
    m_UnsavedCallInfo.push_back(pos);
    return;
  }
  m_CallInfoList.RemoveRecord(pos);
}

// Writes the record to its table in one transaction, as an update if it has a row key and as an
// insert otherwise. Every failure after the lookup shows the operator a message, and the record
// stays marked as it was.
HRESULT CCastrelDoc::SaveContactRecord(CALLINFOPOS pos) {
  CCallInfoRecord* record = m_CallInfoList.GetAt(pos);
  if (!record) return E_FAIL;
  const bool internal = IsInternalNumber(record->m_strOffice1No);
  std::string match;
  // The match text keeps the country code: "1-22-333" is stored as "122333", and the search still
  // finds it because it looks for "22333" anywhere in the column.
  if (!internal) {
    if (record->m_strOffice1No.empty())
      record->m_strOffice1No = LocationPrefix();
    else
      match = WithoutDashes(record->m_strOffice1No);
  }
  auto fail = [this] {
    MessageBoxFromIds(m_ui, GetMainFrame(), IDS_SAVE_CONTACT_FAILED, MB_ICONHAND);
    return E_FAIL;
  };
  const std::optional<std::string> table = db::QuoteTableName(record->m_strTableName);
  if (!table || !m_pPBookSession) return fail();

  const bool update = record->m_nSeq > 0;
  // Columns and texts run in parallel and are bound by position, so whatever is added to one must
  // be added to the other at the same place.
  std::vector<std::string> columns = {"[name]", "company", "title",
                                      internal ? "internalno" : "office1no"};
  std::vector<std::string> texts = {record->m_strName, record->m_strCompany, record->m_strTitle,
                                    record->m_strOffice1No};
  for (std::size_t i = 0; i < CALLINFO_CHAIN_LENGTH; ++i) {
    const std::string n = std::to_string(i + 1);
    columns.insert(columns.end(), {"rcTel" + n, "rcName" + n});
    texts.insert(texts.end(), {record->m_Chain[i].strTel, record->m_Chain[i].strName});
  }
  if (!internal) {
    columns.push_back("office1no_mr");
    texts.push_back(match);
  } else if (!update) {
    // The extension's row still carries the location in its number column.
    columns.push_back("office1no");
    texts.push_back(LocationPrefix());
  }
  db::Params values(texts.begin(), texts.end());

  std::string sql;
  if (update) {
    for (std::string& column : columns) column += "=?";
    sql = "UPDATE " + *table + " SET " + Join(columns, ", ") + " WHERE [seq]=?";
    // The key goes last because the WHERE placeholder follows all those of the SET list.
    values.emplace_back(std::in_place_type<std::int64_t>, record->m_nSeq);
  } else {
    const std::vector<std::string> marks(columns.size(), "?");
    sql = "INSERT INTO " + *table + " (" + Join(columns, ", ") + ") VALUES(" + Join(marks, ", ") +
          ")";
  }
  TraceLog("%s", sql.c_str());

  db::Transaction transaction(m_pPBookSession->Connection());
  LONG rows = 0;
  // An update whose row is gone changes no rows, and that counts as a failed save too.
  if (FAILED(transaction.Status()) || FAILED(m_pPBookSession->Execute(sql, values, &rows)) ||
      rows != 1)
    return fail();
  // Held in a local until the commit succeeds, so that a failed insert does not leave the record
  // with a key that would turn the next save into an update.
  LONG seq = record->m_nSeq;
  // The new row's key, so that the next save of this contact updates it.
  if (!update && (m_pPBookSession->Select("SELECT MAX([seq]) FROM " + *table, kSearchBatch,
                                          [&](const CDBRow& row) { seq = row.Long(0); }) != 0 ||
                  seq <= 0))
    return fail();
  if (FAILED(transaction.Commit())) return fail();
  record->m_nSeq = seq;
  record->m_bSave = 0;
  return S_OK;
}

// Returns the name of the table the operator picked or had created, or an empty string after a
// cancel or a failure.
std::string CCastrelDoc::CreatePhoneBookTable() {
  const std::vector<std::string> tables(m_PBookTables.begin(), m_PBookTables.end());
  SAVECONTACTCHOICE choice;
  if (m_ui.SaveContact(tables, &choice) != IDOK) return {};
  if (!choice.bNew) return choice.strSelected;

  const std::string value = ReadDBPath(DBSESSION_PHONEBOOK);
  // The length is tested before trimming. A value of 520 bytes or more counts as no path, so the
  // service is not called and the failure message follows.
  const std::string path = value.size() < kMaxDBPathBytes ? TrimBlanks(value) : std::string();
  BOOL created = FALSE;
  if (!path.empty()) {
    CPbookSrvDriver driver;
    if (driver.CreateDispatch(PBOOKSRV_PROGID)) {
      // Both strings are owned by this block and so outlive the call that takes them by reference.
      com::OwnedBstr dbPath(path), tableName(choice.strNewName);
      created = driver.CreateLarkmoor(dbPath.Ref(), tableName.Ref());
      driver.ReleaseDispatch();
    }
  }
  if (created) {
    // Listed at once, so the next search and the next chooser include the new table.
    m_PBookTables.push_back(choice.strNewName);
    return choice.strNewName;
  }
  IConsoleFrame* frame = GetMainFrame();
  if (frame && frame->HasWindow()) {
    std::string text = m_ui.LoadString(IDS_CREATE_TABLE_FAILED);
    // The name is put in by plain replacement, so a text without the placeholder is shown
    // unchanged and a percent sign in the name does no harm.
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
      text.replace(at, 2, choice.strNewName);
    m_ui.MessageBox(text, MB_ICONHAND);
  }
  return {};
}
