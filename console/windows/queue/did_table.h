#pragma once
// The DID queue's data: table [DID] of the configuration database kept in step with the
// exchange's DID table and with the engine's DID list. Values always go in as bound parameters.
#include <functional>
#include <string>
#include <vector>

#include "console/db_session.h"
#include "console/line_lists.h"
#include "win/types.h"

// Results beside 0 and E_FAIL.
inline constexpr HRESULT DID_SET_FAILED = -3;
inline constexpr HRESULT DID_SQL_FAILED = -999;
inline constexpr HRESULT DID_BUSY = -4;  // a reload is already waiting for the exchange

inline constexpr std::size_t DID_TEXT_WIDTH = 50;

class CDIDTable {
 public:
  // session may be null (no configuration database).
  CDIDTable(CDBSession* session, CDIDList& list) : m_pSession(session), m_list(list) {}

  // The exchange's table through request (which refills the list, 0 on success), merged with
  // the stored settings; numbers the exchange no longer has are deleted only after a pass in
  // which every statement succeeded. On failure the list is what it was before.
  HRESULT LoadQInfoFromKP(const std::function<LONG()>& request);
  // The stored rows into the list (first entry of a number kept).
  HRESULT LoadDIDListFromDB();
  // The check flag of a number, in the list and the table; E_FAIL with both unchanged.
  HRESULT SetDIDChecked(const std::string& tel, DWORD checked, bool* unknownNumber);
  // The BLF group of a number, in the table and then the list; E_FAIL with both unchanged.
  HRESULT SetBlfGroup(const std::string& tel, const std::string& group);
  // Every row and entry of the old group takes the new one; 0 when the table took it.
  HRESULT RenameBlfGroup(const std::string& oldGroup, const std::string& newGroup);

  bool IsLoading() const { return m_bLoading; }

 private:
  HRESULT MergeWithTable();
  std::vector<CDIDItem> Snapshot() const;
  void Restore(const std::vector<CDIDItem>& items);

  CDBSession* m_pSession;
  CDIDList& m_list;
  bool m_bLoading = false;
};
