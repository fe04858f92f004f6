/*
 * Keeps the lamps of devices and speed dials in step between the database, the line records and
 * the m_speedDials list. SyncTotalTable matches the device table with the lines, and the load
 * methods fill the list and the DTDS keys. The add, edit and delete methods mostly write the
 * database first and change memory once that has succeeded, then post a message so the BLF view
 * redraws. Which table a change reaches often depends on the group last selected in m_groups.
 * Speed-dial records belong to the list, and FindRecord checks a caller's pointer against it
 * before use.
 */
#include "console/blf_devices.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "blf_support.h"
#include "console/db_session.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"

namespace {

constexpr std::size_t kBatch = 1000;
// Text columns are read with these widths, numbers and names with the first and notes with the
// second.
constexpr std::size_t kTextWidth = 50;
constexpr std::size_t kNoteWidth = 250;

// The markers are filled by position, so the parameters must come as name, note, tel.
constexpr const char* kUpdateTotalName = "UPDATE [*total] SET name=?, [note]=? WHERE tel=?";

// The kinds to which EditSpeedDial may raise a plain BLF_LAMP_LINE entry.
bool IsExchangeSpeedDial(BYTE kind) {
  return kind == BLF_LAMP_SPEED || kind == BLF_LAMP_SYSTEM_SPEED;
}

// Case does not count: changing "Ann" to "ANN" with the same note is no change, and the callers
// then write no new text.
bool SameNameAndNote(const std::string& name, const std::string& note, const std::string& oldName,
                     const std::string& oldNote) {
  return EqualNoCase(name, oldName) && EqualNoCase(note, oldNote);
}

// The line takes the name and note the operator gave it.
void ApplyName(LINERECORD& line, const std::string& name, const std::string& note) {
  line.strLineName = name;
  // An empty name clears the mark, which lets the exchange's name fill the line again.
  line.bNamedFromTable = name.empty() ? 0 : 1;
  line.strNote = note;
}

}  // namespace

// The result can be null for an index without a line, so callers test it before use.
LINERECORD* CBLFDevices::Line(int lineIndex) const {
  return blf_support::LineAt(m_context.pTapi, lineIndex);
}

void CBLFDevices::PostToBLFView(UINT message) {
  if (m_context.pViews) m_context.pViews->PostToBLFView(message, 0, 0);
}

int CBLFDevices::SyncTotalTable() {
  CDBSession* blf = m_context.pBLFSession;
  if (!blf_support::IsOpen(blf)) return E_FAIL;
  // Mark, take and sweep together: a failed read must not sweep rows it did not get to.
  db::Transaction transaction(blf->Connection());
  if (FAILED(transaction.Status())) return transaction.Status();
  // Every row starts as not valid; the loop marks those that still have a line, and the delete at
  // the end takes the rest.
  if (const HRESULT hr =
          blf->Execute("UPDATE [*total] SET valid=?", db::Params{db::Value{std::int64_t{0}}});
      FAILED(hr))
    return hr;
  // The table read once, and the rows written by two prepared statements: one statement a row
  // is what made thousands of devices slow.
  struct Stored {
    std::string name, note;
  };
  // Filled completely before the loop, so matching a line needs no further query.
  std::unordered_map<std::string, Stored> stored;
  static constexpr const char* kSelect = "SELECT tel, name, [note] FROM [*total]";
  TraceLog("%s", kSelect);
  const int read = blf->Select(kSelect, kBatch, [&](const CDBRow& row) {
    // The first row of a number counts, as a look-up by number would find it.
    stored.try_emplace(row.Text(0, kTextWidth),
                       Stored{row.Text(1, kTextWidth), row.Text(2, kNoteWidth)});
  });
  // Leaves before any row is written for a line and before the sweep.
  if (read != 0) return read;
  static constexpr const char* kInsert =
      "INSERT INTO [*total] (tel, devtype, valid) VALUES (?, ?, ?)";
  static constexpr const char* kUpdate = "UPDATE [*total] SET valid=?, devtype=? WHERE tel=?";
  // Prepared once, outside the loop, and then executed with new parameters for each line.
  db::PreparedStatement insert, update;
  if (FAILED(blf->Connection().Prepare(kInsert, &insert)) ||
      FAILED(blf->Connection().Prepare(kUpdate, &update)))
    return BLF_READ_EXECUTE_FAILED;
  const auto [first, end] = blf_support::LineRange(m_context.pTapi);
  for (int i = first; i < end; ++i) {
    LINERECORD& line = m_context.pTapi->m_pLines[i];
    // A line without a number has no key in the table, so it neither gets a row nor keeps one.
    if (line.strAddress.empty()) continue;
    const std::int64_t devType = line.devType;
    const auto found = stored.find(line.strAddress);
    if (found == stored.end()) {
      const db::Params params{line.strAddress, devType, std::int64_t{1}};
      TraceLog("%s", blf_support::LogText(kInsert, params).c_str());
      if (FAILED(insert.Execute(params))) return BLF_READ_EXECUTE_FAILED;
      // A number two lines share is inserted once; the second line updates that row.
      stored.emplace(line.strAddress, Stored{});
      continue;
    }
    // An empty stored name leaves the line's own name and its mark alone, so the exchange may
    // still name it. The note is taken over in either case.
    if (!found->second.name.empty()) {
      line.strLineName = found->second.name;
      line.bNamedFromTable = 1;
    }
    line.strNote = found->second.note;
    const db::Params params{std::int64_t{1}, devType, line.strAddress};
    TraceLog("%s", blf_support::LogText(kUpdate, params).c_str());
    if (FAILED(update.Execute(params))) return BLF_READ_EXECUTE_FAILED;
  }
  // What is still 0 here matched no line in the loop.
  if (const HRESULT hr = blf->Execute("DELETE FROM [*total] WHERE valid=?",
                                      db::Params{db::Value{std::int64_t{0}}});
      FAILED(hr))
    return hr;
  return transaction.Commit();
}

// The row is looked up by the line's present number, so after a change of number StoreTotalTel has
// to move the row first.
void CBLFDevices::StoreTotalName(const CBLFContext* context, const LINERECORD& line) {
  blf_support::Execute(context ? context->pBLFSession : nullptr,
                       "UPDATE [*Total] SET name=? WHERE tel=?",
                       {line.strLineName, line.strAddress}, "[UpdateTotalName Failed]");
}

// The old number finds the row and the line supplies the new values. When 200 becomes 210, the row
// with tel 200 is rewritten to 210 and keeps its name and note.
void CBLFDevices::StoreTotalTel(const CBLFContext* context, const LINERECORD& line,
                                const std::string& oldTel) {
  blf_support::Execute(
      context ? context->pBLFSession : nullptr, "UPDATE [*Total] SET tel=?, devtype=? WHERE tel=?",
      {line.strAddress, std::to_string(line.devType), oldTel}, "[UpdateTotalTel Failed]");
}

// Adds to the list and removes nothing from it. A kind of BLF_LAMP_OUTGOING reads the outgoing
// table, any other kind reads the speed table.
int CBLFDevices::LoadSpeedDials(BYTE kind) {
  const bool outgoing = kind == BLF_LAMP_OUTGOING;
  // A column name cannot be bound as a parameter, so it is chosen from two fixed words.
  const std::string column = m_groups.GetSortingCriterion() == 1 ? "name" : "tel";
  const std::string sql =
      outgoing
          ? "SELECT tel, name, [note], spdtype, tblname FROM [*Outgoing] ORDER BY [" + column + "]"
          : "SELECT tel, name, [note], spdtype FROM [*speed] ORDER BY [" + column + "]";
  TraceLog("%s", sql.c_str());
  int read = BLF_READ_EXECUTE_FAILED;
  if (blf_support::IsOpen(m_context.pBLFSession)) {
    // The first row of a number wins; a later one only fills an empty name.
    std::unordered_map<std::string, CSpeedDialRecord*> known;
    // Records already in the list count as known, so loading twice does not double them. The keys
    // are in lower case, which makes the match ignore case.
    for (const auto& record : m_speedDials)
      known.emplace(blf_support::Lower(record->strTel), record.get());
    read = m_context.pBLFSession->Select(sql, kBatch, [&](const CDBRow& row) {
      auto record = std::make_unique<CSpeedDialRecord>();
      record->strTel = row.Text(0, kTextWidth);
      record->strName = row.Text(1, kTextWidth);
      record->strNote = row.Text(2, kNoteWidth);
      // The kind comes from the row, not from the argument of the method.
      record->kind = row.Byte(3);
      if (outgoing) record->strTableName = row.Text(4, kTextWidth);
      // The null pointer is just a placeholder. For a new number it is replaced by the added
      // record before the next row is read, so a later duplicate always finds a real record to
      // fill.
      const auto [it, added] = known.emplace(blf_support::Lower(record->strTel), nullptr);
      if (!added) {
        if (it->second->strName.empty()) it->second->strName = record->strName;
        return;
      }
      it->second = m_speedDials.AddTail(std::move(record));
    });
  }
  // The exchange is asked even if the table could not be read, and the result returned is still
  // that of the read.
  if (kind == BLF_LAMP_LINE && ReadOptionDword(OPT_SPEED_DIAL) != 0 && m_context.pExchange) {
    m_context.pExchange->RequestSystemSpeedDials();
    m_context.pExchange->RequestStationSpeedDials();
  }
  return read;
}

// The keys come from the table or, freshly, from the exchange, and in the second case they are
// then saved to the table.
HRESULT CBLFDevices::LoadDTDSKeys(BOOL fromDatabase) {
  const auto [first, end] = blf_support::LineRange(m_context.pTapi);
  // Cleared first because the table load sets just the lines it finds; a key that has since gone
  // would otherwise remain.
  for (int i = first; i < end; ++i) m_context.pTapi->m_pLines[i].dtdsKey = 0;
  if (fromDatabase) return LoadDTDSTable();
  // A failed request returns before SaveDTDSTable can replace the stored keys.
  if (!m_context.pExchange || m_context.pExchange->RequestKeyProgram() != 0) return E_FAIL;
  return SaveDTDSTable();
}

int CBLFDevices::LoadDTDSTable() {
  if (!blf_support::IsOpen(m_context.pBLFSession)) return BLF_READ_EXECUTE_FAILED;
  static constexpr const char* kSelect = "SELECT tel, [name], prg FROM [*DTDS] ORDER BY tel";
  TraceLog("%s", kSelect);
  return m_context.pBLFSession->Select(kSelect, kBatch, [&](const CDBRow& row) {
    const std::string tel = row.Text(0, kTextWidth);
    const std::string name = row.Text(1, kTextWidth);
    // A number in the table that no line has is passed over.
    LINERECORD* line = Line(blf_support::FindLineByAddress(m_context.pTapi, tel));
    if (!line) return;
    line->dtdsKey = row.Byte(2);
    // The stored name fills an empty one and does not replace a name the line already has.
    if (!name.empty() && line->strLineName.empty()) line->strLineName = name;
  });
}

// Replaces the whole table with the keys the lines hold now.
HRESULT CBLFDevices::SaveDTDSTable() {
  CDBSession* blf = m_context.pBLFSession;
  if (!blf_support::IsOpen(blf)) return E_FAIL;
  // The old keys stay unless every new one is written.
  db::Transaction transaction(blf->Connection());
  HRESULT hr = transaction.Status();
  // Each step runs only while hr is good, so the first failure skips the remaining steps and the
  // commit.
  if (SUCCEEDED(hr))
    hr = blf_support::Execute(blf, "DELETE FROM [*DTDS]", {}, "[dtds deletion failed]");
  const auto [first, end] = blf_support::LineRange(m_context.pTapi);
  for (int i = first; i < end && SUCCEEDED(hr); ++i) {
    const LINERECORD& line = m_context.pTapi->m_pLines[i];
    // Only these two keys are stored. A line with any other key gets no row, and LoadDTDSKeys
    // leaves it at 0 on the next load from the table.
    if (line.dtdsKey != 200 && line.dtdsKey != 201) continue;
    static constexpr const char* kInsert = "INSERT INTO [*DTDS] (tel, name, prg) VALUES (?, ?, ?)";
    const db::Params params{line.strAddress, line.strLineName, std::int64_t{line.dtdsKey}};
    hr = blf_support::Execute(blf, kInsert, params, "[dtds insertion failed]");
    if (SUCCEEDED(hr))
      TraceLog("[dtds insertion succeeded] %s", blf_support::LogText(kInsert, params).c_str());
  }
  return SUCCEEDED(hr) ? transaction.Commit() : hr;
}

// Writes the name and note if they differ, adds the line to the group last selected and marks it
// as a member.
HRESULT CBLFDevices::AddNewDevice(int lineIndex, const std::string& name, const std::string& note) {
  LINERECORD* line = Line(lineIndex);
  if (!line) return E_INVALIDARG;
  HRESULT hr = S_OK;
  if (!SameNameAndNote(name, note, line->strLineName, line->strNote)) {
    hr = blf_support::Execute(m_context.pBLFSession, kUpdateTotalName,
                              {name, note, line->strAddress}, "[AddNewDevice Failed]");
    if (FAILED(hr)) return hr;
    // The record changes only after the database has taken the new values, so the two do not drift
    // apart on a failure.
    ApplyName(*line, name, note);
  }
  const std::string& group = m_groups.LastSelectedGroup();
  // These three groups get no membership row; for them the mark and the reload below are enough.
  if (!EqualNoCase(group, BLF_TOTAL_STATION) && !EqualNoCase(group, BLF_TOTAL_TRUNK) &&
      !EqualNoCase(group, BLF_DTDS)) {
    // A table name cannot be a parameter, so WithTable builds the statement. Without a result
    // nothing is inserted and the call fails.
    const std::optional<std::string> insert =
        blf_support::WithTable("INSERT INTO ", group, " (tel, [type]) VALUES(?, ?)");
    if (!insert) return E_INVALIDARG;
    hr = blf_support::Execute(m_context.pBLFSession, *insert,
                              {line->strAddress, std::int64_t{BLF_LAMP_LINE}},
                              "[AddNewDevice Failed]");
    if (FAILED(hr)) return hr;
  }
  line->bGroupMember = 1;
  PostToBLFView(WMUSER_BLF_RELOAD);
  return hr;
}

// Renames a line without touching its groups. If nothing differs it returns S_OK without writing
// or posting.
HRESULT CBLFDevices::EditDevice(int lineIndex, const std::string& name, const std::string& note) {
  LINERECORD* line = Line(lineIndex);
  if (!line) return E_INVALIDARG;
  if (SameNameAndNote(name, note, line->strLineName, line->strNote)) return S_OK;
  const HRESULT hr = blf_support::Execute(m_context.pBLFSession, kUpdateTotalName,
                                          {name, note, line->strAddress}, "[EditDevice Failed]");
  if (FAILED(hr)) return hr;
  ApplyName(*line, name, note);
  PostToBLFView(WMUSER_DEVICE_NAME);
  return hr;
}

// Writes the database alone: the line record stays as it is, and the caller sets the new name
// there afterwards. Only the name is compared, so a changed note by itself is not written.
HRESULT CBLFDevices::EditDeviceName(int lineIndex, const std::string& name,
                                    const std::string& note) {
  const LINERECORD* line = Line(lineIndex);
  if (!line) return E_INVALIDARG;
  if (EqualNoCase(name, line->strLineName)) return S_OK;
  const db::Params params{name, note, line->strAddress};
  const std::string text = blf_support::LogText(kUpdateTotalName, params);
  TraceLog("CCastrelDoc::EditDeviceName() - SQL = %s", text.c_str());
  // No failure text is passed because the outcome is traced just below, for success and failure
  // alike.
  const HRESULT hr = blf_support::Execute(m_context.pBLFSession, kUpdateTotalName, params, nullptr);
  TraceLog(SUCCEEDED(hr) ? "[EditDeviceName Succeeded] %s" : "[EditDeviceName Failed] %s",
           text.c_str());
  return hr;
}

// Without a position the number is searched for. With one, the list must still contain it and its
// number must match; the list is asked first, so a pointer to a removed record is not followed.
CSpeedDialRecord* CBLFDevices::FindRecord(CSpeedDialRecord* position,
                                          const std::string& tel) const {
  if (!position) return m_speedDials.FindByTel(tel);
  return m_speedDials.Contains(position) && EqualNoCase(position->strTel, tel) ? position : nullptr;
}

// Adds an unknown number or renames a known one, and on request puts it into the group last
// selected. A record that is already a member is refused before anything is written.
HRESULT CBLFDevices::AddNewSpeedDial(CSpeedDialRecord* position, const std::string& tel,
                                     const std::string& name, const std::string& note, BYTE kind,
                                     BOOL addToGroup) {
  CSpeedDialRecord* record = FindRecord(position, tel);
  if (record && record->bGroupMember) return BLF_ALREADY_IN_GROUP;
  CDBSession* blf = m_context.pBLFSession;
  if (!blf_support::IsOpen(blf)) return E_FAIL;
  // The lamp and its group row go in together.
  db::Transaction transaction(blf->Connection());
  HRESULT hr = transaction.Status();
  // Short-circuits for a new number, so a rename always has a record behind it.
  const bool rename = record && !SameNameAndNote(name, note, record->strName, record->strNote);
  if (SUCCEEDED(hr) && rename)
    hr = blf_support::Execute(blf, "UPDATE [*speed] SET name=?, [note]=? WHERE tel=?",
                              {name, note, tel}, "[AddNewSpeedDial Failed]");
  if (SUCCEEDED(hr) && !record)
    hr = blf_support::Execute(
        blf, "INSERT INTO [*speed] (tel, name, [note], spdtype) VALUES(?, ?, ?, ?)",
        {tel, name, note, std::int64_t{kind}}, "[AddNewSpeedDial Failed]");
  const std::string& group = m_groups.LastSelectedGroup();
  // BLF_SPEED needs no extra row, since the row in the speed table is already enough for it.
  if (SUCCEEDED(hr) && addToGroup && !EqualNoCase(group, BLF_SPEED)) {
    const std::optional<std::string> insert =
        blf_support::WithTable("INSERT INTO ", group, " (tel, [type]) VALUES(?, ?)");
    hr = insert ? blf_support::Execute(blf, *insert, {tel, std::int64_t{BLF_LAMP_SPEED}},
                                       "[AddNewDevice Failed]")
                : E_INVALIDARG;
  }
  // Memory is touched after the commit alone, so a failed statement leaves the list as it was.
  if (SUCCEEDED(hr)) hr = transaction.Commit();
  if (FAILED(hr)) return hr;
  if (rename) {
    record->strName = name;
    record->strNote = note;
  }
  if (!record) {
    auto added = std::make_unique<CSpeedDialRecord>();
    added->strTel = tel;
    added->strName = name;
    added->strNote = note;
    added->kind = kind;
    // The list takes ownership, and the pointer it returns is used for the mark below.
    record = m_speedDials.AddTail(std::move(added));
  }
  // Set either way, so a call without addToGroup leaves the record marked as no member.
  record->bGroupMember = addToGroup ? 1 : 0;
  if (addToGroup) PostToBLFView(WMUSER_BLF_RELOAD);
  return hr;
}

HRESULT CBLFDevices::EditSpeedDial(CSpeedDialRecord* position, const std::string& tel,
                                   const std::string& name, const std::string& note, BYTE kind,
                                   BOOL notify) {
  CSpeedDialRecord* record = FindRecord(position, tel);
  // Nothing to edit counts as success, so the caller cannot tell it from a change that was made.
  if (!record) return S_OK;
  CDBSession* blf = m_context.pBLFSession;
  // The kind only rises, from a plain entry to one of the exchange's kinds. Other combinations
  // keep the record's kind whatever the caller passes.
  const bool upgrade = record->kind == BLF_LAMP_LINE && IsExchangeSpeedDial(kind);
  if (SameNameAndNote(name, note, record->strName, record->strNote)) {
    if (!upgrade) return S_OK;
    // With the texts unchanged only the type is written, and only to a row whose stored type is
    // still 0. This path posts nothing to the view.
    const HRESULT hr = blf_support::Execute(
        blf, "UPDATE [*speed] SET spdtype=? WHERE spdtype=? AND tel=?",
        {std::int64_t{kind}, std::int64_t{0}, record->strTel}, "[EditSpeedDial Failed]");
    if (SUCCEEDED(hr)) record->kind = kind;
    return hr;
  }
  static constexpr const char* kOutgoing = "UPDATE [*Outgoing] SET name=?, [note]=? WHERE tel=?";
  const db::Params params{name, note, record->strTel};
  HRESULT hr;
  // A record goes to the table it was loaded from: an outgoing one does not touch the speed table.
  if (record->kind == BLF_LAMP_OUTGOING) {
    hr = blf_support::Execute(blf, kOutgoing, params, "[EditSpeedDial Failed]");
  } else {
    // An outgoing entry of the same number takes the same name and note.
    blf_support::Execute(blf, kOutgoing, params, nullptr);
    // Its result alone decides the outcome; the outgoing update above may fail or match no row
    // without stopping the edit.
    hr = upgrade ? blf_support::Execute(
                       blf, "UPDATE [*speed] SET name=?, [note]=?, spdtype=? WHERE tel=?",
                       {name, note, std::int64_t{kind}, record->strTel}, "[EditSpeedDial Failed]")
                 : blf_support::Execute(blf, "UPDATE [*speed] SET name=?, [note]=? WHERE tel=?",
                                        params, "[EditSpeedDial Failed]");
  }
  if (FAILED(hr)) return hr;
  record->strName = name;
  record->strNote = note;
  if (upgrade) record->kind = kind;
  if (notify) PostToBLFView(WMUSER_DEVICE_NAME);
  return hr;
}

// Changes all entries of one kind, in the table and in the list. The list is changed whether or
// not the statement succeeded.
void CBLFDevices::UpdateSpeedDialKind(BYTE fromKind, BYTE toKind) {
  blf_support::Execute(m_context.pBLFSession, "UPDATE [*speed] SET [spdtype]=? WHERE [spdtype]=?",
                       {std::int64_t{toKind}, std::int64_t{fromKind}},
                       "[UpdateSpeedDialKind Failed]");
  for (const auto& record : m_speedDials)
    if (record->kind == fromKind) record->kind = toKind;
}

// What goes depends on the group shown: in an ordinary group just the membership, in BLF_SPEED the
// speed dial itself with all its group rows.
HRESULT CBLFDevices::DeleteLamp(CSpeedDialRecord* position, const std::string& tel) {
  CSpeedDialRecord* record = FindRecord(position, tel);
  if (!record) return S_OK;
  CDBSession* blf = m_context.pBLFSession;
  const std::string& shown = m_groups.LastSelectedGroup();
  LONG deleted = 0;
  if (!EqualNoCase(shown, BLF_SPEED)) {
    // Only the shown group's row goes.
    const std::optional<std::string> sql = blf_support::WithTable(
        "DELETE FROM ", shown,
        shown.starts_with('^') ? " WHERE tel = ?" : " WHERE tel = ? AND [type] = ?");
    if (!sql) return E_INVALIDARG;
    const HRESULT hr = blf_support::Execute(blf, *sql, {tel, std::int64_t{BLF_LAMP_SPEED}},
                                            "[DeleteLamp Failed]", &deleted);
    // The record stays in the list and loses its mark only if a row was really deleted.
    if (SUCCEEDED(hr) && deleted > 0) record->bGroupMember = 0;
    return hr;
  }
  if (!blf_support::IsOpen(blf)) return E_FAIL;
  db::Transaction transaction(blf->Connection());
  HRESULT hr = transaction.Status();
  if (SUCCEEDED(hr))
    hr = blf_support::Execute(blf, "DELETE FROM [*speed] WHERE tel = ?", {tel},
                              "[DeleteLamp Failed]", &deleted);
  // If the speed table had no such row, the groups and the list stay untouched.
  if (FAILED(hr) || deleted == 0) return hr;
  // The lamp leaves every group that lists it; a group table that cannot be cleaned is passed.
  for (const std::string& group : m_groups.GetGroupNames()) {
    // The groups starting with '*' have no rows to clean here.
    if (group.starts_with('*')) continue;
    const bool outgoing = group.starts_with('^');
    const std::optional<std::string> sql = blf_support::WithTable(
        "DELETE FROM ", group, outgoing ? " WHERE tel = ?" : " WHERE tel = ? AND [type] = ?");
    if (sql) blf_support::Execute(blf, *sql, {tel, std::int64_t{BLF_LAMP_SPEED}}, nullptr);
  }
  blf_support::Execute(blf, "DELETE FROM [*Outgoing] WHERE tel = ?", {tel}, nullptr);
  hr = transaction.Commit();
  // Removed only once the commit has succeeded; the record must not be used after this.
  if (SUCCEEDED(hr)) m_speedDials.RemoveAt(record);
  return hr;
}

void CBLFDevices::ReloadOutgoingList() {
  std::vector<CSpeedDialRecord*> outgoing;
  // Collected first and removed afterwards, because removing records while walking the list would
  // upset the loop.
  for (const auto& record : m_speedDials)
    if (record->kind == BLF_LAMP_OUTGOING) outgoing.push_back(record.get());
  for (CSpeedDialRecord* record : outgoing) m_speedDials.RemoveAt(record);
  // The old entries must be gone by now: LoadSpeedDials skips numbers it already finds in the
  // list, so the fresh rows would be dropped.
  if (LoadSpeedDials(BLF_LAMP_OUTGOING) == 0) {
    m_groups.LoadBLFGroupList();
    if (m_context.pViews) m_context.pViews->LoadGroupList();
  } else {
    // If the table could not be read, the outgoing group is taken away, as its entries have just
    // been removed.
    m_groups.RemoveOutgoingGroup();
  }
  PostToBLFView(WMUSER_BLF_GROUP_CHANGED);
}
