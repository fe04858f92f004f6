#pragma once
// The columns of the active and held lists: which are shown, in what order, how wide, as the
// view's registry key holds them, and the edits an option change makes to the list's columns.
// Column 0 is the key column (CID): every row is inserted through it, so it is always shown.
#include <string>
#include <vector>

#include "win/types.h"

struct CCallColumnInfo {
  const char* flagName;
  const char* widthName;
  UINT headerId;
  bool rightAligned;
  // The text the default width is made for (empty: the header alone).
  const char* sample = "";
};

struct CCallColumnEdit {
  enum Kind { Insert, Delete } kind;
  int index;
  int column;
  bool operator==(const CCallColumnEdit&) const = default;
};

class CCallColumns {
 public:
  // The columns in list order; all shown, widths 0 until loaded.
  CCallColumns(const char* key, std::vector<CCallColumnInfo> infos);

  const char* Key() const { return m_key; }
  const CCallColumnInfo& Info(int column) const { return m_infos[static_cast<size_t>(column)]; }
  int Count() const { return static_cast<int>(m_infos.size()); }

  // A value that cannot be read keeps its default.
  void Load();
  void LoadFlags();
  // Writes the widths when the key exists (it is never created): 0 when written, -1 when the
  // key is missing, 1 when the key column's width could not be written.
  int SaveWidths() const;

  bool IsShown(int column) const;
  void SetShown(int column, bool shown) { m_shown[static_cast<size_t>(column)] = shown ? 1 : 0; }
  int StoredWidth(int column) const { return m_width[static_cast<size_t>(column)]; }
  void SetStoredWidth(int column, int width) { m_width[static_cast<size_t>(column)] = width; }
  // A stored width below 1 gives fitWidth, the width that fits the column's content.
  int DisplayWidth(int column, int fitWidth) const;
  // A free-text column (no sample) without a stored width takes the room the others leave.
  bool FillsRoom(int column) const { return !*Info(column).sample && StoredWidth(column) < 1; }

  std::vector<int> Shown() const;
  // The list column of a shown column, -1 when hidden.
  int IndexOf(int column) const;
  // The edits that turn the list of `before` into the list of this, in the order to apply them.
  std::vector<CCallColumnEdit> EditsFrom(const CCallColumns& before) const;

 private:
  const char* m_key;
  std::vector<CCallColumnInfo> m_infos;
  std::vector<DWORD> m_shown;
  std::vector<int> m_width;
};

// A DWORD of the key; fallback when it cannot be read.
DWORD ReadViewDword(const char* key, const char* name, DWORD fallback);
