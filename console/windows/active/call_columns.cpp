/*
 * Keeps the flag and width of each list column in vectors indexed by column number, fills them
 * from the registry and writes the widths back. Column numbers are fixed, while list positions
 * count only the shown columns; IndexOf translates the first into the second. When flags change,
 * EditsFrom compares an earlier copy with this object and gives the steps that bring the list up
 * to date.
 */
#include "windows/active/call_columns.h"

#include "win/registry.h"

// Only the pointer to the key text is kept, so that text must outlive this object and its copies.
CCallColumns::CCallColumns(const char* key, std::vector<CCallColumnInfo> infos)
    : m_key(key),
      m_infos(std::move(infos)),
      m_shown(m_infos.size(), 1),
      m_width(m_infos.size(), 0) {}

DWORD ReadViewDword(const char* key, const char* name, DWORD fallback) {
  DWORD value = fallback;
  return win::RegReadDword(HKEY_LOCAL_MACHINE, key, name, &value) ? value : fallback;
}

void CCallColumns::LoadFlags() {
  for (int column = 0; column < Count(); ++column)
    m_shown[static_cast<size_t>(column)] = ReadViewDword(m_key, Info(column).flagName, 1);
}

void CCallColumns::Load() {
  LoadFlags();
  for (int column = 0; column < Count(); ++column)
    m_width[static_cast<size_t>(column)] =
        static_cast<int>(ReadViewDword(m_key, Info(column).widthName, 0));
}

int CCallColumns::SaveWidths() const {
  if (!win::RegKeyExists(HKEY_LOCAL_MACHINE, m_key)) return -1;
  int saved = 0;
  for (int column = 0; column < Count(); ++column) {
    const bool written = win::RegWriteDword(HKEY_LOCAL_MACHINE, m_key, Info(column).widthName,
                                            static_cast<DWORD>(StoredWidth(column)));
    if (column == 0 && !written) saved = 1;
  }
  return saved;
}

bool CCallColumns::IsShown(int column) const {
  // The key column stays whatever its flag says: without it no row could be inserted.
  return column == 0 || m_shown[static_cast<size_t>(column)] != 0;
}

int CCallColumns::DisplayWidth(int column, int fitWidth) const {
  const int width = StoredWidth(column);
  return width < 1 ? fitWidth : width;
}

std::vector<int> CCallColumns::Shown() const {
  std::vector<int> shown;
  for (int column = 0; column < Count(); ++column)
    if (IsShown(column)) shown.push_back(column);
  return shown;
}

int CCallColumns::IndexOf(int column) const {
  if (!IsShown(column)) return -1;
  int index = 0;
  // With column 1 hidden and 0, 2 and 3 shown, column 3 has two shown columns before it and gets
  // index 2.
  for (int before = 0; before < column; ++before) index += IsShown(before) ? 1 : 0;
  return index;
}

std::vector<CCallColumnEdit> CCallColumns::EditsFrom(const CCallColumns& before) const {
  std::vector<CCallColumnEdit> edits;
  // n is the position in the list as edited so far, so a delete does not advance it. Going from
  // columns 0, 1, 3 to 0, 2, 3 gives Delete at 1, then Insert at 1.
  int n = 1;
  for (int column = 1; column < Count(); ++column) {
    const bool was = before.IsShown(column);
    const bool is = IsShown(column);
    if (is && !was) edits.push_back({CCallColumnEdit::Insert, n, column});
    if (was && !is) edits.push_back({CCallColumnEdit::Delete, n, column});
    if (is) ++n;
  }
  return edits;
}
