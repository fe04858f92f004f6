/*
 * Keeps the engine's DID list and table [DID] of the configuration database in step. A reload
 * takes a snapshot of the list, lets the caller's request refill it from the exchange, then merges
 * each entry with its stored row: number and name come from the exchange, check flag and BLF group
 * from the table. If either step fails, the snapshot goes back. The other public methods fill the
 * list from the stored rows alone or write one setting to both places.
 */
#include "windows/queue/did_table.h"

#include <memory>

#include "console/trace_log.h"

// Copies the items by value, so the snapshot does not depend on what the request does to the list.
std::vector<CDIDItem> CDIDTable::Snapshot() const {
  std::vector<CDIDItem> items;
  for (const auto& item : m_list.Items()) items.push_back(*item);
  return items;
}

void CDIDTable::Restore(const std::vector<CDIDItem>& items) {
  m_list.RemoveAll();
  for (const CDIDItem& item : items) {
    auto copy = std::make_unique<CDIDItem>(item);
    m_list.AddUnique(copy);
  }
}

HRESULT CDIDTable::LoadQInfoFromKP(const std::function<LONG()>& request) {
  if (!m_pSession || !m_pSession->IsOpen()) {
    TraceLog("[CViewQ::LoadQInfoFromKP] config ICommandText is null");
    return E_FAIL;
  }
  // The request waits in a nested message loop, where another reload may arrive.
  if (m_bLoading) {
    TraceLog("[CViewQ::LoadQInfoFromKP] a DID reload is already in progress");
    return DID_BUSY;
  }
  // Stays set until the merge or the restore is done, so IsLoading covers the whole time in which
  // the list may be half filled.
  m_bLoading = true;
  // The request refills the list with every flag clear: until the merge has put the
  // operator's settings back, calls would be routed by the wrong flags.
  const std::vector<CDIDItem> before = Snapshot();
  HRESULT result = E_FAIL;
  if (request() != 0) {
    TraceLog("[CViewQ::LoadQInfoFromKP] device specific DID request failed");
  } else {
    result = MergeWithTable();
  }
  if (result != 0) Restore(before);
  m_bLoading = false;
  return result;
}

// Every row is first marked valid=0, each number in the list sets its row to 1, and rows still at
// 0 are deleted. With 100, 101 and 102 stored and 101, 102 and 103 in the list, 103 is inserted
// and 100 deleted. An early return leaves the marks behind, and the next pass sets them anew.
HRESULT CDIDTable::MergeWithTable() {
  const auto run = [this](const std::string& sql, const db::Params& params) {
    TraceLog("%s", sql.c_str());
    if (m_pSession->Execute(sql, params) != 0) {
      TraceLog("%s failed", sql.c_str());
      return DID_SQL_FAILED;
    }
    TraceLog("%s succeeded", sql.c_str());
    return HRESULT{0};
  };
  if (HRESULT hr = run("UPDATE [DID] SET valid=?", {std::int64_t{0}}); hr != 0) return hr;
  for (const auto& entry : m_list.Items()) {
    const std::string select = "SELECT [Checked], BlfGroup FROM [DID] WHERE Tel=?";
    TraceLog("%s (%s)", select.c_str(), entry->strNumber.c_str());
    bool found = false;
    const int selected = m_pSession->Select(select, {entry->strNumber}, 1, [&](const CDBRow& row) {
      // Should several rows carry the number, the first one read decides.
      if (found) return;
      found = true;
      entry->bChecked = row.Byte(0) ? 1 : 0;
      entry->strBlfGroup = row.Text(1, DID_TEXT_WIDTH);
    });
    if (selected != 0) {
      TraceLog("SQL failed with code 0x%X", static_cast<unsigned>(selected));
      return selected == DBSELECT_BAD_TEXT ? DID_SET_FAILED : selected;
    }
    HRESULT hr = 0;
    // A new number is stored with the flag its entry has now; a known one keeps its stored flag
    // and group, so its update touches only name and valid.
    if (!found) {
      hr = run("INSERT INTO [DID] (Tel, Name, [Checked], valid) VALUES (?, ?, ?, ?)",
               {entry->strNumber, entry->strName, std::int64_t{entry->bChecked}, std::int64_t{1}});
      if (hr == 0)
        TraceLog("[%s(%s)] inserted into DID table", entry->strNumber.c_str(),
                 entry->strName.c_str());
    } else {
      hr = run("UPDATE [DID] SET [Name]=?, valid=? WHERE Tel=?",
               {entry->strName, std::int64_t{1}, entry->strNumber});
    }
    if (hr != 0) return hr;
  }
  return run("DELETE FROM [DID] WHERE valid=?", {std::int64_t{0}});
}

// Adds to what the list already holds; a caller that wants the stored rows alone empties it first.
HRESULT CDIDTable::LoadDIDListFromDB() {
  if (!m_pSession || !m_pSession->IsOpen()) return E_FAIL;
  const char* sql = "SELECT Tel, Name, BlfGroup, [Checked] FROM DID";
  TraceLog("%s", sql);
  const int result = m_pSession->Select(sql, 1000, [this](const CDBRow& row) {
    auto item = std::make_unique<CDIDItem>();
    item->strNumber = row.Text(0, DID_TEXT_WIDTH);
    item->strName = row.Text(1, DID_TEXT_WIDTH);
    item->strBlfGroup = row.Text(2, DID_TEXT_WIDTH);
    item->bChecked = row.Byte(3) ? 1 : 0;
    m_list.AddUnique(item);
  });
  if (result == DBSELECT_BAD_TEXT) return DID_SET_FAILED;
  return result;
}

HRESULT CDIDTable::SetDIDChecked(const std::string& tel, DWORD checked, bool* unknownNumber) {
  *unknownNumber = false;
  // The list goes first because it tells whether the number is known at all. If the UPDATE then
  // fails, the entry takes the opposite of the value asked for: a request for 1 ends at 0.
  CDIDItem* item = m_list.SetChecked(tel, checked, nullptr);
  if (!item) {
    *unknownNumber = true;
    return E_FAIL;
  }
  if (!m_pSession || m_pSession->Execute("UPDATE DID SET [Checked]=? WHERE Tel=?",
                                         {std::int64_t{checked}, tel}) != 0) {
    item->bChecked = checked ? 0 : 1;
    return E_FAIL;
  }
  return 0;
}

HRESULT CDIDTable::SetBlfGroup(const std::string& tel, const std::string& group) {
  // The table goes first, so a failure returns with nothing in the list to undo.
  if (!m_pSession ||
      m_pSession->Execute("UPDATE DID SET BlfGroup=? WHERE Tel=?", {group, tel}) != 0)
    return E_FAIL;
  m_list.SetBlfGroup(tel, group, nullptr);
  return 0;
}

// An empty newGroup takes the DIDs out of their group.
HRESULT CDIDTable::RenameBlfGroup(const std::string& oldGroup, const std::string& newGroup) {
  m_list.RenameBlfGroup(oldGroup, newGroup);
  if (!m_pSession) return E_FAIL;
  return m_pSession->Execute("UPDATE DID SET BlfGroup=? WHERE BlfGroup=?", {newGroup, oldGroup});
}
