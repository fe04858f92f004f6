// The station-group entries of the BLF group list: the groups checked in StnGroup, and the
// changes the exchange reports about them.
#include "blf_support.h"
#include "console/blf_groups.h"
#include "console/db_session.h"
#include "console/helpers.h"
#include "console/messages.h"
#include "console/trace_log.h"

namespace {

constexpr std::size_t kBatch = 1000;
constexpr std::size_t kTextWidth = 50;

// "*<number> <name>", trailing blanks removed; "*<number>" without a name.
std::string StationGroupEntry(const std::string& number, const std::string& name) {
  // Without a name the text is first "*12 " and the trimming makes it "*12", so a group without a
  // name never keeps a trailing blank.
  std::string entry = "*" + number + " " + name;
  while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
  return entry;
}

}  // namespace

// Rebuilds the station-group entries from the database. A closed session returns E_FAIL with the
// list untouched, but the old entries go before the query runs, so a failing query leaves the list
// without them.
HRESULT CBLFGroups::LoadCheckedStationGroupList() {
  CDBSession* config = m_context.pConfigSession;
  if (!blf_support::IsOpen(config)) return E_FAIL;
  RemoveStationGroupNames();
  static constexpr const char* kSelect =
      "SELECT Tel, [Name] FROM StnGroup WHERE [Use]=TRUE AND [Checked]=TRUE";
  TraceLog("LoadCheckedStationGroupList - SQL : %s", kSelect);
  return config->Select(kSelect, kBatch, [&](const CDBRow& row) {
    const std::string number = row.Text(0, kTextWidth);
    // A row without a number would give an entry such as "* Sales", which no search by number
    // could find.
    if (number.empty()) return;
    // Only a name that was really taken, shown by a position of 0 or more, counts as a group.
    if (AddBLFGroupName(StationGroupEntry(number, row.Text(1, kTextWidth))) >= 0) ++m_nGroups;
  });
}

void CBLFGroups::RemoveStationGroupNames() {
  // The group count follows every entry that goes.
  m_nGroups -= static_cast<int>(
      std::erase_if(m_names, [](const std::string& name) { return IsGroupTableName(name); }));
}

// Finds the entry by its number alone, whatever name follows it, and returns -1 when there is
// none. The position holds only until m_names next changes.
int CBLFGroups::FindStationGroupName(const std::string& groupNumber) const {
  if (groupNumber.empty()) return -1;
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    const std::string& entry = m_names[i];
    if (!entry.starts_with('*')) continue;
    const std::size_t start = entry.find_first_not_of('*');
    const std::string rest = start == std::string::npos ? std::string() : entry.substr(start);
    // The number must be the whole rest or end at a blank: "12" finds "*12" and "*12 Sales", but
    // not "*123 Sales".
    if (EqualNoCase(rest, groupNumber) ||
        (rest.size() > groupNumber.size() && rest[groupNumber.size()] == ' ' &&
         EqualNoCase(rest.substr(0, groupNumber.size()), groupNumber)))
      return static_cast<int>(i);
  }
  return -1;
}

// Returns 1 only when the new entry could not be added. An entry already listed and a failed
// request to the exchange both give 0 and leave the list as it was.
int CBLFGroups::ShowStationGroup(BOOL show, const std::string& groupNumber,
                                 const std::string& groupName) {
  const std::string entry = StationGroupEntry(groupNumber, groupName);
  if (!show) {
    const int position = GetBLFGroupIndex(entry);
    if (position >= 0) HideStationGroupAt(position);
    return 0;
  }
  if (IsBLFGroup(entry)) return 0;
  // The exchange is asked before the entry is added, so a refusal leaves nothing to take back.
  if (!m_context.pExchange || m_context.pExchange->RequestStationGroupInfo(groupNumber) != 0)
    return 0;
  const int position = AddBLFGroupName(entry);
  if (position < 0) return 1;
  ++m_nGroups;
  if (m_context.pViews) m_context.pViews->PostToGroupsView(WMUSER_GROUP_NEW, 1, position);
  return 0;
}

// The position must be a valid index into m_names. The view is told first, while the position
// still stands for the entry that goes.
void CBLFGroups::HideStationGroupAt(int position) {
  if (m_context.pViews)
    m_context.pViews->SendToGroupsView(WMUSER_STATION_GROUP_HIDDEN, 0, position);
  m_names.erase(m_names.begin() + position);
  --m_nGroups;
}

// Handles one change reported by the exchange. The entry is looked up once, before the switch:
// renaming, member changes and deletion need it, while creation goes on only when it is missing.
void CBLFGroups::AddToStationGroup(int change, const std::string& groupNumber,
                                   const std::string& groupName, const std::string& member) {
  if (groupNumber.empty()) return;
  const int position = FindStationGroupName(groupNumber);
  const auto changeMember = [&](const char* before, const char* after, db::Params params) {
    // A table name cannot be an SQL parameter, so the group's table, such as "*12", is put into
    // the text, while the member goes in as a parameter.
    const std::optional<std::string> sql = blf_support::WithTable(before, "*" + groupNumber, after);
    if (member.empty() || position < 0 || !sql) return;
    blf_support::Execute(m_context.pBLFSession, *sql, params, "[AddToStationGroup Failed]");
    // Only the group last selected has its members on view, so changes to other groups post
    // nothing.
    if (IsLastSelectedGroup(m_names[position]) && m_context.pViews)
      m_context.pViews->PostToBLFView(WMUSER_BLF_GROUP_CHANGED, 0, 0);
  };
  switch (change) {
    case STNGRP_RENAMED:
      if (groupName.empty() || position < 0) return;
      // The text is replaced in place, so the positions and m_nGroups stay right.
      m_names[position] = StationGroupEntry(groupNumber, groupName);
      if (m_context.pViews) m_context.pViews->LoadGroupList();
      return;
    case STNGRP_MEMBER_REMOVED: changeMember("DELETE FROM ", " WHERE tel=?", {member}); return;
    case STNGRP_MEMBER_ADDED:
      changeMember("INSERT INTO ", " (tel, [type]) VALUES(?, ?)",
                   {member, std::int64_t{BLF_LAMP_LINE}});
      return;
    case STNGRP_DELETED:
      // By the entry found: the notice need not carry the group's name.
      if (position >= 0) HideStationGroupAt(position);
      return;
    case STNGRP_CREATED:
      // Only Use is set here and no entry is added: LoadCheckedStationGroupList takes the group
      // once Checked is set as well.
      if (position >= 0) return;
      blf_support::Execute(m_context.pConfigSession, "UPDATE [StnGroup] SET [Use]=1 WHERE Tel=?",
                           {groupNumber}, "[AddToStationGroup Failed]");
      return;
    default: return;
  }
}
