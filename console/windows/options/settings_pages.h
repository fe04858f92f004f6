#pragma once
// The option pages that edit registry values only: General (with KESTREL's link settings), Key
// Telephone, Columns, Display, Contact Information, Call Control and Advanced. Each keeps the
// values as loaded and the values the controls hold (m_values), which the widget fills before
// IsChanged.
#include <array>
#include <string>

#include "console/option_names.h"
#include "console/string_ids.h"
#include "windows/options/option_page.h"

struct GENERALVALUES {
  std::string strPageZone, strConfira, strLinkAddress, strForward, strLinkPort, strPasscode,
      strBlockedTarget;
  DWORD bAutoDrop = 0;
  std::string strDidRedirect;
  bool operator==(const GENERALVALUES&) const = default;
};

// The port as stored: the value of the text's leading digits, 0 when there are none or they
// do not fit.
DWORD LinkPortValue(const std::string& text);

class CDlgOptionGeneralModel : public COptionPage {
 public:
  void LoadSettings() override;
  BOOL IsChanged() override;
  void SaveSettings(const OptionBoxes& boxes) override;
  DWORD IsLinkChanged() const { return m_bLinkChanged; }

  GENERALVALUES m_values;

 private:
  GENERALVALUES m_loaded;
  DWORD m_bLinkChanged = 0;
};

// "CLI Info", "DID Info", "DTDS Info", "Speed Dial", "Stn Status", "Real Time Update".
class CDlgOptionKeyTelephoneModel : public COptionPage {
 public:
  static constexpr std::array<const char*, 6> NAMES = {OPT_CLI_INFO,   OPT_DID_INFO,
                                                       OPT_DTDS_INFO,  OPT_SPEED_DIAL,
                                                       OPT_STN_STATUS, OPT_REAL_TIME_UPDATE};
  void LoadSettings() override;
  BOOL IsChanged() override { return m_values != m_loaded; }
  void SaveSettings(const OptionBoxes& boxes) override;

  std::array<DWORD, 6> m_values{};

 private:
  std::array<DWORD, 6> m_loaded{};
};

// The column flags of the three call views; a missing flag counts as shown.
struct COLUMNFLAGS {
  // Active: CID, Detail, Duration, Did, State, Contact Info.
  std::array<DWORD, 6> active{1, 1, 1, 1, 1, 1};
  // Held: CID, Detail, Duration, Did, Note, Park.
  std::array<DWORD, 6> held{1, 1, 1, 1, 1, 1};
  // Incoming: CID, Detail, Duration, Did.
  std::array<DWORD, 4> incoming{1, 1, 1, 1};
  bool operator==(const COLUMNFLAGS&) const = default;
};

class CDlgOptionColumnsModel : public COptionPage {
 public:
  static constexpr std::array<const char*, 6> ACTIVE_NAMES = {"CID", "Detail", "Duration",
                                                              "Did", "State",  "Contact Info"};
  static constexpr std::array<const char*, 6> HELD_NAMES = {"CID", "Detail", "Duration",
                                                            "Did", "Note",   HELD_PARK};
  // The incoming view's DID flag is written as "DID": the same value as "Did".
  static constexpr std::array<const char*, 4> INCOMING_NAMES = {"CID", "Detail", "Duration", "Did"};
  void LoadSettings() override;
  BOOL IsChanged() override;
  void SaveSettings(const OptionBoxes& boxes) override;

  COLUMNFLAGS m_values;
  DWORD m_bHeldChanged = 0, m_bActiveChanged = 0, m_bIncomingChanged = 0;

 private:
  COLUMNFLAGS m_loaded;
};

struct DISPLAYVALUES {
  DWORD bInfoMessage = 0, nMsgCount = 0, bInfoHelp = 0, nBlfType = 0, nDidOrQueue = 0,
        bHideTotalStation = 0, bHideTotalTrunk = 0;
  bool operator==(const DISPLAYVALUES&) const = default;
};

class CDlgOptionDisplayModel : public COptionPage {
 public:
  void LoadSettings() override;
  BOOL IsChanged() override;
  void SaveSettings(const OptionBoxes& boxes) override;
  DWORD IsBlfTypeChanged() const { return m_bBlfTypeChanged; }

  DISPLAYVALUES m_values;

 private:
  DISPLAYVALUES m_loaded;
  DWORD m_bBlfTypeChanged = 0;
};

// PBook "External", "Internal", "Outbound", "CLI".
class CDlgOptionContactInfoModel : public COptionPage {
 public:
  void LoadSettings() override;
  BOOL IsChanged() override { return m_values != m_loaded; }
  void SaveSettings(const OptionBoxes& boxes) override;

  struct Values {
    DWORD bExternal = 0, bInternal = 0, bOutbound = 0, bCLI = 0;
    bool operator==(const Values&) const = default;
  } m_values;

 private:
  Values m_loaded;
};

// "On Answer": 1 drop the connected call, 2 hold it, 0 refuse.
class CDlgOptionCallControlModel : public COptionPage {
 public:
  void LoadSettings() override;
  BOOL IsChanged() override { return m_nOnAnswer != m_nLoaded; }
  void SaveSettings(const OptionBoxes& boxes) override;

  DWORD m_nOnAnswer = 0;

 private:
  DWORD m_nLoaded = 0;
};

// "Option Limit" and the option password. The stored password is a hash and is never shown:
// the box starts empty, and an empty box keeps the stored password.
class CDlgOptionAdvancedModel : public COptionPage {
 public:
  void LoadSettings() override;
  BOOL IsChanged() override;
  void SaveSettings(const OptionBoxes& boxes) override;
  BOOL IsPasswordStored() const { return m_bStored; }
  // OK's rule: a limit is never stored without a password.
  void DropLimitWithoutPassword();

  std::string m_strPassword;
  DWORD m_bLimit = 0;

 private:
  DWORD m_bLoadedLimit = 0;
  BOOL m_bStored = FALSE;
  BOOL m_bNewPassword = FALSE;
};
