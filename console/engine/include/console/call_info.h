#pragma once
// The caller information of one call: the phone-book contact it was matched with and the last
// three parties that held it, and the document's list that owns these records. A call entry keeps
// its record's position, which is the record's address; a position the list does not hold (null,
// or one already removed) counts as none.
#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "win/types.h"

// Widths of the texts a record takes from a phone-book table.
inline constexpr std::size_t CALLINFO_NAME_WIDTH = 50;
inline constexpr std::size_t CALLINFO_COMPANY_WIDTH = 50;
inline constexpr std::size_t CALLINFO_TITLE_WIDTH = 40;
inline constexpr std::size_t CALLINFO_OFFICE1NO_WIDTH = 20;
inline constexpr std::size_t CALLINFO_CHAIN_WIDTH = 50;
inline constexpr std::size_t CALLINFO_CHAIN_LENGTH = 3;

// One party of the transfer chain: the rcTelN and rcNameN columns.
struct CALLINFOPARTY {
  std::string strTel;
  std::string strName;
};

class CCallInfoRecord {
 public:
  virtual ~CCallInfoRecord() = default;

  int m_bSave = 0;             // 1 while a change waits to be written to the table
  std::string m_strTableName;  // empty for a name from the CLI list only
  // [0] holds the call now, [1] before, [2] before that.
  std::array<CALLINFOPARTY, CALLINFO_CHAIN_LENGTH> m_Chain;
  std::string m_strOffice1No;  // an extension of 1 to 4 characters, or "country-area-local"
  std::string m_strTitle, m_strCompany, m_strName;
  LONG m_nSeq = -1;  // the row's key; -1 while the contact is not stored
};

using CALLINFOPOS = CCallInfoRecord*;

class CCallInfoList {
 public:
  // A new record carrying only the name.
  CALLINFOPOS AddRecord(const std::string& name);
  CALLINFOPOS AddTail(std::unique_ptr<CCallInfoRecord> record);
  // Deletes the record; a position not in the list does nothing.
  void RemoveRecord(CALLINFOPOS pos);
  // The party (number, name) now holds the call: the chain moves down by one.
  void UpdateTransferChain(CALLINFOPOS pos, const std::string& number, const std::string& name);
  // Null for a position not in the list.
  CCallInfoRecord* GetAt(CALLINFOPOS pos) const;
  std::size_t GetCount() const { return m_records.size(); }
  bool IsEmpty() const { return m_records.empty(); }

 private:
  std::list<std::unique_ptr<CCallInfoRecord>> m_records;
};
