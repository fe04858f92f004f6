/*
 * Keeps the caller records of the calls and the chain of parties each call came through. The list
 * owns the records, and a position is the plain address of one, good until that record is removed.
 * Lookups compare addresses before anything is read, so a null or unlisted position changes
 * nothing.
 */
#include "console/call_info.h"

#include <algorithm>

#include "console/helpers.h"

namespace {

bool SameParty(const CALLINFOPARTY& party, const std::string& number, const std::string& name) {
  return EqualNoCase(party.strTel, number) && EqualNoCase(party.strName, name);
}

}  // namespace

CALLINFOPOS CCallInfoList::AddRecord(const std::string& name) {
  auto record = std::make_unique<CCallInfoRecord>();
  record->m_strName = name;
  return AddTail(std::move(record));
}

CALLINFOPOS CCallInfoList::AddTail(std::unique_ptr<CCallInfoRecord> record) {
  m_records.push_back(std::move(record));
  return m_records.back().get();
}

void CCallInfoList::RemoveRecord(CALLINFOPOS pos) {
  if (!pos) return;
  auto it = std::find_if(m_records.begin(), m_records.end(),
                         [pos](const auto& record) { return record.get() == pos; });
  if (it != m_records.end()) m_records.erase(it);
}

CCallInfoRecord* CCallInfoList::GetAt(CALLINFOPOS pos) const {
  if (!pos) return nullptr;
  for (const auto& record : m_records)
    if (record.get() == pos) return record.get();
  return nullptr;
}

// The newest party stands first. From A, B, C a new party D gives D, A, B, while B coming back
// gives B, A, C.
void CCallInfoList::UpdateTransferChain(CALLINFOPOS pos, const std::string& number,
                                        const std::string& name) {
  CCallInfoRecord* record = GetAt(pos);
  if (!record) return;
  auto& chain = record->m_Chain;
  if (SameParty(chain[0], number, name)) return;
  // A party that comes back right after it held the call does not push the oldest one out.
  if (!SameParty(chain[1], number, name) && !chain[1].strTel.empty()) chain[2] = chain[1];
  if (!chain[0].strTel.empty()) chain[1] = chain[0];
  chain[0] = {number, name};
  // A record that names no table is not marked, since a save needs one to write to.
  if (!record->m_strTableName.empty()) record->m_bSave = 1;
}
