#include "windows/options/settings_pages.h"

#include "console/helpers.h"
#include "console/option_password.h"
#include "win/dialog_codes.h"
#include "windows/dialogs/identity_dialogs.h"

namespace {

template <std::size_t N>
void ReadAll(const COptionValues& values, const std::array<const char*, N>& names,
             std::array<DWORD, N>& members) {
  for (std::size_t i = 0; i < N; ++i) values.Read(names[i], &members[i]);
}

template <std::size_t N>
std::vector<std::pair<const char*, DWORD>> Pairs(const std::array<const char*, N>& names,
                                                 const std::array<DWORD, N>& members) {
  std::vector<std::pair<const char*, DWORD>> pairs;
  for (std::size_t i = 0; i < N; ++i) pairs.emplace_back(names[i], members[i]);
  return pairs;
}

}  // namespace

DWORD LinkPortValue(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<DWORD>(value);
}

void CDlgOptionGeneralModel::LoadSettings() {
  const COptionValues option(ORLEN_OPTION_KEY);
  option.Read("Default Page", &m_values.strPageZone);
  option.Read("Confira URL", &m_values.strConfira);
  option.Read("Forward Tel", &m_values.strForward);
  option.Read("DID Redirect", &m_values.strDidRedirect);
  option.Read("Blk Calls To", &m_values.strBlockedTarget);
  option.Read("Blk Calls Auto Drop", &m_values.bAutoDrop);
  m_values.strPasscode = ReadStationPassword();
  const COptionValues link(KESTREL_KEY);
  if (link.IsRead()) {
    link.Read("IP Address", &m_values.strLinkAddress);
    DWORD port = 0;
    if (link.Read("Port No", &port)) m_values.strLinkPort = std::to_string(port);
  }
  m_loaded = m_values;
}

BOOL CDlgOptionGeneralModel::IsChanged() {
  GENERALVALUES& v = m_values;
  for (std::string* text : {&v.strPageZone, &v.strConfira, &v.strLinkAddress, &v.strForward,
                            &v.strLinkPort, &v.strPasscode, &v.strDidRedirect})
    *text = TrimBlanks(*text);
  const GENERALVALUES& old = m_loaded;
  const bool linkChanged = !EqualNoCase(v.strLinkAddress, old.strLinkAddress) ||
                           !EqualNoCase(v.strLinkPort, old.strLinkPort);
  m_bLinkChanged = linkChanged ? 1 : 0;
  return !EqualNoCase(v.strPageZone, old.strPageZone) ||
         !EqualNoCase(v.strConfira, old.strConfira) || !EqualNoCase(v.strForward, old.strForward) ||
         !EqualNoCase(v.strDidRedirect, old.strDidRedirect) || linkChanged ||
         !EqualNoCase(v.strPasscode, old.strPasscode) ||
         !EqualNoCase(v.strBlockedTarget, old.strBlockedTarget) || v.bAutoDrop != old.bAutoDrop;
}

void CDlgOptionGeneralModel::SaveSettings(const OptionBoxes& boxes) {
  {
    const COptionKey option(ORLEN_OPTION_KEY);
    if (option.IsOpen()) {
      option.Write("Default Page", m_values.strPageZone);
      option.Write("Confira URL", m_values.strConfira);
      option.Write("Forward Tel", m_values.strForward);
      option.Write("DID Redirect", m_values.strDidRedirect);
      if (m_values.strPasscode.size() != PASSCODE_LENGTH) {
        boxes(OptionBox{IDS_INVALID_STN_PASSCODE, MB_ICONEXCLAMATION, {}, {}});
      } else if (const DialogVerdict verdict = StoreStationPasscode(m_values.strPasscode);
                 verdict.textId != 0) {
        boxes(OptionBox{verdict.textId, verdict.type, {}, {}});
      }
      option.Write("Blk Calls To", m_values.strBlockedTarget);
      option.Write("Blk Calls Auto Drop", m_values.bAutoDrop);
    }
  }
  // KESTREL's key belongs to its installation: opened, never created.
  const COptionKey link(KESTREL_KEY);
  if (!link.IsOpen() || !m_bLinkChanged) return;
  if (boxes(OptionBox{
          IDS_LINK_CONFIRM, MB_YESNO, {m_values.strLinkAddress, m_values.strLinkPort}, {}}) !=
      IDYES)
    return;
  link.Write("IP Address", m_values.strLinkAddress);
  link.Write("Port No", LinkPortValue(m_values.strLinkPort));
  boxes(OptionBox{IDS_LINK_RESTART, MB_ICONINFORMATION, {}, {}});
}

void CDlgOptionKeyTelephoneModel::LoadSettings() {
  ReadAll(COptionValues(ORLEN_OPTION_KEY), NAMES, m_values);
  m_loaded = m_values;
}

void CDlgOptionKeyTelephoneModel::SaveSettings(const OptionBoxes& boxes) {
  const COptionKey option(ORLEN_OPTION_KEY);
  if (option.IsOpen()) option.WriteAll(Pairs(NAMES, m_values), boxes);
}

void CDlgOptionColumnsModel::LoadSettings() {
  ReadAll(COptionValues(OrlenKey("Active")), ACTIVE_NAMES, m_values.active);
  ReadAll(COptionValues(OrlenKey("Held")), HELD_NAMES, m_values.held);
  ReadAll(COptionValues(OrlenKey("Incoming")), INCOMING_NAMES, m_values.incoming);
  m_loaded = m_values;
}

BOOL CDlgOptionColumnsModel::IsChanged() {
  m_bActiveChanged = m_values.active != m_loaded.active;
  m_bHeldChanged = m_values.held != m_loaded.held;
  m_bIncomingChanged = m_values.incoming != m_loaded.incoming;
  return m_bActiveChanged || m_bHeldChanged || m_bIncomingChanged;
}

void CDlgOptionColumnsModel::SaveSettings(const OptionBoxes& boxes) {
  // A view's key is made when missing: the view shows every column until it has one.
  const OptionBoxes quiet = [](const OptionBox&) { return IDOK; };
  if (m_bActiveChanged) {
    const COptionKey key(OrlenKey("Active"), true);
    if (key.IsOpen()) key.WriteAll(Pairs(ACTIVE_NAMES, m_values.active), boxes);
  }
  if (m_bHeldChanged) {
    const COptionKey key(OrlenKey("Held"), true);
    if (key.IsOpen()) key.WriteAll(Pairs(HELD_NAMES, m_values.held), quiet);
  }
  if (m_bIncomingChanged) {
    auto names = INCOMING_NAMES;
    names[3] = "DID";
    const COptionKey key(OrlenKey("Incoming"), true);
    if (key.IsOpen()) key.WriteAll(Pairs(names, m_values.incoming), quiet);
  }
}

void CDlgOptionDisplayModel::LoadSettings() {
  const COptionValues option(ORLEN_OPTION_KEY);
  option.Read("Info Message", &m_values.bInfoMessage);
  option.Read("Info Msg Count", &m_values.nMsgCount);
  option.Read("Info Help", &m_values.bInfoHelp);
  option.Read("Blf Type", &m_values.nBlfType);
  option.Read("DID or Queue", &m_values.nDidOrQueue);
  option.Read("Hide Total Station", &m_values.bHideTotalStation);
  option.Read("Hide Total Trunk", &m_values.bHideTotalTrunk);
  m_loaded = m_values;
}

BOOL CDlgOptionDisplayModel::IsChanged() {
  m_bBlfTypeChanged = m_values.nBlfType != m_loaded.nBlfType;
  return m_values != m_loaded;
}

void CDlgOptionDisplayModel::SaveSettings(const OptionBoxes& boxes) {
  const COptionKey option(ORLEN_OPTION_KEY);
  if (!option.IsOpen()) return;
  option.WriteAll({{"Info Message", m_values.bInfoMessage},
                   {"Info Msg Count", m_values.nMsgCount},
                   {"Info Help", m_values.bInfoHelp},
                   {"BLF Type", m_values.nBlfType},
                   {"DID or Queue", m_values.nDidOrQueue},
                   {"Hide Total Station", m_values.bHideTotalStation},
                   {"Hide Total Trunk", m_values.bHideTotalTrunk}},
                  boxes);
}

void CDlgOptionContactInfoModel::LoadSettings() {
  const COptionValues pbook(OrlenKey("PBook"));
  pbook.Read("Internal", &m_values.bInternal);
  pbook.Read("External", &m_values.bExternal);
  pbook.Read("Outbound", &m_values.bOutbound);
  pbook.Read("CLI", &m_values.bCLI);
  m_loaded = m_values;
}

void CDlgOptionContactInfoModel::SaveSettings(const OptionBoxes& boxes) {
  const COptionKey pbook(OrlenKey("PBook"));
  if (!pbook.IsOpen()) return;
  pbook.WriteAll({{"Internal", m_values.bInternal},
                  {"External", m_values.bExternal},
                  {"Outbound", m_values.bOutbound},
                  {"CLI", m_values.bCLI}},
                 boxes);
}

void CDlgOptionCallControlModel::LoadSettings() {
  m_nOnAnswer = ReadOptionDword("On Answer");
  m_nLoaded = m_nOnAnswer;
}

void CDlgOptionCallControlModel::SaveSettings(const OptionBoxes&) {
  const COptionKey option(ORLEN_OPTION_KEY);
  if (option.IsOpen()) option.Write("On Answer", m_nOnAnswer);
}

void CDlgOptionAdvancedModel::LoadSettings() {
  m_bLimit = ReadOptionDword("Option Limit");
  m_bLoadedLimit = m_bLimit;
  m_bStored = IsOptionPasswordStored();
}

BOOL CDlgOptionAdvancedModel::IsChanged() {
  m_strPassword = TrimBlanks(m_strPassword);
  // Typed again in other letter case, the password matches the stored one and is kept.
  m_bNewPassword = !m_strPassword.empty() && !MatchOptionPassword(m_strPassword);
  return m_bLimit != m_bLoadedLimit || m_bNewPassword;
}

void CDlgOptionAdvancedModel::DropLimitWithoutPassword() {
  if (m_bLimit && m_strPassword.empty() && !m_bStored) m_bLimit = 0;
}

void CDlgOptionAdvancedModel::SaveSettings(const OptionBoxes&) {
  {
    const COptionKey option(ORLEN_OPTION_KEY);
    if (!option.IsOpen()) return;
    option.Write("Option Limit", m_bLimit);
  }
  if (m_bNewPassword) StoreOptionPassword(m_strPassword);
}
