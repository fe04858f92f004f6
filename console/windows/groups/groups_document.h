#pragma once
// What the groups view asks of its document: the BLF group list and its operations. Console's
// document implements it over its BLF data; tests answer it themselves.
#include <string>
#include <vector>

#include "win/types.h"

class IGroupsViewDocument {
 public:
  virtual ~IGroupsViewDocument() = default;

  virtual BOOL IsTapiReady() = 0;
  // The exchange's station groups into the configuration database; 0 on success.
  virtual int ReqDevSpecificStationGroupList() = 0;
  virtual HRESULT LoadBLFGroupList() = 0;
  // Built-in groups first, GetDefaultGroupCount of them.
  virtual const std::vector<std::string>& GetGroupNames() = 0;
  virtual int GetDefaultGroupCount() = 0;
  virtual int GetGroupCount() = 0;
  virtual std::string GetLastSelectedGroup() = 0;
  virtual void SetLastSelectedGroup(const std::string& name) = 0;
  // Each 0 on success.
  virtual HRESULT DeleteBLFGroup(const std::string& name) = 0;
  virtual HRESULT RenameBLFGroup(const std::string& oldName, const std::string& newName) = 0;
  // The number of lamps copied into the group.
  virtual int CopyDevices(const std::string& group, int firstSelectedRow, int count) = 0;
  // FALSE while the outgoing groups cannot be read: a rebuild leaves them out.
  virtual BOOL AreOutgoingGroupsAvailable() { return TRUE; }
};
