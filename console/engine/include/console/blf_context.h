#pragma once
// What the BLF data (device tables, groups, station groups) reaches of the document: its two
// sessions, its TAPI session with the line records, the user interface, the windows and the
// exchange's device-specific requests. The document owns one and fills the sessions in once they
// are open; the BLF classes keep a reference to it.
#include <string>

#include "console/console_ui.h"
#include "win/types.h"

class CDBSession;
class CTAPILine;
class CSpeedDialRecord;

// Default group names (string ids 10058, 10059, 10057, 10056); "*DTDS" and "*Speed" also name
// their tables. "*Total" (10055, 10210) is the group of every line and the device table.
inline constexpr const char* BLF_TOTAL_STATION = "*Total Station";
inline constexpr const char* BLF_TOTAL_TRUNK = "*Total Trunk";
inline constexpr const char* BLF_DTDS = "*DTDS";
inline constexpr const char* BLF_SPEED = "*Speed";
inline constexpr const char* BLF_TOTAL = "*Total";
inline constexpr const char* BLF_OUTGOING = "*Outgoing";

// Lamp kinds of group tables and of speed-dial records.
inline constexpr BYTE BLF_LAMP_LINE = 0;
inline constexpr BYTE BLF_LAMP_SPEED = 1;
inline constexpr BYTE BLF_LAMP_SYSTEM_SPEED = 2;
inline constexpr BYTE BLF_LAMP_OUTGOING = 3;

// The view calls the BLF data makes; the document answers them with its views, doing nothing
// for a view that is not there.
class IBLFViews {
 public:
  virtual ~IBLFViews() = default;
  virtual void PostToBLFView(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void PostToGroupsView(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void SendToGroupsView(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The groups view refills its list from the group names.
  virtual void LoadGroupList() = 0;
  // The DID queue view replaces the BLF group oldName by newName, or clears it when deleted.
  virtual void UpdateBlfGroupName(BOOL deleted, const std::string& oldName,
                                  const std::string& newName) = 0;
  // The next selected row of the BLF view after afterRow (-1: from the top); -1 when none.
  virtual int GetNextSelectedItem(int afterRow) = 0;
  // The kind of the lamp in that row: BLF_LAMP_LINE with *lineIndex, BLF_LAMP_SPEED with
  // *record; 2 for a negative row or in card view.
  virtual BYTE GetLampAt(int row, int* lineIndex, CSpeedDialRecord** record) = 0;
};

// The exchange's requests of the BLF data, served by the device-specific transport. Each
// answers 0 when the reply was read and applied.
class IBLFExchange {
 public:
  virtual ~IBLFExchange() = default;
  virtual int RequestSystemSpeedDials() = 0;
  virtual int RequestStationSpeedDials() = 0;
  // Sets the lines' DTDS keys from the operator station's key programming.
  virtual int RequestKeyProgram() = 0;
  // Fetches the members of the station group into its table.
  virtual int RequestStationGroupInfo(const std::string& groupNumber) = 0;
};

struct CBLFContext {
  CDBSession* pBLFSession = nullptr;     // null while the BLF database is not open
  CDBSession* pConfigSession = nullptr;  // null while the configuration database is not open
  CTAPILine* pTapi = nullptr;            // the line records
  IConsoleUi* pUi = nullptr;
  IBLFViews* pViews = nullptr;
  IBLFExchange* pExchange = nullptr;  // null until the transport is there: nothing is asked
};
