/*
 * Holds the data behind the list pages and moves it between the registry, the station group table
 * and the running console. A page's LoadSettings fills its members, the controls alter them,
 * IsChanged finds a difference and SaveSettings writes it. The toolbar page needs that order,
 * since its IsChanged copies the ticks that SaveSettings writes. Colours are compared with the
 * live set instead of a loaded copy, and saving updates that set. The caller list neither reads
 * nor writes storage: it edits its own copy and hands the entries over through CollectEntries.
 */
#include "windows/options/list_pages.h"

#include <algorithm>
#include <cstdio>

#include "console/castrel_doc.h"
#include "console/db_session.h"
#include "console/helpers.h"
#include "console/trace_log.h"
#include "win/dialog_codes.h"

namespace {

// Red goes into the low byte, green into the second and blue into the third, the layout that
// ColourText takes apart: Rgb(87, 123, 188) is 0xBC7B57.
constexpr DWORD Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// Loaded in this order, and written in it.
constexpr std::array<const char*, TOOLBAR_BUTTONS> kToolbarOrder = {"Answer",
                                                                    "Callback",
                                                                    "Camp On",
                                                                    "Conference",
                                                                    "Dial",
                                                                    "Hold",
                                                                    "Leave Message",
                                                                    "OHVA",
                                                                    "Page",
                                                                    "Park",
                                                                    "Park Orbit",
                                                                    "Record",
                                                                    "Redirect",
                                                                    "Release",
                                                                    "Retrieve",
                                                                    "Transfer",
                                                                    "VoiceMail Transfer",
                                                                    "Complete Transfer",
                                                                    "Redial",
                                                                    "Repeat Last Action"};
// Links a registry name to its row, as the two orders differ: "Answer" comes first in
// kToolbarOrder but is row 1. Callers index with the result unchecked, so a name in kToolbarOrder
// must also stand in TOOLBAR_ROWS.
int ToolbarRow(const char* value) {
  for (int row = 0; row < TOOLBAR_BUTTONS; ++row)
    if (EqualNoCase(TOOLBAR_ROWS[row].value, value)) return row;
  return -1;
}

// Folds only A to Z, so "abc" and "ABC" rank equal. The constructor's sort and the search in Add
// must share this order, or new entries would land in the wrong place.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return fold(x) < fold(y);
  });
}

}  // namespace

// Position matters: m_checks and m_flags are indexed by row, and RestoreInitialSetup ticks the
// first seven, Dial to Park. Moving a row across that limit changes the initial setup.
const std::array<TOOLBARROW, TOOLBAR_BUTTONS> TOOLBAR_ROWS = {{
    {11001, "Dial"},          {11002, "Answer"},
    {11003, "Release"},       {11004, "Hold"},
    {11006, "Retrieve"},      {11007, "Transfer"},
    {11008, "Park"},          {11026, "Park Orbit"},
    {11009, "Conference"},    {11010, "Page"},
    {11011, "Camp On"},       {11012, "VoiceMail Transfer"},
    {11013, "Record"},        {11014, "Callback"},
    {11015, "Leave Message"}, {11016, "Redirect"},
    {11017, "OHVA"},          {11027, "Complete Transfer"},
    {11028, "Redial"},        {11029, "Repeat Last Action"},
}};

// A missing value leaves its flag as it was. A stored 2 shows unticked, and as m_checks then holds
// 0 against the 2, IsChanged reports a change.
void CDlgOptionToolbarModel::LoadSettings() {
  const COptionValues toolbar(ORLEN_TOOLBAR_KEY);
  for (const char* value : kToolbarOrder) toolbar.Read(value, &m_flags[ToolbarRow(value)]);
  for (int row = 0; row < TOOLBAR_BUTTONS; ++row) m_checks[row] = m_flags[row] == 1 ? 1 : 0;
}

// Takes the ticks over into m_flags, which is what SaveSettings writes. A second call therefore
// returns FALSE, so the first answer must be kept.
BOOL CDlgOptionToolbarModel::IsChanged() {
  const bool changed = m_checks != m_flags;
  m_flags = m_checks;
  return changed;
}

void CDlgOptionToolbarModel::SaveSettings(const OptionBoxes& boxes) {
  const COptionKey toolbar(ORLEN_TOOLBAR_KEY);
  std::vector<std::pair<const char*, DWORD>> values;
  for (const char* value : kToolbarOrder) values.emplace_back(value, m_flags[ToolbarRow(value)]);
  toolbar.WriteAll(values, boxes);
}

void CDlgOptionToolbarModel::RestoreInitialSetup() {
  for (int row = 0; row < TOOLBAR_BUTTONS; ++row)
    m_checks[row] = row < TOOLBAR_INITIALLY_SHOWN ? 1 : 0;
}

void CDlgOptionToolbarModel::DiscardChange() {
  // Read leaves a flag alone when its value is missing; without the zeroing, ticks copied by
  // IsChanged would survive the reload.
  m_flags.fill(0);
  LoadSettings();
}

const std::array<COLOURROW, OPTION_COLOURS> COLOUR_ROWS = {{
    {"Title Bk", &CONSOLECOLOURS::crTitleBk, Rgb(87, 123, 188), 1138, 1139, "Background:"},
    {"Title Text", &CONSOLECOLOURS::crTitleText, Rgb(255, 255, 255), 1140, 1142, "Text:"},
    {"Title Fs", &CONSOLECOLOURS::crTitleFs, Rgb(245, 163, 10), 1141, 1143, "Focused:"},
    {"DND Bk", &CONSOLECOLOURS::crDNDBk, Rgb(180, 180, 180), 1183, 1171, "DND/ Locked:"},
    {"ForwardAll Bk", &CONSOLECOLOURS::crForwardAllBk, Rgb(102, 205, 255), 1178, 1173,
     "Forward All:"},
    {"Offering Bk", &CONSOLECOLOURS::crOfferingBk, Rgb(153, 204, 102), 1182, 1172, "Offering:"},
    {"OnHold Bk", &CONSOLECOLOURS::crOnHoldBk, Rgb(232, 232, 100), 1181, 1177, "On Hold:"},
    {"Busy Bk", &CONSOLECOLOURS::crBusyBk, Rgb(245, 163, 10), 1180, 1179, "Busy:"},
    {"Busy Ext Bk", &CONSOLECOLOURS::crBusyExtBk, Rgb(245, 0, 0), 1186, 1187,
     "External Connection:"},
    {"Ext In Bk", &CONSOLECOLOURS::crExtInBk, Rgb(198, 252, 158), 1151, 1149, "Inbound:"},
    {"Ext Out Bk", &CONSOLECOLOURS::crExtOutBk, Rgb(255, 181, 106), 1152, 1150, "Outbound:"},
}};

CDlgOptionColorModel::CDlgOptionColorModel(CONSOLECOLOURS& inUse) : m_inUse(inUse) {
  for (int i = 0; i < OPTION_COLOURS; ++i) m_colours[i] = m_inUse.*COLOUR_ROWS[i].inUse;
}

BOOL CDlgOptionColorModel::IsChanged() {
  for (int i = 0; i < OPTION_COLOURS; ++i)
    if (m_colours[i] != m_inUse.*COLOUR_ROWS[i].inUse) return TRUE;
  return FALSE;
}

void CDlgOptionColorModel::SaveSettings(const OptionBoxes&) {
  for (int i = 0; i < OPTION_COLOURS; ++i) {
    DWORD& inUse = m_inUse.*COLOUR_ROWS[i].inUse;
    if (m_colours[i] == inUse) continue;
    // A failed write is not reported: the colour is in use for this run all the same.
    WriteWinPosString(COLOUR_ROWS[i].value, ColourText(m_colours[i]));
    inUse = m_colours[i];
  }
}

void CDlgOptionColorModel::RestoreInitialColor() {
  for (int i = 0; i < OPTION_COLOURS; ++i) m_colours[i] = COLOUR_ROWS[i].initial;
}

// 0xBC7B57 gives "87,123,188". The longest text, "255,255,255", takes 12 bytes with its
// terminator, so 16 are enough.
std::string CDlgOptionColorModel::ColourText(DWORD colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%u,%u,%u", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

const std::array<FLEXFEATURE, 32> FLEX_FEATURES = {{
    {20100, 32812}, {20101, 32839}, {20102, 32840}, {20103, 32841}, {20104, 32842}, {20105, 32818},
    {20106, 32843}, {20107, 32844}, {20108, 32813}, {20109, 32814}, {20110, 32815}, {20111, 32816},
    {20112, 32817}, {20113, 32834}, {20114, 32835}, {20115, 32845}, {20116, 32846}, {20117, 32819},
    {20118, 32830}, {20119, 32831}, {20120, 32826}, {20121, 32827}, {20122, 32809}, {20123, 32772},
    {20124, 32823}, {20125, 32824}, {20126, 32825}, {20127, 32810}, {20128, 32853}, {20129, 32854},
    {20130, 32855}, {20131, 32856},
}};

void CDlgOptionFunctionKeyModel::LoadSettings() {
  const COptionValues flex(ORLEN_FLEXKEY_KEY);
  for (int i = 0; i < FLEX_KEYS; ++i) flex.Read(FLEX_KEY_NAMES[i], &m_ids[i]);
  // Copied after the reads, so a key without a stored value is equal on both sides and does not
  // count as changed.
  m_loaded = m_ids;
}

void CDlgOptionFunctionKeyModel::SaveSettings(const OptionBoxes& boxes) {
  std::vector<std::pair<const char*, DWORD>> values;
  for (int i = 0; i < FLEX_KEYS; ++i) values.emplace_back(FLEX_KEY_NAMES[i], m_ids[i]);
  COptionKey(ORLEN_FLEXKEY_KEY).WriteAll(values, boxes);
}

std::string CDlgOptionFunctionKeyModel::Label(const std::string& commandText) {
  const auto lineBreak = commandText.find('\n');
  return lineBreak == std::string::npos ? commandText : commandText.substr(lineBreak + 1);
}

void CDlgOptionStationGroupModel::LoadSettings() {
  m_rows.clear();
  if (!m_pConfig || !m_pConfig->IsOpen()) return;
  static constexpr const char* kSelect =
      "SELECT Tel, Name, [Checked] FROM StnGroup WHERE [Use]=TRUE";
  TraceLog("[CDlgOptionStationGroup::OnInitDialog] SQL : %s", kSelect);
  m_pConfig->Select(kSelect, MAX_STATION_GROUPS, [&](const CDBRow& row) {
    if (m_rows.size() >= MAX_STATION_GROUPS) return;
    // A stored -1 becomes 1, so both marks start as 0 or 1 and later compare by value.
    const DWORD checked = row.Long(2) != 0 ? 1 : 0;
    m_rows.push_back({row.Text(0, OPTION_MAX_TEXT, false), row.Text(1, OPTION_MAX_TEXT, false),
                      checked, checked});
  });
}

BOOL CDlgOptionStationGroupModel::IsChanged() {
  return std::any_of(m_rows.begin(), m_rows.end(),
                     [](const Row& row) { return row.bChecked != row.bInitial; });
}

void CDlgOptionStationGroupModel::SaveSettings(const OptionBoxes&) {
  if (!m_pConfig || !m_pConfig->IsOpen()) return;
  for (const Row& row : m_rows) {
    if (row.bChecked == row.bInitial) continue;
    // An empty m_show is treated as a failure, since calling it would throw. The loop goes on, so
    // one group that cannot be shown or hidden does not hold up the others.
    if (!m_show || m_show(row.bChecked, row.tel, row.name) != 0) continue;
    TraceLog(
        "[CDlgOptionStationGroup::SaveSettings] SQL : UPDATE StnGroup SET [Checked]=%d "
        "WHERE Tel='%s'",
        static_cast<int>(row.bChecked), row.tel.c_str());
    // Errors are not the operator's to see: the row keeps its old mark and shows it next time.
    m_pConfig->Execute("UPDATE StnGroup SET [Checked]=? WHERE Tel=?",
                       {std::int64_t{row.bChecked}, row.tel});
  }
}

CDlgOptionCidModel::CDlgOptionCidModel(UINT fullTextId, const std::vector<std::string>& entries)
    : m_entries(entries), m_nFullTextId(fullTextId) {
  std::stable_sort(m_entries.begin(), m_entries.end(), LessNoCase);
  // One flag per entry: Add and Remove must change both vectors at the same index, or the
  // selection would point at other numbers.
  m_selected.assign(m_entries.size(), false);
}

// The limit is tested before the text, so with ten entries even a blank or already listed one
// brings the box and FALSE.
BOOL CDlgOptionCidModel::Add(const std::string& text, const OptionBoxes& boxes) {
  if (m_entries.size() >= MAX_CID_ENTRIES) {
    boxes(OptionBox{m_nFullTextId, MB_ICONEXCLAMATION, {}, {}});
    return FALSE;
  }
  const std::string cid = TrimBlanks(text);
  if (cid.empty()) return TRUE;
  const auto listed =
      std::find_if(m_entries.begin(), m_entries.end(),
                   [&](const std::string& entry) { return EqualNoCase(entry, cid); });
  if (listed != m_entries.end()) {
    m_selected.assign(m_entries.size(), false);
    m_selected[listed - m_entries.begin()] = true;
    return TRUE;
  }
  const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), cid, LessNoCase);
  // Goes in first, as inserting into m_entries makes at invalid. With "100" and "300" listed,
  // "200" gets index 1 in both vectors.
  m_selected.insert(m_selected.begin() + (at - m_entries.begin()), false);
  m_entries.insert(at, cid);
  m_bChanged = 1;
  return TRUE;
}

void CDlgOptionCidModel::Remove() {
  // Runs from the end so that an erase shifts only entries already visited. The test i-- > 0 also
  // ends the loop at once on an empty list, where the unsigned index could not go below 0.
  for (std::size_t i = m_entries.size(); i-- > 0;) {
    if (!m_selected[i]) continue;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    m_selected.erase(m_selected.begin() + static_cast<std::ptrdiff_t>(i));
    m_bChanged = 1;
  }
}

// An emptied list returns 1 with nothing added, which tells it from an untouched list and its 0.
// Entries are appended, so a second call would put them into m_output twice.
DWORD CDlgOptionCidModel::CollectEntries() {
  if (m_bChanged) m_output.insert(m_output.end(), m_entries.begin(), m_entries.end());
  return m_bChanged;
}
