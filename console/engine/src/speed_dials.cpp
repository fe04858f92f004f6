/*
 * Owns the speed dial records and finds them by number, key or address. The list holds the
 * records, while m_byKey points into it, so adding and removing must change both.
 */
#include "console/speed_dials.h"

#include <algorithm>

#include "console/helpers.h"

CSpeedDialRecord* CSpeedDialList::FindByTel(const std::string& tel) const {
  for (const auto& record : m_records)
    if (EqualNoCase(record->strTel, tel)) return record.get();
  return nullptr;
}

CSpeedDialRecord* CSpeedDialList::AddTail(std::unique_ptr<CSpeedDialRecord> record) {
  // Keys count upwards and are not given back on removal, so an old key does not find a newer
  // record.
  record->nKey = ++m_nLastKey;
  m_records.push_back(std::move(record));
  m_byKey[m_nLastKey] = m_records.back().get();
  return m_records.back().get();
}

CSpeedDialRecord* CSpeedDialList::FindByKey(DWORD key) const {
  const auto found = m_byKey.find(key);
  return found == m_byKey.end() ? nullptr : found->second;
}

void CSpeedDialList::RemoveAt(CSpeedDialRecord* position) {
  // The index entry goes first, because position is freed with its list entry below.
  if (const auto found = position ? m_byKey.find(position->nKey) : m_byKey.end();
      found != m_byKey.end() && found->second == position)
    m_byKey.erase(found);
  m_records.remove_if([position](const auto& record) { return record.get() == position; });
}

bool CSpeedDialList::Contains(const CSpeedDialRecord* position) const {
  // Compares addresses without reading through position, so a pointer to a removed record may be
  // tested.
  return position &&
         std::any_of(m_records.begin(), m_records.end(),
                     [position](const auto& record) { return record.get() == position; });
}
