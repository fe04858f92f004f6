#pragma once
// What the active and held views ask of their document beyond the call table and
// ICallViewDocument: the call-info records, the phone-book table a new contact goes into, the
// call counts they resynchronise by, and the BLF group of a dialled DID. Console's engine
// document answers through CallPaneDocumentOf; tests implement it themselves.
#include <memory>
#include <string>

#include "console/call_info.h"
#include "win/types.h"

class CBLFGroups;
class CDocument;

class ICallPaneDocument {
 public:
  virtual ~ICallPaneDocument() = default;
  virtual CCallInfoList& GetCallInfoList() = 0;
  // The table a new contact is saved into, chosen or made by the operator; empty when none.
  virtual std::string CreatePhoneBookTable() = 0;
  // The calls of the operator's line that are neither OFFERING nor ONHOLD.
  virtual int GetNonActiveCallCount() = 0;
  // The ONHOLD calls of the operator's line.
  virtual int GetHeldCallCount() = 0;
  // The BLF group the DID queue lists for exactly this DID number; empty when none.
  virtual std::string GetDIDQueueGroup(const std::string&) { return {}; }
  // Null while the document keeps no BLF groups.
  virtual CBLFGroups* GetBLFGroups() { return nullptr; }
  // The find bar's last text, and emptying its edit.
  virtual std::string GetFindText() { return {}; }
  virtual void ClearFindText() {}
};

// The document's answers: its own when it implements ICallPaneDocument, else those of Console's
// engine document behind it, held in *adapter; null for any other document.
ICallPaneDocument* CallPaneDocumentOf(CDocument* document,
                                      std::unique_ptr<ICallPaneDocument>* adapter);
