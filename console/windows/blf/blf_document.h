#pragma once
// What the BLF view asks of its document: the line records and speed dials it shows, the BLF
// data's loads, the go-online requests and the find bar's text. Console's document implements
// it over its BLF data and TAPI session; tests answer it themselves. A document that does not
// implement it has no engine: the view then stays empty.
#include <string>

#include "console/views.h"
#include "win/dialog_codes.h"
#include "win/types.h"

class CSpeedDialList;
class CTAPILine;

class IBLFViewDocument {
 public:
  virtual ~IBLFViewDocument() = default;

  virtual CTAPILine* GetTapiLine() = 0;
  virtual const CSpeedDialList& GetSpeedDials() = 0;
  // The document's flags after its start: TAPI initialised with its lines open, and the
  // configuration and BLF databases open.
  virtual BOOL IsTapiReady() = 0;
  virtual BOOL IsBLFOpen() = 0;
  // The document's start already started the rejoin program: it is not started again.
  virtual BOOL IsRejoinStarted() = 0;
  virtual void StopInitMsgThread() = 0;

  // The BLF data (CBLFDevices, CBLFGroups): each 0 on success.
  virtual int SyncTotalTable() = 0;
  virtual int LoadSpeedDials(BYTE kind) = 0;
  virtual void RemoveOutgoingGroup() = 0;
  virtual HRESULT LoadDTDSKeys(BOOL fromDatabase) = 0;
  virtual std::string GetLastSelectedGroup() = 0;
  // The number of members marked (negative when the name is no group).
  virtual int LoadBLFGroup(int mode, const std::string& name) = 0;
  // 0 by number, 1 by name.
  virtual DWORD GetSortingCriterion() = 0;

  // The exchange's programming-service login ('X'); 0 when accepted. The document sets its
  // login flag on success.
  virtual LONG ReqDevSpecificLogin() = 0;
  // The instant-message login ('y') with '0' (in) or '1' (out); 0 on success.
  virtual LONG ReqDevSpecificIMLogin(char mode) = 0;
  virtual void SetMessageEnabled(BOOL enabled) = 0;
  // Re-reads the address status of the line, or of every line for an index that is none.
  virtual void RefreshAddressStatus(int line) = 0;

  // The lamp commands' changes of the BLF data; until a document has them they fail and change
  // nothing. RemoveDeviceFromGroup and DeleteLamp: 0 or more on success.
  virtual HRESULT RemoveDeviceFromGroup(int /*lineIndex*/) { return -1; }
  virtual HRESULT DeleteLamp(DWORD /*speedDialKey*/, const std::string& /*tel*/) { return -1; }
  // 0 when stored.
  virtual LONG SetSortingCriterion(DWORD /*sortOn*/) { return -1; }
  // The New Lamp dialog, modal, in its mode (0 new device, 1 and 2 new speed dial, 3 edit a
  // device, 4 edit a speed dial) for the line or the speed dial with that number; what it
  // ended with, -1 when it could not be shown.
  virtual INT_PTR NewLamp(int /*mode*/, int /*lineIndex*/, const std::string& /*number*/) {
    return -1;
  }

  // The find bar's current text; empty when there is no find bar.
  virtual std::string GetFindText() = 0;
  // 0x00BBGGRR.
  virtual DWORD GetColour(ConsoleColour colour) = 0;
};
