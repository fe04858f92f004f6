#pragma once
// The option pages built around a list: Toolbar, Color, Function Key, Station Group and the
// Blocked and Urgent/VIP caller lists.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "console/string_ids.h"
#include "windows/options/option_page.h"

class CDBSession;
// The colours the windows draw with, and those in use (console/castrel_doc.h).
struct CONSOLECOLOURS;
extern CONSOLECOLOURS g_Colours;

inline constexpr int TOOLBAR_BUTTONS = 20;
// The first rows of TOOLBAR_ROWS are the buttons an installation shows ("Restore Initial Setup").
inline constexpr int TOOLBAR_INITIALLY_SHOWN = 7;
struct TOOLBARROW {
  UINT textId;
  const char* value;
};
// In row order.
extern const std::array<TOOLBARROW, TOOLBAR_BUTTONS> TOOLBAR_ROWS;

class CDlgOptionToolbarModel : public COptionPage {
 public:
  void LoadSettings() override;
  BOOL IsChanged() override;
  void SaveSettings(const OptionBoxes& boxes) override;
  // "Restore Initial Setup": the first seven rows ticked; the flags stay as read.
  void RestoreInitialSetup();
  // "Discard Change": the rows as stored.
  void DiscardChange();

  // Row check states, 1 ticked.
  std::array<DWORD, TOOLBAR_BUTTONS> m_checks{};

 private:
  // Flags by row, as read; only 1 shows a button.
  std::array<DWORD, TOOLBAR_BUTTONS> m_flags{};
};

inline constexpr int OPTION_COLOURS = 11;
struct COLOURROW {
  const char* value;             // under WinPos
  DWORD CONSOLECOLOURS::*inUse;  // the colour in use
  DWORD initial;                 // "Restore Initial Color"
  int swatch, chooser;           // control ids
  const char* label;
};
// In the order they are saved.
extern const std::array<COLOURROW, OPTION_COLOURS> COLOUR_ROWS;

// The colours start from those in use; OK writes the ones that differ and puts them in use.
class CDlgOptionColorModel : public COptionPage {
 public:
  explicit CDlgOptionColorModel(CONSOLECOLOURS& inUse);
  BOOL IsChanged() override;
  void SaveSettings(const OptionBoxes& boxes) override;
  void RestoreInitialColor();
  // "%u,%u,%u" of red, green and blue.
  static std::string ColourText(DWORD colour);

  // By COLOUR_ROWS.
  std::array<DWORD, OPTION_COLOURS> m_colours{};

 private:
  CONSOLECOLOURS& m_inUse;
};

inline constexpr int FLEX_KEYS = 6;  // F7 to F12
inline constexpr std::array<const char*, FLEX_KEYS> FLEX_KEY_NAMES = {"F7",  "F8",  "F9",
                                                                      "F10", "F11", "F12"};
struct FLEXFEATURE {
  UINT labelId;
  UINT commandId;
};
// The choices after the empty one (command 0).
extern const std::array<FLEXFEATURE, 32> FLEX_FEATURES;

class CDlgOptionFunctionKeyModel : public COptionPage {
 public:
  void LoadSettings() override;
  BOOL IsChanged() override { return m_ids != m_loaded; }
  void SaveSettings(const OptionBoxes& boxes) override;
  // What a row shows for a command: its string after the first line break, or the whole
  // string; empty for 0 or an id without a string.
  static std::string Label(const std::string& commandText);

  // The command bound to F7 .. F12 (the rows' item data).
  std::array<DWORD, FLEX_KEYS> m_ids{};

 private:
  std::array<DWORD, FLEX_KEYS> m_loaded{};
};

// Shows (TRUE) or hides the station group in the BLF groups: 0 when done.
using ShowStationGroupFn =
    std::function<int(BOOL show, const std::string& tel, const std::string& name)>;
inline constexpr int MAX_STATION_GROUPS = 300;

class CDlgOptionStationGroupModel : public COptionPage {
 public:
  struct Row {
    std::string tel, name;
    DWORD bChecked = 0, bInitial = 0;
  };
  CDlgOptionStationGroupModel(CDBSession* config, ShowStationGroupFn show)
      : m_pConfig(config), m_show(std::move(show)) {}
  // The groups the exchange has, from StnGroup.
  void LoadSettings() override;
  BOOL IsChanged() override;
  // Each changed row shown or hidden at once; its mark stored when that worked.
  void SaveSettings(const OptionBoxes& boxes) override;

  std::vector<Row> m_rows;

 private:
  CDBSession* m_pConfig;
  ShowStationGroupFn m_show;
};

inline constexpr int MAX_CID_ENTRIES = 10;
inline constexpr int BLOCKED_CID_LIMIT = 19;

// Blocked CIDs and Urgent/VIP CIDs: a sorted list of at most ten number patterns.
class CDlgOptionCidModel {
 public:
  CDlgOptionCidModel(UINT fullTextId, const std::vector<std::string>& entries);
  // Add: FALSE, with the full-list box shown, when ten are listed. A blank text adds nothing;
  // one already listed (letter case aside) becomes the only selected entry.
  BOOL Add(const std::string& text, const OptionBoxes& boxes);
  // Remove: every selected entry.
  void Remove();
  // The entries to store when the list changed; returns the changed flag.
  DWORD CollectEntries();

  std::vector<std::string> m_entries;  // sorted
  std::vector<bool> m_selected;        // by entry
  std::vector<std::string> m_output;

 private:
  UINT m_nFullTextId;
  DWORD m_bChanged = 0;
};
