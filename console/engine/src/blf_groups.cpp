/*
 * Keeps the sorted list of BLF groups in step with their database tables, and marks the lines and
 * speed dials that belong to a group. Default names stand first in m_names in a fixed order; the
 * others follow alphabetically, ignoring case, so inserts search only behind the defaults. Loading
 * rebuilds the list from the session's tables, while create, rename and delete change the table
 * before the list and then tell the views. Membership is the bGroupMember mark on line and
 * speed-dial records, which LoadBLFGroup() sets from line properties or from table rows of tel and
 * type.
 */
#include "console/blf_groups.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "blf_support.h"
#include "console/db_session.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "db/jet_sql.h"
#include "registry_key.h"

namespace {

constexpr std::size_t kBatch = 1000;
// The width asked for when tel is read back. It equals the tel TEXT (50) column that OnNewGroup()
// creates, so change the two together.
constexpr std::size_t kTelWidth = 50;

// AddBLFGroupName() and FindGroupInsertPosition() refuse these names, so neither sorts a default
// in among the other groups. BLF_TOTAL is not one of them: it is the table whose presence brings
// in the three totals.
bool IsDefaultGroupName(const std::string& name) {
  return EqualNoCase(name, BLF_TOTAL_STATION) || EqualNoCase(name, BLF_TOTAL_TRUNK) ||
         EqualNoCase(name, BLF_DTDS) || EqualNoCase(name, BLF_SPEED);
}

// Negative, 0 or positive as a sorts before, with or after b, ignoring case.
int CompareNoCase(const std::string& a, const std::string& b) {
  return blf_support::Lower(a).compare(blf_support::Lower(b));
}

// Shares no value with IsTrunkLine(), so a line counts in at most one of the two totals; a type in
// neither set, such as 3, counts in none.
bool IsStationLine(BYTE devType) {
  return devType == 1 || devType == 2 || devType == 12 || devType == 13;
}
bool IsTrunkLine(BYTE devType) { return devType == 4 || devType == 5; }

void LogAdded(const std::string& name, int defaults, int groups) {
  TraceLog(
      "LoadBLFGroupList() - Table Name : %s added into BLF Group List[DefGRPCnt : %d, GrpCnt : %d]",
      name.c_str(), defaults, groups);
}

}  // namespace

// Both leading characters are reserved. Rename and delete refuse '*', and RemoveOutgoingGroup()
// sweeps out '^', so a user group with either could not be managed or would drop out of the list.
bool IsUserGroupName(const std::string& name) {
  return db::IsValidTableName(name) && name[0] != '*' && name[0] != '^';
}

// Keeps a start index inside a list that is shorter than the defaults to skip: 3 with two names
// gives 2, and a search from there has nothing to visit.
int CBLFGroups::SkipDefaults(int count) const {
  return std::min(count, static_cast<int>(m_names.size()));
}

// Takes the pair FindGroupInsertPosition() produces. Position 4 with before set inserts at 4;
// without it, at 5, which appends when 4 is the last index.
int CBLFGroups::InsertAt(int position, int before, const std::string& name) {
  const int at = before ? position : position + 1;
  m_names.insert(m_names.begin() + at, name);
  return at;
}

// Makes one pass over the tables. Defaults go in by position and the rest by sorted insert, so the
// order in which tables are listed does not matter. On success the ListTables() result is
// returned.
HRESULT CBLFGroups::LoadBLFGroupList() {
  // Emptied before the session is checked, so a load that cannot read the tables leaves no old
  // groups behind.
  m_nGroups = m_nDefaultGroups = 0;
  m_names.clear();
  if (!blf_support::IsOpen(m_context.pBLFSession)) return E_FAIL;
  std::list<std::string> tables;
  const int listed = m_context.pBLFSession->ListTables(tables);
  if (listed < 0) return listed;
  bool totalsAdded = false, speedAdded = false;
  const auto addDefault = [&](int at, const char* name) {
    m_names.insert(m_names.begin() + at, name);
    ++m_nDefaultGroups;
    ++m_nGroups;
    LogAdded(name, m_nDefaultGroups, m_nGroups);
  };
  const auto addTotals = [&] {
    // Each name goes in at index 0, so this reversed order ends as station, trunk, DTDS at 0, 1
    // and 2. Entries already present, BLF_SPEED included, move back by three.
    for (const char* name : {BLF_DTDS, BLF_TOTAL_TRUNK, BLF_TOTAL_STATION}) addDefault(0, name);
    totalsAdded = true;
  };
  for (const std::string& table : tables) {
    if (EqualNoCase(table, BLF_OUTGOING)) continue;
    if (!totalsAdded && EqualNoCase(table, BLF_TOTAL)) {
      addTotals();
    } else if (!speedAdded && EqualNoCase(table, BLF_SPEED)) {
      // After the three totals when they are there, so the defaults keep their order.
      addDefault(totalsAdded ? SkipDefaults(3) : 0, BLF_SPEED);
      speedAdded = true;
    } else if (m_names.empty()) {
      // An empty list bypasses FindGroupInsertPosition() and its test for default names, so the
      // BLF_DTDS table is stopped here; that name comes in with the totals.
      if (EqualNoCase(table, BLF_DTDS)) continue;
      m_names.push_back(table);
      ++m_nGroups;
      LogAdded(table, m_nDefaultGroups, m_nGroups);
    } else {
      int position = -1;
      const int before = FindGroupInsertPosition(table, &position, totalsAdded, speedAdded);
      if (position < 0) continue;
      InsertAt(position, before, table);
      ++m_nGroups;
      TraceLog(
          "LoadBLFGroupList() - Table Name : %s added into BLF Group List[DefGRPCnt : %d, GrpCnt : "
          "%d, Before : %d]",
          table.c_str(), m_nDefaultGroups, m_nGroups, before);
    }
  }
  TraceLog("LoadBLFGroupList() - BLF Group List Total Count : %d",
           static_cast<int>(m_names.size()));
  LoadCheckedStationGroupList();
  // The totals count 3 and speed counts 1, so the sum is 3 or 4 with a BLF_TOTAL table and at most
  // 1 without it. The load therefore fails when that table is absent, though the list stays
  // filled.
  if (m_nDefaultGroups < 2) return E_FAIL;
  if (!m_names.empty() && !IsBLFGroup(m_strLastSelGroup)) m_strLastSelGroup = m_names.front();
  return listed;
}

// Gives an index in position and returns 1 to insert before it or 0 to insert after it. With three
// totals, Alpha and Gamma, Beta gives position 4 and 1, while Zulu gives position 4 and 0. A
// position left at -1 means no insert: the name is a default or a duplicate, or the list is empty.
int CBLFGroups::FindGroupInsertPosition(const std::string& name, int* position, BOOL skipTotals,
                                        BOOL skipSpeed) const {
  *position = -1;
  if (IsDefaultGroupName(name) || m_names.empty()) return 0;
  for (int i = SkipDefaults((skipTotals ? 3 : 0) + (skipSpeed ? 1 : 0));
       i < static_cast<int>(m_names.size()); ++i) {
    const int order = CompareNoCase(m_names[i], name);
    if (order == 0) return 0;
    if (order > 0) {
      *position = i;
      return 1;
    }
  }
  *position = static_cast<int>(m_names.size()) - 1;
  return 0;
}

// Sorted insert into a loaded list; returns the new index, or -1 for a default or duplicate name.
// It leaves m_nGroups alone: OnNewGroup() counts the entry itself, and a rename does not change
// the number.
int CBLFGroups::AddBLFGroupName(const std::string& name) {
  if (IsDefaultGroupName(name)) return -1;
  if (m_names.empty()) {
    m_names.push_back(name);
    return 0;
  }
  for (int i = SkipDefaults(m_nDefaultGroups); i < static_cast<int>(m_names.size()); ++i) {
    const int order = CompareNoCase(m_names[i], name);
    if (order == 0) return -1;
    if (order > 0) return InsertAt(i, 1, name);
  }
  return InsertAt(static_cast<int>(m_names.size()) - 1, 0, name);
}

int CBLFGroups::RemoveBLFGroupName(const std::string& name) {
  const int position = GetBLFGroupIndex(name);
  if (position >= 0) m_names.erase(m_names.begin() + position);
  return position;
}

int CBLFGroups::GetBLFGroupIndex(const std::string& name) const {
  for (std::size_t i = 0; i < m_names.size(); ++i)
    if (EqualNoCase(m_names[i], name)) return static_cast<int>(i);
  return -1;
}

BOOL CBLFGroups::IsLastSelectedGroup(const std::string& name) const {
  return !name.empty() && EqualNoCase(name, m_strLastSelGroup);
}

// The registry is written first and m_nSortOn follows only on success, so a failed write leaves
// the current order. The result is a Win32 error code, whose failures are positive, so test it
// against ERROR_SUCCESS and not with FAILED().
LONG CBLFGroups::SetSortingCriterion(DWORD value) {
  CRegistryKey key(ORLEN_BLF_KEY, KEY_ALL_ACCESS);
  if (key.Result() != ERROR_SUCCESS) return key.Result();
  const LONG result = RegSetValueEx(key.Get(), BLF_SORT_ON, 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (result != ERROR_SUCCESS) {
    TraceLog("[CBrenvikDoc::SetSortingCriterion] failed to update \"Sort On\" key");
    return result;
  }
  m_nSortOn = value;
  return result;
}

void CBLFGroups::RestoreSettings(const std::string& lastSelected, DWORD sortOn) {
  m_strLastSelGroup = lastSelected;
  m_nSortOn = sortOn;
}

// m_strNewGroupName carries the name from the dialog to this method. Once there is a UI it is
// cleared on every way out, so no old name is left for the next run.
void CBLFGroups::OnNewGroup() {
  if (!m_context.pUi) return;
  IConsoleUi& ui = *m_context.pUi;
  if (m_nGroups >= BLF_MAX_GROUPS) {
    MessageBoxFromIds(ui, GetMainFrame(), IDS_GROUP_LIMIT, MB_ICONEXCLAMATION);
    m_strNewGroupName.clear();
    return;
  }
  if (ui.NewGroup(*this) == IDOK) {
    const std::string name = m_strNewGroupName;
    // Operator's text: only a user group's name becomes a table.
    const std::optional<std::string> create =
        IsUserGroupName(name)
            ? blf_support::WithTable("CREATE TABLE ", name, " (tel TEXT (50), [type] BYTE)")
            : std::nullopt;
    if (!create ||
        FAILED(blf_support::Execute(m_context.pBLFSession, *create, {}, "[OnNewGroup Failed]"))) {
      MessageBoxFromIds(ui, GetMainFrame(), IDS_GROUP_CREATE_FAILED, MB_ICONHAND);
    } else if (const int position = AddBLFGroupName(name); position >= 0) {
      ++m_nGroups;
      m_strLastSelGroup = name;
      if (m_context.pViews) m_context.pViews->PostToGroupsView(WMUSER_GROUP_NEW, 0, position);
    } else {
      // The list refused the name, so the table just created goes again; otherwise it would stay
      // behind without an entry of its own.
      m_context.pBLFSession->DropTable(name);
    }
  }
  m_strNewGroupName.clear();
}

HRESULT CBLFGroups::DeleteBLFGroup(const std::string& name) {
  // Default and station groups are not the operator's to drop.
  if (name.empty() || name[0] == '*') return E_FAIL;
  const int position = GetBLFGroupIndex(name);
  const std::optional<std::string> drop = blf_support::WithTable("DROP TABLE ", name, "");
  if (position < 0 || !drop) return E_FAIL;
  const HRESULT hr =
      blf_support::Execute(m_context.pBLFSession, *drop, {}, "[DeleteBLFGroup Failed]");
  // A table already gone leaves only its entry to remove.
  if (FAILED(hr) && hr != db::DB_E_NOTABLE) return hr;
  m_names.erase(m_names.begin() + position);
  --m_nGroups;
  if (m_context.pViews) m_context.pViews->UpdateBlfGroupName(TRUE, name, "");
  return S_OK;
}

// Renames the table, then removes the old entry and inserts the new name at its sorted place, so
// the group can move: Alpha renamed to Zulu goes to the end. The renamed group also becomes the
// last selected one, whichever was selected before.
HRESULT CBLFGroups::RenameBLFGroup(const std::string& oldName, const std::string& newName) {
  if (oldName.empty() || oldName[0] == '*') return E_FAIL;
  const int position = GetBLFGroupIndex(oldName);
  if (position < 0) return BLF_OLD_NAME_MISSING;
  // Checked first, so that the table is renamed only when the list can follow.
  if (!IsUserGroupName(newName) || IsBLFGroup(newName)) return BLF_NEW_NAME_REFUSED;
  if (!m_context.pBLFSession) return E_FAIL;
  const HRESULT hr = m_context.pBLFSession->RenameTable(oldName, newName);
  if (FAILED(hr)) return hr;
  m_names.erase(m_names.begin() + position);
  AddBLFGroupName(newName);
  m_strLastSelGroup = newName;
  if (m_context.pViews) m_context.pViews->UpdateBlfGroupName(FALSE, oldName, newName);
  return S_OK;
}

// An empty name means the last selected group. Speed mode marks every speed dial and no line. The
// total groups are decided from the line records alone, without the database; a group that no such
// rule covers is read from its table.
int CBLFGroups::LoadBLFGroup(int mode, const std::string& name) {
  const std::string group = name.empty() ? m_strLastSelGroup : name;
  // Plain names, not a structured binding: clang 14 cannot capture one in a lambda.
  const std::pair<int, int> range = blf_support::LineRange(m_context.pTapi);
  const int first = range.first, end = range.second;
  std::vector<LINERECORD>* lines = m_context.pTapi ? &m_context.pTapi->m_pLines : nullptr;
  const auto markLines = [&](auto isMember) {
    int marked = 0;
    for (int i = first; i < end; ++i) {
      LINERECORD& line = (*lines)[i];
      // Writes 0 as well as 1, so each pass also clears what an earlier group left marked.
      line.bGroupMember = isMember(line) ? 1 : 0;
      marked += static_cast<int>(line.bGroupMember);
    }
    return marked;
  };
  const auto markRecords = [&](DWORD member) {
    for (const auto& record : m_speedDials) record->bGroupMember = member;
  };
  if (mode == BLF_LOAD_SPEED) {
    markLines([](const LINERECORD&) { return false; });
    markRecords(1);
    return m_speedDials.GetCount();
  }
  markRecords(0);
  if (mode == BLF_LOAD_GROUP) {
    if (EqualNoCase(group, BLF_TOTAL)) {
      markLines([](const LINERECORD& line) { return !line.strAddress.empty(); });
      return std::max(end - first, 0);
    }
    if (EqualNoCase(group, BLF_TOTAL_STATION))
      return markLines(
          [](const LINERECORD& l) { return IsStationLine(l.devType) && !l.strAddress.empty(); });
    if (EqualNoCase(group, BLF_TOTAL_TRUNK))
      return markLines(
          [](const LINERECORD& l) { return IsTrunkLine(l.devType) && !l.strAddress.empty(); });
  }
  // MarkFromTable() only sets marks, so the lines are cleared here first; the speed dials were
  // cleared above.
  markLines([](const LINERECORD&) { return false; });
  if (mode != BLF_LOAD_GROUP && EqualNoCase(group, BLF_DTDS))
    return markLines([](const LINERECORD& l) { return l.dtdsKey == 200 || l.dtdsKey == 201; });
  return MarkFromTable(group);
}

// Returns how many rows found a line or a speed dial, or BLF_NOT_A_GROUP. Rows whose number is on
// neither are passed over uncounted.
int CBLFGroups::MarkFromTable(const std::string& name) {
  if (!IsBLFGroup(name)) return BLF_NOT_A_GROUP;
  std::string table = name;
  if (IsGroupTableName(name)) {
    // Cuts at the first blank after the first character, so "*12 Sales" would be read from the
    // table "*12".
    const std::size_t blank = name.find(' ', 1);
    if (blank != std::string::npos) table.resize(blank);
  }
  const std::optional<std::string> select =
      blf_support::WithTable("SELECT tel, type FROM ", table, " ORDER BY tel");
  if (!select || !blf_support::IsOpen(m_context.pBLFSession)) return 0;
  TraceLog("%s", select->c_str());
  // Looked up by number once per load: the first line and the first record of each number.
  std::unordered_map<std::string, LINERECORD*> lines;
  const auto [first, end] = blf_support::LineRange(m_context.pTapi);
  for (int i = first; i < end; ++i) {
    LINERECORD& line = m_context.pTapi->m_pLines[i];
    // emplace() keeps an entry already there, which is why the first line of a number wins. The
    // pointers hold only while m_pLines is not resized.
    lines.emplace(blf_support::Lower(line.strAddress), &line);
  }
  std::unordered_map<std::string, CSpeedDialRecord*> records;
  for (const auto& record : m_speedDials)
    records.emplace(blf_support::Lower(record->strTel), record.get());
  int marked = 0;
  m_context.pBLFSession->Select(*select, kBatch, [&](const CDBRow& row) {
    const std::string tel = blf_support::Lower(row.Text(0, kTelWidth));
    const BYTE type = row.Byte(1);
    if (type == BLF_LAMP_LINE) {
      // Lines without an address share the empty key, so a row with an empty number must not match
      // one of them.
      if (auto it = lines.find(tel); it != lines.end() && !tel.empty()) {
        it->second->bGroupMember = 1;
        ++marked;
      }
    } else if (type == BLF_LAMP_SPEED || type == BLF_LAMP_OUTGOING) {
      if (auto it = records.find(tel); it != records.end()) {
        it->second->bGroupMember = 1;
        ++marked;
      }
    }
  });
  return marked;
}

int CBLFGroups::MarkLineInGroup(const std::string& tel) {
  const int line = blf_support::FindLineByAddress(m_context.pTapi, tel);
  if (line >= 0) m_context.pTapi->m_pLines[line].bGroupMember = 1;
  return line;
}

BOOL CBLFGroups::MarkSpeedDialInGroup(const std::string& tel) {
  CSpeedDialRecord* record = m_speedDials.FindByTel(tel);
  if (!record) return FALSE;
  record->bGroupMember = 1;
  return TRUE;
}

// Works on the last selected group. The type is part of the condition, so a speed dial with the
// same number keeps its row.
HRESULT CBLFGroups::RemoveDeviceFromGroup(int lineIndex) {
  LINERECORD* line = blf_support::LineAt(m_context.pTapi, lineIndex);
  const std::optional<std::string> sql =
      blf_support::WithTable("DELETE FROM ", m_strLastSelGroup, " WHERE tel = ? AND [type] = ?");
  if (!line || !sql) return E_INVALIDARG;
  LONG deleted = 0;
  const HRESULT hr =
      blf_support::Execute(m_context.pBLFSession, *sql,
                           {line->strAddress, std::int64_t{BLF_LAMP_LINE}}, nullptr, &deleted);
  // When no row was deleted the mark stays, even though the statement succeeded.
  if (SUCCEEDED(hr) && deleted > 0) line->bGroupMember = 0;
  return hr;
}

// Returns the number of rows added to the group's table. count limits the rows looked at, skipped
// ones included: with count 3 and one duplicate, at most 2 are added. A row that fails does not
// stop the rest.
int CBLFGroups::CopyDevices(const std::string& groupName, int firstSelectedRow, int count) {
  IBLFViews* views = m_context.pViews;
  if (groupName.empty() || firstSelectedRow < 0 || count == 0 || !views) return 0;
  const std::optional<std::string> exists =
      blf_support::WithTable("SELECT * FROM ", groupName, " WHERE tel=? AND type=?");
  const std::optional<std::string> insert =
      blf_support::WithTable("INSERT INTO ", groupName, " (tel, [type]) VALUES (?, ?)");
  if (!exists || !insert || !blf_support::IsOpen(m_context.pBLFSession)) return 0;
  int added = 0;
  int row = firstSelectedRow - 1;
  for (int i = 0; i < count; ++i) {
    row = views->GetNextSelectedItem(row);
    if (row < 0) break;
    int lineIndex = -1;
    CSpeedDialRecord* record = nullptr;
    const BYTE kind = views->GetLampAt(row, &lineIndex, &record);
    std::string tel;
    if (kind == BLF_LAMP_LINE) {
      if (const LINERECORD* line = blf_support::LineAt(m_context.pTapi, lineIndex))
        tel = line->strAddress;
    } else if (kind == BLF_LAMP_SPEED) {
      // The pointer comes from the view, so it is read only if the speed-dial list still holds it;
      // otherwise tel stays empty and the row is skipped.
      if (m_speedDials.Contains(record)) tel = CSpeedDialList::GetTelAt(record);
    } else {
      TraceLog("[CCastrelDoc::CopyDevices] ignored: invalid device type");
      continue;
    }
    if (tel.empty()) {
      TraceLog("[CCastrelDoc::CopyDevices] ignored: tel is null");
      continue;
    }
    const db::Params params{tel, std::int64_t{kind}};
    BOOL there = FALSE;
    if (FAILED(m_context.pBLFSession->RowExists(*exists, params, &there))) {
      TraceLog("[CCastrelDoc::CopyDevices] ignored: duplication check failed");
    } else if (there) {
      TraceLog("[CCastrelDoc::CopyDevices] ignored: already there");
    } else if (SUCCEEDED(blf_support::Execute(m_context.pBLFSession, *insert, params,
                                              "[CopyDevices Failed]"))) {
      ++added;
    }
  }
  return added;
}

void CBLFGroups::RemoveOutgoingGroup() {
  const auto removed =
      std::erase_if(m_names, [](const std::string& name) { return name.starts_with('^'); });
  if (removed > 0 && m_context.pViews) m_context.pViews->LoadGroupList();
}
