#pragma once
// What the DID queue asks of its document: the TAPI session with the engine's DID list, the
// configuration database, the group list and the caller-number lists' loads. Console's
// document implements it; tests answer it themselves.
#include <string>
#include <vector>

#include "win/types.h"

class CDBSession;
class CTAPILine;

class IQueueViewDocument {
 public:
  virtual ~IQueueViewDocument() = default;

  virtual CTAPILine* GetTapiLine() = 0;
  virtual BOOL IsTapiReady() = 0;
  // Null when the configuration database is not open.
  virtual CDBSession* GetConfigSession() = 0;
  virtual const std::vector<std::string>& GetGroupNames() = 0;
  virtual BOOL IsBLFGroup(const std::string& name) = 0;
  // The CLI list (from the exchange when fromExchange, else from the database), then the
  // blocked and urgent caller numbers.
  virtual void LoadCallerLists(BOOL fromExchange) = 0;
  // The exchange's DID table into the engine's DID list; 0 on success.
  virtual LONG ReqDevSpecificDID() = 0;
};

// The queue as the engine drives it (CCastrelDoc::GetQView).
class IQueueView {
 public:
  virtual ~IQueueView() = default;
  // A group renamed (or, with deleted set and an empty new name, gone from sight).
  virtual void UpdateBlfGroupName(BOOL deleted, const std::string& oldName,
                                  const std::string& newName) = 0;
  virtual void RemoveMissingBlfGroups() = 0;
  // The BLF group of the DID row whose number is tel; empty for none.
  virtual std::string GetBlfGroupOfDID(const std::string& tel) const = 0;
};
