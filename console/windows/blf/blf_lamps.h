#pragma once
// The BLF view's plain side: the lamp item table and the rows of one fill (member lines, then
// member speed dials, sorted), the search over them, the device-information text, and the view
// mode with its group rules and saved settings. A lamp names its line by the line index and its
// speed dial by the record's key, never by the record itself, so a record that a reload freed
// is found missing instead of read.
#include <string>
#include <vector>

#include "console/blf_context.h"
#include "console/option_names.h"
#include "windows/blf/lamp_state.h"

class CSpeedDialList;
class CSpeedDialRecord;
class CTAPILine;
struct LINERECORD;

// The lamp item table's room; a fill stops there.
inline constexpr int BLF_MAX_LAMPS = 10000;
// Groups of this many lamps or more are shown as a list, not as cards.
inline constexpr int BLF_CARD_LIMIT = 100;
inline constexpr BYTE BLF_NO_LAMP = 2;

// Find-bar fields.
inline constexpr UINT IDC_FIND_NUMBER = 1020;
inline constexpr UINT IDC_FIND_NAME = 1021;
inline constexpr UINT IDC_FIND_NOTE = 1022;

struct CLampItem {
  BYTE kind = BLF_LAMP_LINE;  // BLF_LAMP_LINE or BLF_LAMP_SPEED
  DWORD value = 0;            // the line index, or the speed-dial record's key
};

struct CLampRow {
  int entry = 0;  // the row's item data: its lamp item's index in the table
  std::string text;
  LampState state = LAMP_IDLE;
};

// Which lamps a filtered fill keeps: those whose name (or number) begins with the text.
struct CLampFilter {
  bool byName = false;
  std::string text;  // the find text's first n characters
};

// The device-information text of a line: station message, forward, voice mail and note, one
// per line; empty parts are left out.
std::string GetDeviceInfoText(const LINERECORD& line);
// The first "%s", "%u" or "%d" of a string-table text replaced by the argument.
std::string FormatStringArg(const std::string& format, const std::string& argument);

class CBLFLamps {
 public:
  void SetSources(CTAPILine* tapi, const CSpeedDialList* speedDials) {
    m_pTapi = tapi;
    m_pSpeedDials = speedDials;
  }

  // Refills the table and the rows from the group members and sorts the rows (sortOn 0 by
  // number, 1 by name). blfType 2 shows numbers only; a filter shows "[number] name" always.
  // The number of members left out because the table was full.
  int Fill(DWORD blfType, DWORD sortOn, const CLampFilter* filter = nullptr);
  void Clear();
  // Takes the row out of the list; its lamp item is no longer shown.
  void RemoveRow(int row);
  // Member lines plus member speed dials.
  int CountGroupLamps() const;

  const std::vector<CLampRow>& Rows() const { return m_rows; }
  CLampRow& Row(int row) { return m_rows[static_cast<std::size_t>(row)]; }
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  const CLampItem* ItemOfRow(int row) const;
  // The kind of the row's lamp with its value; BLF_NO_LAMP for no row.
  BYTE GetLamp(int row, DWORD* value) const;
  // The row's line, or its speed-dial record while it still exists; null otherwise.
  LINERECORD* LineOfRow(int row) const;
  CSpeedDialRecord* SpeedDialOfRow(int row) const;

  // The row showing that line; -1 when none.
  int FindRowOfLine(int line) const;
  // The state and "[number] name" text of the row's lamp as it is now.
  LampState StateOfRow(int row) const;
  std::string FullTextOfRow(int row) const;
  // Number, name or note (IDC_FIND_*) of the row's lamp.
  std::string FieldOfRow(int row, UINT field) const;
  // The next row after start (-1: from the top) whose field holds the lower-case text, walking
  // to the end and then from the top up to start itself; -1 when none.
  int FindNext(const std::string& lowerText, UINT field, int start) const;

  static LampState LineState(const LINERECORD& line);

 private:
  void IndexLines();
  bool Less(const CLampRow& a, const CLampRow& b, DWORD sortOn) const;
  std::string KeyOf(const CLampItem& item, DWORD sortOn) const;

  CTAPILine* m_pTapi = nullptr;
  const CSpeedDialList* m_pSpeedDials = nullptr;
  std::vector<CLampItem> m_items;
  std::vector<CLampRow> m_rows;
  std::vector<int> m_rowOfLine;  // by line index, -1 for a line without a row
};

enum BLFViewMode { BLF_MODE_TOTAL = 0, BLF_MODE_SPEED = 1, BLF_MODE_LIST = 2, BLF_MODE_CARDS = 3 };
// Option "Blf Type".
enum BLFType { BLF_TYPE_CARDS = 0, BLF_TYPE_LIST = 1, BLF_TYPE_NUMBERS = 2 };

// The view mode, the presentation to return to, and the BLF type, with the rules that move
// between them.
struct CBLFViewMode {
  int nViewMode = BLF_MODE_LIST;
  int nPreferred = BLF_MODE_LIST;
  DWORD nBlfType = BLF_TYPE_CARDS;

  // "View Type" (2 when missing) and Option "Blf Type".
  void Load();
  // The group rules for the group about to be shown; shownCount is the lamp count of the group
  // shown so far (not used at start).
  void ApplyGroupRules(const std::string& group, bool atStart, int shownCount);
  // A group of BLF_CARD_LIMIT lamps or more is listed, its cards kept as the preference.
  void ApplyLoadedCount(int count);
  // The option's new BLF type; true when the cards are to be built.
  bool OnOptionChange(DWORD blfType, int lampCount);
  // What OnDestroy stores as "View Type".
  DWORD SavedViewType() const;
  bool IsCards() const { return nViewMode == BLF_MODE_CARDS; }
};
