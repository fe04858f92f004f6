#pragma once
// The BLF device tables: [*total] kept in line with the TAPI lines, the DTDS keys of [*DTDS],
// the speed-dial lamps of [*speed] and the outgoing entries of [*Outgoing] in the speed-dial
// list, and the operator's edits of names, notes and lamps.
#include <string>

#include "console/blf_context.h"
#include "console/blf_groups.h"
#include "console/speed_dials.h"
#include "win/types.h"

struct LINERECORD;

// Results of the table reads.
inline constexpr int BLF_READ_EXECUTE_FAILED = -999;
// AddNewSpeedDial: the lamp is in the shown group already.
inline constexpr HRESULT BLF_ALREADY_IN_GROUP = -24;

class CBLFDevices {
 public:
  CBLFDevices(CBLFContext& context, CSpeedDialList& speedDials, CBLFGroups& groups)
      : m_context(context), m_speedDials(speedDials), m_groups(groups) {}

  // Marks every row, takes each line's row (inserting a missing one) and sweeps the rows no
  // line took, in one transaction: a failure changes nothing. 0 or the failure.
  int SyncTotalTable();
  // A line's row of [*total] follows the name or the number (and device type) the exchange
  // reported; a failure is logged. Nothing without an open BLF database.
  static void StoreTotalName(const CBLFContext* context, const LINERECORD& line);
  static void StoreTotalTel(const CBLFContext* context, const LINERECORD& line,
                            const std::string& oldTel);
  // kind BLF_LAMP_OUTGOING: [*Outgoing]; else [*speed], then the exchange's lists when Option
  // "Speed Dial" is set. 0 or the read's failure.
  int LoadSpeedDials(BYTE kind);
  HRESULT LoadDTDSKeys(BOOL fromDatabase);
  int LoadDTDSTable();
  // Replaces [*DTDS] with the lines' keys in one transaction.
  HRESULT SaveDTDSTable();

  HRESULT AddNewDevice(int lineIndex, const std::string& name, const std::string& note);
  HRESULT EditDevice(int lineIndex, const std::string& name, const std::string& note);
  HRESULT EditDeviceName(int lineIndex, const std::string& name, const std::string& note);
  HRESULT AddNewSpeedDial(CSpeedDialRecord* position, const std::string& tel,
                          const std::string& name, const std::string& note, BYTE kind,
                          BOOL addToGroup);
  HRESULT EditSpeedDial(CSpeedDialRecord* position, const std::string& tel, const std::string& name,
                        const std::string& note, BYTE kind, BOOL notify);
  void UpdateSpeedDialKind(BYTE fromKind, BYTE toKind);
  HRESULT DeleteLamp(CSpeedDialRecord* position, const std::string& tel);
  void ReloadOutgoingList();

 private:
  CSpeedDialRecord* FindRecord(CSpeedDialRecord* position, const std::string& tel) const;
  LINERECORD* Line(int lineIndex) const;
  HRESULT UpdateTotalRow(LINERECORD& line, const std::string& name, const std::string& note,
                         const char* label);
  void PostToBLFView(UINT message);

  CBLFContext& m_context;
  CSpeedDialList& m_speedDials;
  CBLFGroups& m_groups;
};
