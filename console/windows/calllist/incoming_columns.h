#pragma once
// The incoming list's columns: which are shown, in what order, how wide, as the "Incoming" key
// holds them, and the edits an option change makes to the list's columns.
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "console/option_names.h"
#include "win/types.h"

// What a column must show whole when no width is stored: the longest caller number, a DID and
// a waiting time. A name goes on the number's second line.
inline constexpr const char* CALL_NUMBER_SAMPLE = "00000000000000000000";
inline constexpr const char* CALL_DID_SAMPLE = "00000000";
inline constexpr const char* CALL_DURATION_SAMPLE = "00:00:00";
inline constexpr const char* CALL_STATE_SAMPLE = "Conference";

// In list order; the CID column is always column 0, as every row is inserted through it.
enum class IncomingColumn { CID = 0, DID = 1, Duration = 2, Detail = 3 };
inline constexpr std::array<IncomingColumn, 4> INCOMING_COLUMNS = {
    IncomingColumn::CID, IncomingColumn::DID, IncomingColumn::Duration, IncomingColumn::Detail};

struct CIncomingColumnEdit {
  enum Kind { Insert, Delete } kind;
  int index;
  IncomingColumn column;
  bool operator==(const CIncomingColumnEdit&) const = default;
};

class CIncomingColumns {
 public:
  // Registry names.
  static const char* FlagName(IncomingColumn column);
  static const char* WidthName(IncomingColumn column);
  static UINT HeaderId(IncomingColumn column);
  // The text the column's default width is made for (empty: its header alone).
  static const char* SampleText(IncomingColumn column);

  // The four flags and widths as stored; a value that cannot be read keeps its default
  // (shown, width 0).
  void Load();
  void LoadFlags();
  // Writes the four widths when the key exists (it is never created): 0 when written, -1 when
  // the key is missing, 1 when "CID Width" could not be written (the others are still written).
  int SaveWidths() const;

  bool IsShown(IncomingColumn column) const;
  void SetShown(IncomingColumn column, bool shown) { m_shown[Slot(column)] = shown ? 1 : 0; }
  int StoredWidth(IncomingColumn column) const { return m_width[Slot(column)]; }
  void SetStoredWidth(IncomingColumn column, int width) { m_width[Slot(column)] = width; }
  // A stored width below 1 gives fitWidth, the width that fits the column's content.
  int DisplayWidth(IncomingColumn column, int fitWidth) const;
  // A free-text column (no sample) without a stored width takes the room the others leave.
  bool FillsRoom(IncomingColumn column) const {
    return !*SampleText(column) && StoredWidth(column) < 1;
  }

  // The shown columns in list order.
  std::vector<IncomingColumn> Shown() const;
  // The list column of a shown column, -1 when hidden.
  int IndexOf(IncomingColumn column) const;
  // The edits that turn the list of `before` into the list of this, in the order to apply them.
  std::vector<CIncomingColumnEdit> EditsFrom(const CIncomingColumns& before) const;

 private:
  static int Slot(IncomingColumn column) { return static_cast<int>(column); }
  std::array<DWORD, 4> m_shown = {1, 1, 1, 1};
  std::array<int, 4> m_width = {0, 0, 0, 0};
};

// "%s %s" of the two texts, blanks at the end removed.
std::string JoinCallTexts(const std::string& first, const std::string& second);
// H:MM:SS of a wait, at least two digits each; hours go on past 24. A negative wait is 0.
std::string FormatWaitingTime(std::time_t seconds);
