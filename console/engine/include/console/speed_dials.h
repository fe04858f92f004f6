#pragma once
// The document's speed-dial and outgoing lamps, in load order. A position is the record itself;
// null is none.
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "win/types.h"

class CSpeedDialRecord {
 public:
  std::string strTableName;  // the outgoing group of an outgoing entry; empty for others
  BYTE kind = 0;             // spdtype: 0 own, 1 station, 2 system speed dial, 3 outgoing entry
  DWORD bGroupMember = 0;    // 1 while the lamp belongs to the BLF group shown
  std::string strNote;
  std::string strName;
  std::string strTel;  // the key, compared without regard to case
  // Given by the list when the record joins it and never given again: windows keep this, not
  // the record, so a record a reload freed is found missing rather than read.
  DWORD nKey = 0;
};

class CSpeedDialList {
 public:
  // The first record whose tel equals tel ignoring case; null when none.
  CSpeedDialRecord* FindByTel(const std::string& tel) const;
  static std::string GetTelAt(const CSpeedDialRecord* position) {
    return position ? position->strTel : std::string();
  }
  CSpeedDialRecord* AddTail(std::unique_ptr<CSpeedDialRecord> record);
  // The record with that key; null when it has gone (or for key 0).
  CSpeedDialRecord* FindByKey(DWORD key) const;
  // Deletes the record at position.
  void RemoveAt(CSpeedDialRecord* position);
  void DeleteAll() {
    m_records.clear();
    m_byKey.clear();
  }
  bool Contains(const CSpeedDialRecord* position) const;
  int GetCount() const { return static_cast<int>(m_records.size()); }

  auto begin() const { return m_records.begin(); }
  auto end() const { return m_records.end(); }

 private:
  std::list<std::unique_ptr<CSpeedDialRecord>> m_records;
  std::unordered_map<DWORD, CSpeedDialRecord*> m_byKey;
  DWORD m_nLastKey = 0;
};
