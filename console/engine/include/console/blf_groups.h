#pragma once
// The BLF group list: the default groups, the user and outgoing groups of the BLF database and
// the checked station groups, with the counters, the last selected group and the sort criterion;
// the group operations (new, delete, rename, load, copy) and the station-group entries. Group
// names compare without regard to case. Positions are 0-based indexes into the list, -1 none.
#include <string>
#include <vector>

#include "console/blf_context.h"
#include "console/speed_dials.h"
#include "console/string_ids.h"
#include "win/types.h"

// Results of the group operations.
inline constexpr int BLF_NOT_A_GROUP = -23;  // LoadBLFGroup: the name is not in the list
inline constexpr HRESULT BLF_NEW_NAME_REFUSED =
    -25;  // RenameBLFGroup: the new name cannot be listed
inline constexpr HRESULT BLF_OLD_NAME_MISSING = -26;  // RenameBLFGroup: the old name is not listed
inline constexpr int BLF_MAX_GROUPS = 100;            // default groups included

// LoadBLFGroup modes.
inline constexpr int BLF_LOAD_GROUP = 0;  // lines of the group (the totals by device type)
inline constexpr int BLF_LOAD_SPEED = 1;  // every speed-dial lamp

// New BLF Group dialog (IDD_GROUP_NEW in console_ui.h).
// Station-group changes reported by the exchange.
enum StationGroupChange {
  STNGRP_RENAMED = 0,
  STNGRP_MEMBER_REMOVED = 1,
  STNGRP_MEMBER_ADDED = 2,
  STNGRP_DELETED = 3,
  STNGRP_CREATED = 4
};

// A name the operator may give a user group: it stands in a statement and begins with neither
// "*" (default and station groups) nor "^" (outgoing groups).
bool IsUserGroupName(const std::string& name);

class CBLFGroups {
 public:
  CBLFGroups(CBLFContext& context, CSpeedDialList& speedDials)
      : m_context(context), m_speedDials(speedDials) {}

  // Rebuilds the list from the BLF tables. E_FAIL without the BLF session or with fewer than
  // two default groups, else the table list's result.
  HRESULT LoadBLFGroupList();
  // 1: insert before *position, 0 with *position set: after it, 0 with -1: not to be added.
  int FindGroupInsertPosition(const std::string& name, int* position, BOOL skipTotals,
                              BOOL skipSpeed) const;
  // The position it was inserted at, -1 when present already or a default group's name.
  int AddBLFGroupName(const std::string& name);
  int RemoveBLFGroupName(const std::string& name);
  BOOL IsBLFGroup(const std::string& name) const { return GetBLFGroupIndex(name) >= 0; }
  int GetBLFGroupIndex(const std::string& name) const;
  const std::vector<std::string>& GetGroupNames() const { return m_names; }

  void GetLastSelectedGroup(std::string* name) const { *name = m_strLastSelGroup; }
  const std::string& LastSelectedGroup() const { return m_strLastSelGroup; }
  void SetLastSelectedGroup(const std::string& name) { m_strLastSelGroup = name; }
  BOOL IsLastSelectedGroup(const std::string& name) const;
  DWORD GetSortingCriterion() const { return m_nSortOn; }
  // Stores BLF "Sort On"; the criterion changes only when it was written.
  LONG SetSortingCriterion(DWORD value);
  // The settings the document read at its start.
  void RestoreSettings(const std::string& lastSelected, DWORD sortOn);
  int GetDefaultGroupCount() const { return m_nDefaultGroups; }
  int GetGroupCount() const { return m_nGroups; }

  void SetNewGroupName(const std::string& name) { m_strNewGroupName = name; }
  void OnNewGroup();
  HRESULT DeleteBLFGroup(const std::string& name);
  // Changes nothing unless the table and the list both take the new name.
  HRESULT RenameBLFGroup(const std::string& oldName, const std::string& newName);

  // Marks the lines and speed-dial records of the group (empty: the last selected one); the
  // number marked, or BLF_NOT_A_GROUP.
  int LoadBLFGroup(int mode, const std::string& name);
  int MarkLineInGroup(const std::string& tel);
  BOOL MarkSpeedDialInGroup(const std::string& tel);
  HRESULT RemoveDeviceFromGroup(int lineIndex);
  // Copies the lamps selected in the BLF view into the group; the number added.
  int CopyDevices(const std::string& groupName, int firstSelectedRow, int count);
  void RemoveOutgoingGroup();

  // Station groups: the checked ones of StnGroup as "*<number> <name>" entries.
  HRESULT LoadCheckedStationGroupList();
  void RemoveStationGroupNames();
  int FindStationGroupName(const std::string& groupNumber) const;
  // 0, or 1 when the list cannot be changed.
  int ShowStationGroup(BOOL show, const std::string& groupNumber, const std::string& groupName);
  void AddToStationGroup(int change, const std::string& groupNumber, const std::string& groupName,
                         const std::string& member);

 private:
  int InsertAt(int position, int before, const std::string& name);
  int SkipDefaults(int count) const;
  void HideStationGroupAt(int position);
  int MarkFromTable(const std::string& name);

  CBLFContext& m_context;
  CSpeedDialList& m_speedDials;
  std::vector<std::string> m_names;
  int m_nDefaultGroups = 0;
  int m_nGroups = 0;
  std::string m_strLastSelGroup;
  DWORD m_nSortOn = 0;
  std::string m_strNewGroupName;
};
