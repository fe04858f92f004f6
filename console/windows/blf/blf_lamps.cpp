/*
 * Fill walks the member lines and then the member speed dials, adding one table item and one row
 * for each lamp it keeps, then sorts the rows and rebuilds the line-to-row index. A row refers to
 * its item by table position, so sorting or removing rows leaves the table untouched. Lookups go
 * from row to item to the live line or record, and so show current data, not the text and state
 * stored at the fill. The view mode rules are separate: they choose between totals, speed dials,
 * list and cards, and remember which of the last two to return to.
 */
#include "windows/blf/blf_lamps.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "console/helpers.h"
#include "console/speed_dials.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "ui/strings.h"
#include "win/registry.h"

namespace {

constexpr BYTE kForwardAll = 1;
// Forward types 1 to 7 have a text at IDS_FORWARD_BASE plus the type; 0 and anything above 7 add
// no forward line.
constexpr BYTE kLastForwardType = 7;

std::string Lower(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Bracketed(const std::string& number, const std::string& name) {
  return "[" + number + "] " + name;
}

bool Matches(const CLampFilter* filter, const std::string& number, const std::string& name) {
  if (!filter) return true;
  // An empty filter text is a prefix of everything and so keeps every lamp.
  return QString::fromStdString(filter->byName ? name : number)
      .startsWith(QString::fromStdString(filter->text), Qt::CaseInsensitive);
}

// A group name against a string-table name, by the group rules' case rule.
bool IsGroup(const std::string& group, UINT id) { return EqualNoCase(group, ui::LoadString(id)); }

bool IsTotalGroup(const std::string& group) {
  const std::string total = ui::LoadString(IDS_TOTAL);
  // An empty string-table text would be a prefix of every group name, hence the check. The prefix
  // test is case-sensitive, while the two whole-name tests ignore case.
  return (!total.empty() && group.compare(0, total.size(), total) == 0) ||
         IsGroup(group, IDS_TOTAL_STATION) || IsGroup(group, IDS_TOTAL_TRUNK_GROUP);
}

bool IsListOrCards(int mode) { return mode == BLF_MODE_LIST || mode == BLF_MODE_CARDS; }

}  // namespace

std::string FormatStringArg(const std::string& format, const std::string& argument) {
  // A percent sign not followed by a placeholder letter is stepped over: "5% of %u" with "3" skips
  // the sign at 1, replaces the one at 6 and gives "5% of 3". The inserted argument is not scanned
  // again.
  for (std::size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 1)) {
    if (at + 1 < format.size() && std::strchr("sud", format[at + 1]))
      return format.substr(0, at) + argument + format.substr(at + 2);
  }
  return format;
}

std::string GetDeviceInfoText(const LINERECORD& line) {
  std::vector<std::string> parts;
  if (line.vacantMsgNumber != 0) parts.push_back(line.strVacantMsg);
  if (line.forwardType != 0 && line.forwardType <= kLastForwardType)
    parts.push_back(
        FormatStringArg(ui::LoadString(IDS_FORWARD_BASE + line.forwardType), line.strForwardDest));
  if (line.dwVoiceMailCount > 0)
    parts.push_back(
        FormatStringArg(ui::LoadString(IDS_VOICE_MAIL), std::to_string(line.dwVoiceMailCount)));
  parts.push_back(line.strNote);
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // The break goes in front of a part once there is text, so empty parts leave neither blank
    // lines nor a trailing break.
    if (!text.empty()) text += "\n";
    text += part;
  }
  return text;
}

LampState CBLFLamps::LineState(const LINERECORD& line) {
  return LineLampState(line.dwLampState, line.bLocked, line.dwForwardState,
                       line.forwardType == kForwardAll);
}

void CBLFLamps::Clear() {
  m_items.clear();
  m_rows.clear();
  m_rowOfLine.clear();
}

int CBLFLamps::Fill(DWORD blfType, DWORD sortOn, const CLampFilter* filter) {
  Clear();
  int leftOut = 0;
  const auto add = [&](CLampItem item, std::string text, LampState state) {
    // A full table does not end the walk: the remaining members are counted, so 10003 members give
    // 10000 rows and a result of 3. As lines are added first, speed dials are the first to lose
    // their place.
    if (static_cast<int>(m_items.size()) >= BLF_MAX_LAMPS) {
      ++leftOut;
      return;
    }
    const int entry = static_cast<int>(m_items.size());
    m_items.push_back(item);
    m_rows.push_back({entry, std::move(text), state});
  };
  // A filtered list shows names even for the numbers-only type, since the match may have been made
  // on the name.
  const bool numbersOnly = blfType == BLF_TYPE_NUMBERS && !filter;
  if (m_pTapi) {
    for (int i = std::max(m_pTapi->GetFirstLineIndex(), 0); i < m_pTapi->GetLineEnd(); ++i) {
      const LINERECORD& line = m_pTapi->m_pLines[static_cast<std::size_t>(i)];
      if (!line.bGroupMember || !Matches(filter, line.strAddress, line.strLineName)) continue;
      add({BLF_LAMP_LINE, static_cast<DWORD>(i)},
          numbersOnly ? line.strAddress : Bracketed(line.strAddress, line.strLineName),
          LineState(line));
    }
  }
  if (m_pSpeedDials) {
    for (const auto& record : *m_pSpeedDials) {
      if (!record->bGroupMember || !Matches(filter, record->strTel, record->strName)) continue;
      add({BLF_LAMP_SPEED, record->nKey},
          numbersOnly ? record->strTel : Bracketed(record->strTel, record->strName),
          SpeedDialLampState(record->kind));
    }
  }
  // Stable, so lamps with equal keys keep the order in which they were added.
  std::stable_sort(m_rows.begin(), m_rows.end(),
                   [&](const CLampRow& a, const CLampRow& b) { return Less(a, b, sortOn); });
  // Must follow the sort, which changes the row numbers that the index stores.
  IndexLines();
  return leftOut;
}

void CBLFLamps::IndexLines() {
  if (m_pTapi) m_rowOfLine.assign(static_cast<std::size_t>(std::max(m_pTapi->GetLineEnd(), 0)), -1);
  // Walking upwards lets the lowest row win, should a line have more than one.
  for (int row = RowCount() - 1; row >= 0; --row) {
    const CLampItem& item =
        m_items[static_cast<std::size_t>(m_rows[static_cast<std::size_t>(row)].entry)];
    if (item.kind == BLF_LAMP_LINE && item.value < m_rowOfLine.size())
      m_rowOfLine[item.value] = row;
  }
}

void CBLFLamps::RemoveRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  // The item stays in the table, because erasing it would shift the positions that other rows
  // hold. Rows below move up by one, so the index is rebuilt.
  m_rows.erase(m_rows.begin() + row);
  IndexLines();
}

std::string CBLFLamps::KeyOf(const CLampItem& item, DWORD sortOn) const {
  if (item.kind == BLF_LAMP_LINE) {
    const LINERECORD& line = m_pTapi->m_pLines[item.value];
    return Lower(sortOn == 1 ? line.strLineName : line.strAddress);
  }
  const CSpeedDialRecord* record = m_pSpeedDials->FindByKey(item.value);
  // A speed dial whose record is gone gets an empty key and sorts before the other speed dials.
  if (!record) return {};
  return Lower(sortOn == 1 ? record->strName : record->strTel);
}

bool CBLFLamps::Less(const CLampRow& a, const CLampRow& b, DWORD sortOn) const {
  const CLampItem& left = m_items[static_cast<std::size_t>(a.entry)];
  const CLampItem& right = m_items[static_cast<std::size_t>(b.entry)];
  if (left.kind != right.kind) return left.kind == BLF_LAMP_LINE;
  // Keys are compared as text, not as numbers: "1000" comes before "200".
  return KeyOf(left, sortOn) < KeyOf(right, sortOn);
}

// Counts the members at their source, so neither a filter nor the table's limit lowers the result.
int CBLFLamps::CountGroupLamps() const {
  int count = 0;
  if (m_pTapi)
    for (int i = std::max(m_pTapi->GetFirstLineIndex(), 0); i < m_pTapi->GetLineEnd(); ++i)
      count += m_pTapi->m_pLines[static_cast<std::size_t>(i)].bGroupMember ? 1 : 0;
  if (m_pSpeedDials)
    for (const auto& record : *m_pSpeedDials) count += record->bGroupMember ? 1 : 0;
  return count;
}

const CLampItem* CBLFLamps::ItemOfRow(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return &m_items[static_cast<std::size_t>(m_rows[static_cast<std::size_t>(row)].entry)];
}

BYTE CBLFLamps::GetLamp(int row, DWORD* value) const {
  const CLampItem* item = ItemOfRow(row);
  if (!item) return BLF_NO_LAMP;
  if (value) *value = item->value;
  return item->kind;
}

LINERECORD* CBLFLamps::LineOfRow(int row) const {
  const CLampItem* item = ItemOfRow(row);
  // The line index was stored at the last fill and the session may have changed since, so it is
  // checked again before use.
  if (!item || item->kind != BLF_LAMP_LINE || !m_pTapi ||
      !m_pTapi->IsValidLine(static_cast<int>(item->value)))
    return nullptr;
  return &m_pTapi->m_pLines[item->value];
}

CSpeedDialRecord* CBLFLamps::SpeedDialOfRow(int row) const {
  const CLampItem* item = ItemOfRow(row);
  if (!item || item->kind != BLF_LAMP_SPEED || !m_pSpeedDials) return nullptr;
  return m_pSpeedDials->FindByKey(item->value);
}

int CBLFLamps::FindRowOfLine(int line) const {
  if (line < 0 || line >= static_cast<int>(m_rowOfLine.size())) return -1;
  return m_rowOfLine[static_cast<std::size_t>(line)];
}

LampState CBLFLamps::StateOfRow(int row) const {
  if (const LINERECORD* line = LineOfRow(row)) return LineState(*line);
  if (const CSpeedDialRecord* record = SpeedDialOfRow(row)) return SpeedDialLampState(record->kind);
  return LAMP_UNKNOWN;
}

std::string CBLFLamps::FullTextOfRow(int row) const {
  if (const LINERECORD* line = LineOfRow(row))
    return Bracketed(line->strAddress, line->strLineName);
  if (const CSpeedDialRecord* record = SpeedDialOfRow(row))
    return Bracketed(record->strTel, record->strName);
  return {};
}

std::string CBLFLamps::FieldOfRow(int row, UINT field) const {
  if (const LINERECORD* line = LineOfRow(row)) {
    if (field == IDC_FIND_NUMBER) return line->strAddress;
    // Any field other than number or name yields the note.
    return field == IDC_FIND_NAME ? line->strLineName : line->strNote;
  }
  if (const CSpeedDialRecord* record = SpeedDialOfRow(row)) {
    if (field == IDC_FIND_NUMBER) return record->strTel;
    return field == IDC_FIND_NAME ? record->strName : record->strNote;
  }
  return {};
}

int CBLFLamps::FindNext(const std::string& lowerText, UINT field, int start) const {
  const int count = RowCount();
  if (count == 0) return -1;
  // With 5 rows and start 3, the order is 4, 0, 1, 2, 3. With start 4, first becomes 5 and wraps
  // to 0, so row 4 is again tried last.
  int first = start < 0 ? 0 : start + 1;
  if (first >= count) first = 0;
  // To the end, then once more from the top up to the first candidate: the starting lamp is
  // tried last.
  for (int step = 0; step < count; ++step) {
    const int row = (first + step) % count;
    if (Lower(FieldOfRow(row, field)).find(lowerText) != std::string::npos) return row;
  }
  return -1;
}

void CBLFViewMode::Load() {
  DWORD viewType = BLF_MODE_LIST;
  // A missing value and one above 3 both fall back to the list.
  if (!win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_BLF_KEY, BLF_VIEW_TYPE, &viewType) ||
      viewType > BLF_MODE_CARDS)
    viewType = BLF_MODE_LIST;
  nViewMode = static_cast<int>(viewType);
  // The preference holds list or cards, never the total or speed mode, because it is what ordinary
  // groups return to.
  nPreferred = IsListOrCards(nViewMode) ? nViewMode : static_cast<int>(BLF_MODE_LIST);
  nBlfType = ReadOptionDword(OPT_BLF_TYPE);
}

void CBLFViewMode::ApplyGroupRules(const std::string& group, bool atStart, int shownCount) {
  const bool wasLarge = shownCount >= BLF_CARD_LIMIT;
  if (IsTotalGroup(group)) {
    if (IsListOrCards(nViewMode)) nPreferred = nViewMode;
    nViewMode = BLF_MODE_TOTAL;
  } else if (IsGroup(group, IDS_SPEED)) {
    // After a large group the current list may have been forced by ApplyLoadedCount, so it does
    // not overwrite the preference. At start no group has been shown yet and the loaded mode
    // counts as it is.
    if (IsListOrCards(nViewMode) && (atStart || !wasLarge)) nPreferred = nViewMode;
    nViewMode = BLF_MODE_SPEED;
  } else if (!atStart && (!IsListOrCards(nViewMode) || wasLarge)) {
    // Undoes a forced list: cards with 150 lamps become a list with cards preferred, and the next
    // ordinary group goes back to cards until its own count is applied.
    nViewMode = nPreferred;
  }
}

void CBLFViewMode::ApplyLoadedCount(int count) {
  // 99 lamps stay as cards; 100 are listed.
  if (count >= BLF_CARD_LIMIT && nViewMode == BLF_MODE_CARDS) {
    nPreferred = BLF_MODE_CARDS;
    nViewMode = BLF_MODE_LIST;
  }
}

bool CBLFViewMode::OnOptionChange(DWORD blfType, int lampCount) {
  nBlfType = blfType;
  if (blfType == BLF_TYPE_CARDS) {
    if (!IsListOrCards(nViewMode) || lampCount > BLF_CARD_LIMIT) {
      // The cards cannot be built now, so the wish is kept for the next ordinary group.
      nPreferred = BLF_MODE_CARDS;
      return false;
    }
    nViewMode = BLF_MODE_CARDS;
    return true;
  }
  if (IsListOrCards(nViewMode)) nViewMode = BLF_MODE_LIST;
  return false;
}

DWORD CBLFViewMode::SavedViewType() const {
  // With the cards option set, cards are stored even while a large group or a total is on screen,
  // so a temporary mode is not what the next Load finds.
  return nBlfType == BLF_TYPE_CARDS ? DWORD{BLF_MODE_CARDS} : static_cast<DWORD>(nViewMode);
}
