#pragma once
// What the option dialog reports after OK: one flag per page, the view flags of the Columns
// and Display pages, the values the engine takes from the pages and the caller lists of the
// Blocked and Urgent/VIP pages. Every page has saved its own values before the report is made;
// the engine takes them from here, not from the registry again.
#include <string>
#include <vector>

#include "win/types.h"

struct OPTIONCHANGES {
  DWORD m_bFunctionKeyChanged = 0;
  DWORD m_bAdvancedChanged = 0;
  DWORD m_bBlfTypeChanged = 0;
  DWORD m_bColorChanged = 0;
  DWORD m_bUrgentCidChanged = 0;
  DWORD m_bBlockedCidChanged = 0;
  DWORD m_bCallControlChanged = 0;
  DWORD m_bGeneralChanged = 0;
  DWORD m_bKeyTelephoneChanged = 0;
  DWORD m_bColumnsChanged = 0;
  DWORD m_bDisplayChanged = 0;
  DWORD m_bToolbarChanged = 0;
  DWORD m_bStationGroupChanged = 0;
  DWORD m_bContactInfoChanged = 0;
  DWORD m_bHeldColumnsChanged = 0;
  DWORD m_bActiveColumnsChanged = 0;
  DWORD m_bIncomingColumnsChanged = 0;
  // The Contact Information page's values, for the TAPI client.
  DWORD dwExternal = 0, dwInternal = 0, dwOutbound = 0, dwCLI = 0;
  // Set with their page's flag. The General page's numbers (blanks trimmed) and whether
  // blocked calls are dropped.
  std::string strForwardTel, strDIDRedirect, strBlkCallsTo;
  DWORD dwBlkAutoDrop = 0;
  // Key Telephone "Real Time Update", Display "Info Help", Call Control "On Answer".
  DWORD dwRealTimeUpdate = 0, dwInfoHelp = 0, dwOnAnswer = 0;
  // The Held view's "Park" column flag: the exchange's park mode.
  DWORD dwHeldPark = 0;
  // The Blocked and Urgent/VIP pages' lists, when their flag is set.
  std::vector<std::string> blockedCids, urgentCids;

  bool operator==(const OPTIONCHANGES&) const = default;
};

class CDBSession;
class CNumberPatternList;

// The view ids to post WMUSER_SETUP_OPTION with, in the order the Options command posts them:
// Toolbar 132; Columns 130 (active), 164 (incoming), 165 (held); Display 134 when the BLF type
// changed, then 167; Function Key 385.
std::vector<UINT> OptionSetupViews(const OPTIONCHANGES& changes);

// The changed caller lists replace the document's lists and their tables, each table in one
// transaction so that a failure keeps its old rows. 0, or the first failing result.
HRESULT StoreCidLists(const OPTIONCHANGES& changes, CDBSession* config, CNumberPatternList& blocked,
                      CNumberPatternList& urgent);
