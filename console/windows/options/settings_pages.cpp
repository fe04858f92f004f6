/*
 * Loads, compares and saves the option pages made of single values: texts, switches and numbers
 * kept in the registry. LoadSettings fills a page's members and keeps a second copy to compare
 * with; IsChanged, as written here, also sets flags that SaveSettings goes by. It therefore has to
 * run after the controls' values are taken and before saving. A value that COptionValues cannot
 * deliver keeps its earlier content in both copies, so it is no change by itself. The general page
 * writes to a second key as well and asks the operator before it does.
 */
#include "windows/options/settings_pages.h"

#include "console/helpers.h"
#include "console/option_password.h"
#include "win/dialog_codes.h"
#include "windows/dialogs/identity_dialogs.h"

namespace {

// One N is deduced from both arrays, so a list of names and its members cannot differ in length
// without a compile error.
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

// Reads digits up to the first other character: "5060" gives 5060, "80a" gives 80, and an empty
// text gives 0. The check after each digit keeps value far below the 64-bit limit, and
// "4294967296", one above the DWORD range, gives 0.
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
  option.Read(OPT_DEFAULT_PAGE, &m_values.strPageZone);
  option.Read(OPT_CONFIRA_URL, &m_values.strConfira);
  option.Read(OPT_FORWARD_TEL, &m_values.strForward);
  option.Read(OPT_DID_REDIRECT, &m_values.strDidRedirect);
  option.Read(OPT_BLK_CALLS_TO, &m_values.strBlockedTarget);
  option.Read(OPT_BLK_CALLS_AUTO_DROP, &m_values.bAutoDrop);
  m_values.strPasscode = ReadStationPassword();
  const COptionValues link(KESTREL_KEY);
  if (link.IsRead()) {
    link.Read(KESTREL_IP_ADDRESS, &m_values.strLinkAddress);
    DWORD port = 0;
    // The port is a DWORD in the registry but text on the page; LinkPortValue turns it back on
    // saving.
    if (link.Read(KESTREL_PORT_NO, &port)) m_values.strLinkPort = std::to_string(port);
  }
  m_loaded = m_values;
}

// Trims texts of m_values in place, so SaveSettings stores them trimmed. Letter case alone is no
// change: "ABC" against a loaded "abc" is not reported. m_bLinkChanged is kept apart because only
// a new address or port makes SaveSettings ask about the link.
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
      option.Write(OPT_DEFAULT_PAGE, m_values.strPageZone);
      option.Write(OPT_CONFIRA_URL, m_values.strConfira);
      option.Write(OPT_FORWARD_TEL, m_values.strForward);
      option.Write(OPT_DID_REDIRECT, m_values.strDidRedirect);
      // A passcode of the wrong length is reported and left out, while the remaining values are
      // still written. A verdict with textId 0 brings no box.
      if (m_values.strPasscode.size() != PASSCODE_LENGTH) {
        boxes(OptionBox{IDS_INVALID_PASSCODE, MB_ICONEXCLAMATION, {}, {}});
      } else if (const DialogVerdict verdict = StoreStationPasscode(m_values.strPasscode);
                 verdict.textId != 0) {
        boxes(OptionBox{verdict.textId, verdict.type, {}, {}});
      }
      option.Write(OPT_BLK_CALLS_TO, m_values.strBlockedTarget);
      option.Write(OPT_BLK_CALLS_AUTO_DROP, m_values.bAutoDrop);
    }
  }
  // KESTREL's key belongs to its installation: opened, never created.
  const COptionKey link(KESTREL_KEY, COptionKey::OpenOnly);
  if (!link.IsOpen() || !m_bLinkChanged) return;
  // An answer other than Yes leaves the stored address and port as they are; the values of the
  // first key are already written by then.
  if (boxes(OptionBox{
          IDS_LINK_CONFIRM, MB_YESNO, {m_values.strLinkAddress, m_values.strLinkPort}, {}}) !=
      IDYES)
    return;
  link.Write(KESTREL_IP_ADDRESS, m_values.strLinkAddress);
  link.Write(KESTREL_PORT_NO, LinkPortValue(m_values.strLinkPort));
  boxes(OptionBox{IDS_LINK_RESTART, MB_ICONINFORMATION, {}, {}});
}

void CDlgOptionKeyTelephoneModel::LoadSettings() {
  ReadAll(COptionValues(ORLEN_OPTION_KEY), NAMES, m_values);
  m_loaded = m_values;
}

void CDlgOptionKeyTelephoneModel::SaveSettings(const OptionBoxes& boxes) {
  const COptionKey option(ORLEN_OPTION_KEY);
  option.WriteAll(Pairs(NAMES, m_values), boxes);
}

void CDlgOptionColumnsModel::LoadSettings() {
  ReadAll(COptionValues(ORLEN_ACTIVE_KEY), ACTIVE_NAMES, m_values.active);
  ReadAll(COptionValues(ORLEN_HELD_KEY), HELD_NAMES, m_values.held);
  ReadAll(COptionValues(ORLEN_INCOMING_KEY), INCOMING_NAMES, m_values.incoming);
  m_loaded = m_values;
}

// Sets a flag for each group and not just the joint answer, because SaveSettings writes only the
// groups whose flag is set. The three comparisons are made before the return, so that an early
// difference cannot leave a later flag stale.
BOOL CDlgOptionColumnsModel::IsChanged() {
  m_bActiveChanged = m_values.active != m_loaded.active;
  m_bHeldChanged = m_values.held != m_loaded.held;
  m_bIncomingChanged = m_values.incoming != m_loaded.incoming;
  return m_bActiveChanged || m_bHeldChanged || m_bIncomingChanged;
}

void CDlgOptionColumnsModel::SaveSettings(const OptionBoxes& boxes) {
  const OptionBoxes quiet = [](const OptionBox&) { return IDOK; };
  if (m_bActiveChanged) {
    const COptionKey key(ORLEN_ACTIVE_KEY);
    key.WriteAll(Pairs(ACTIVE_NAMES, m_values.active), boxes);
  }
  if (m_bHeldChanged) {
    const COptionKey key(ORLEN_HELD_KEY);
    key.WriteAll(Pairs(HELD_NAMES, m_values.held), quiet);
  }
  if (m_bIncomingChanged) {
    auto names = INCOMING_NAMES;
    names[3] = "DID";
    const COptionKey key(ORLEN_INCOMING_KEY);
    key.WriteAll(Pairs(names, m_values.incoming), quiet);
  }
}

void CDlgOptionDisplayModel::LoadSettings() {
  const COptionValues option(ORLEN_OPTION_KEY);
  option.Read(OPT_INFO_MESSAGE, &m_values.bInfoMessage);
  option.Read(OPT_INFO_MSG_COUNT, &m_values.nMsgCount);
  option.Read(OPT_INFO_HELP, &m_values.bInfoHelp);
  option.Read(OPT_BLF_TYPE, &m_values.nBlfType);
  option.Read(OPT_DID_OR_QUEUE, &m_values.nDidOrQueue);
  option.Read(OPT_HIDE_TOTAL_STATION, &m_values.bHideTotalStation);
  option.Read(OPT_HIDE_TOTAL_TRUNK, &m_values.bHideTotalTrunk);
  m_loaded = m_values;
}

BOOL CDlgOptionDisplayModel::IsChanged() {
  // Kept in a flag of its own, since the return value does not tell a new BLF type from another
  // change on the page.
  m_bBlfTypeChanged = m_values.nBlfType != m_loaded.nBlfType;
  return m_values != m_loaded;
}

void CDlgOptionDisplayModel::SaveSettings(const OptionBoxes& boxes) {
  const COptionKey option(ORLEN_OPTION_KEY);
  if (!option.IsOpen()) return;
  option.WriteAll({{OPT_INFO_MESSAGE, m_values.bInfoMessage},
                   {OPT_INFO_MSG_COUNT, m_values.nMsgCount},
                   {OPT_INFO_HELP, m_values.bInfoHelp},
                   {OPT_BLF_TYPE, m_values.nBlfType},
                   {OPT_DID_OR_QUEUE, m_values.nDidOrQueue},
                   {OPT_HIDE_TOTAL_STATION, m_values.bHideTotalStation},
                   {OPT_HIDE_TOTAL_TRUNK, m_values.bHideTotalTrunk}},
                  boxes);
}

void CDlgOptionContactInfoModel::LoadSettings() {
  const COptionValues pbook(ORLEN_PBOOK_KEY);
  pbook.Read(PBOOK_INTERNAL, &m_values.bInternal);
  pbook.Read(PBOOK_EXTERNAL, &m_values.bExternal);
  pbook.Read(PBOOK_OUTBOUND, &m_values.bOutbound);
  pbook.Read(PBOOK_CLI, &m_values.bCLI);
  m_loaded = m_values;
}

void CDlgOptionContactInfoModel::SaveSettings(const OptionBoxes& boxes) {
  const COptionKey pbook(ORLEN_PBOOK_KEY);
  pbook.WriteAll({{PBOOK_INTERNAL, m_values.bInternal},
                  {PBOOK_EXTERNAL, m_values.bExternal},
                  {PBOOK_OUTBOUND, m_values.bOutbound},
                  {PBOOK_CLI, m_values.bCLI}},
                 boxes);
}

void CDlgOptionCallControlModel::LoadSettings() {
  m_nOnAnswer = ReadOptionDword(OPT_ON_ANSWER);
  m_nLoaded = m_nOnAnswer;
}

void CDlgOptionCallControlModel::SaveSettings(const OptionBoxes& boxes) {
  COptionKey(ORLEN_OPTION_KEY).WriteAll({{OPT_ON_ANSWER, m_nOnAnswer}}, boxes);
}

void CDlgOptionAdvancedModel::LoadSettings() {
  m_bLimit = ReadOptionDword(OPT_OPTION_LIMIT);
  m_bLoadedLimit = m_bLimit;
  m_bStored = IsOptionPasswordStored();
}

BOOL CDlgOptionAdvancedModel::IsChanged() {
  // Trimmed before the match, so blanks alone count as no new password and leave the stored one in
  // place.
  m_strPassword = TrimBlanks(m_strPassword);
  // Typed again in other letter case, the password matches the stored one and is kept.
  m_bNewPassword = !m_strPassword.empty() && !MatchOptionPassword(m_strPassword);
  return m_bLimit != m_bLoadedLimit || m_bNewPassword;
}

// A limit with neither a typed nor a stored password would ask for one that does not exist, so it
// is switched off; either kind of password keeps it on.
void CDlgOptionAdvancedModel::DropLimitWithoutPassword() {
  if (m_bLimit && m_strPassword.empty() && !m_bStored) m_bLimit = 0;
}

void CDlgOptionAdvancedModel::SaveSettings(const OptionBoxes&) {
  {
    const COptionKey option(ORLEN_OPTION_KEY);
    // Leaving here also skips the password, so neither half of the page is stored when the key
    // cannot be opened.
    if (!option.IsOpen()) return;
    option.Write(OPT_OPTION_LIMIT, m_bLimit);
  }
  if (m_bNewPassword) StoreOptionPassword(m_strPassword);
}
