#include "console/speed_dials.h"

#include <algorithm>

#include "console/helpers.h"

CSpeedDialRecord* CSpeedDialList::FindByTel(const std::string& tel) const {
  for (const auto& record : m_records)
    if (EqualNoCase(record->strTel, tel)) return record.get();
  return nullptr;
}

CSpeedDialRecord* CSpeedDialList::AddTail(std::unique_ptr<CSpeedDialRecord> record) {
  m_records.push_back(std::move(record));
  return m_records.back().get();
}

void CSpeedDialList::RemoveAt(CSpeedDialRecord* position) {
  m_records.remove_if([position](const auto& record) { return record.get() == position; });
}

bool CSpeedDialList::Contains(const CSpeedDialRecord* position) const {
  return position &&
         std::any_of(m_records.begin(), m_records.end(),
                     [position](const auto& record) { return record.get() == position; });
}
