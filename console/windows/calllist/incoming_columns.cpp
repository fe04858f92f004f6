/*
 * Keeps a shown flag and a width for each incoming column and turns them into list positions,
 * display widths and insert or delete steps. Load fills both arrays from the registry, and
 * SaveWidths writes only the widths back. IsShown is the one test of visibility, so Shown, IndexOf
 * and EditsFrom agree on which columns the list has. Two helpers build the cell texts for joined
 * strings and waiting times.
 */
#include "windows/calllist/incoming_columns.h"

#include <cstdio>

#include "console/string_ids.h"
#include "win/registry.h"

namespace {

constexpr const char* kFlagNames[] = {"CID", "Did", "Duration", "Detail"};
// Value names are compared without regard to case: "DID Width" is the stored "Did Width".
constexpr const char* kWidthNames[] = {"CID Width", "DID Width", "Duration Width", "Detail Width"};
constexpr UINT kHeaderIds[] = {IDS_COLUMN_CID, IDS_COLUMN_DID, IDS_COLUMN_DURATION,
                               IDS_COLUMN_DETAIL};

}  // namespace

const char* CIncomingColumns::FlagName(IncomingColumn column) { return kFlagNames[Slot(column)]; }
const char* CIncomingColumns::WidthName(IncomingColumn column) { return kWidthNames[Slot(column)]; }
UINT CIncomingColumns::HeaderId(IncomingColumn column) { return kHeaderIds[Slot(column)]; }

void CIncomingColumns::LoadFlags() {
  for (IncomingColumn column : INCOMING_COLUMNS) {
    DWORD value = 1;
    // A failed read leaves the slot untouched, so calling this again keeps the flag already held.
    if (win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY, FlagName(column), &value))
      m_shown[Slot(column)] = value;
  }
}

void CIncomingColumns::Load() {
  LoadFlags();
  for (IncomingColumn column : INCOMING_COLUMNS) {
    DWORD value = 0;
    if (win::RegReadDword(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY, WidthName(column), &value))
      m_width[Slot(column)] = static_cast<int>(value);
  }
}

int CIncomingColumns::SaveWidths() const {
  if (!win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY)) return -1;
  int saved = 0;
  for (IncomingColumn column : {IncomingColumn::CID, IncomingColumn::DID, IncomingColumn::Detail,
                                IncomingColumn::Duration}) {
    const bool written =
        win::RegWriteDword(HKEY_LOCAL_MACHINE, ORLEN_INCOMING_KEY, WidthName(column),
                           static_cast<DWORD>(m_width[Slot(column)]));
    if (column == IncomingColumn::CID && !written) saved = 1;
  }
  return saved;
}

bool CIncomingColumns::IsShown(IncomingColumn column) const {
  // The key column stays whatever "CID" says: without it no row could be inserted.
  return column == IncomingColumn::CID || m_shown[Slot(column)] != 0;
}

int CIncomingColumns::DisplayWidth(IncomingColumn column, int fitWidth) const {
  const int width = m_width[Slot(column)];
  return width < 1 ? fitWidth : width;
}

const char* CIncomingColumns::SampleText(IncomingColumn column) {
  switch (column) {
    case IncomingColumn::CID: return CALL_NUMBER_SAMPLE;
    case IncomingColumn::DID: return CALL_DID_SAMPLE;
    case IncomingColumn::Duration: return CALL_DURATION_SAMPLE;
    case IncomingColumn::Detail: return "";
  }
  return "";
}

std::vector<IncomingColumn> CIncomingColumns::Shown() const {
  std::vector<IncomingColumn> shown;
  for (IncomingColumn column : INCOMING_COLUMNS) {
    if (IsShown(column)) shown.push_back(column);
  }
  return shown;
}

int CIncomingColumns::IndexOf(IncomingColumn column) const {
  int index = 0;
  for (IncomingColumn shown : INCOMING_COLUMNS) {
    // Hidden columns don't count: with DID hidden, Duration is list column 1, not 2.
    if (!IsShown(shown)) continue;
    if (shown == column) return index;
    ++index;
  }
  return -1;
}

std::vector<CIncomingColumnEdit> CIncomingColumns::EditsFrom(const CIncomingColumns& before) const {
  std::vector<CIncomingColumnEdit> edits;
  // Starts at 1 because the CID column is always shown at 0 and never needs an edit.
  int n = 1;
  for (IncomingColumn column :
       {IncomingColumn::DID, IncomingColumn::Duration, IncomingColumn::Detail}) {
    const bool was = before.IsShown(column);
    const bool is = IsShown(column);
    if (is && !was) edits.push_back({CIncomingColumnEdit::Insert, n, column});
    if (was && !is) edits.push_back({CIncomingColumnEdit::Delete, n, column});
    // Counts only columns that are in the new list, so each index holds once the earlier edits are
    // applied. Hiding DID and Duration together gives Delete 1 twice: after the first, Duration
    // has moved to 1.
    if (is) ++n;
  }
  return edits;
}

std::string JoinCallTexts(const std::string& first, const std::string& second) {
  // With second empty the joining blank is trimmed below; with first empty it stays in front of
  // second.
  std::string text = first + " " + second;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string FormatWaitingTime(std::time_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // Only the hours are left unwrapped: 90061 seconds give 25:01:01.
  std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}
