#pragma once
// The rows of the groups view as plain data: which of the document's groups are listed, where a
// document group lands among the rows, what the operator may do with each kind of group, and
// which keys the view keeps. The widget only shows what this decides.
#include <string>
#include <vector>

#include "console/command_ids.h"
#include "console/string_ids.h"
#include "win/types.h"

// Menu 293 "Group" (its commands: console/command_ids.h).
inline constexpr UINT IDR_GROUP_MENU = 293;

inline constexpr int GROUP_NAME_LIMIT = 50;

enum class GroupKind {
  System,    // "*": the built-in and station groups, select only
  Outgoing,  // "^": written by the outgoing-BLF editor, select and delete
  User       // select, rename, delete, drop
};
GroupKind GroupKindOf(const std::string& name);

struct CGroupMenuState {
  bool newGroup = false;
  bool deleteGroup = false;
  bool rename = false;
};
// Empty name: no row selected.
CGroupMenuState GroupMenuState(const std::string& selectedName, int groupCount);

// Only user groups are renamed in place: an outgoing group's name is its table's in the
// outgoing-BLF editor, so its label is refused just as its menu entry is greyed.
bool CanEditGroupLabel(const std::string& name);

// Why a lamp drop on a row is refused; Accept when CopyDevices may run.
enum class GroupDrop { Accept, Invalid, System, Outgoing, Source };
GroupDrop CheckGroupDrop(int row, const std::string& rowName, int groupCount,
                         const std::string& currentGroup);

// What the view does with a key (virtual-key code, or a typed character when vk is 0).
enum class GroupKey { Pass, PostChar, SelectFocused, PostVirtualKey };
GroupKey GroupKeyAction(WPARAM vk, bool editing);

class CGroupRows {
 public:
  void SetHidden(bool hideTotalStation, bool hideTotalTrunk) {
    m_bHideStation = hideTotalStation;
    m_bHideTrunk = hideTotalTrunk;
  }
  bool HidesTotalStation() const { return m_bHideStation; }
  bool HidesTotalTrunk() const { return m_bHideTrunk; }
  // The total group is hidden by its flag.
  bool IsHidden(const std::string& name) const;
  // The document's names as rows; outgoing groups left out while they are unavailable.
  std::vector<std::string> RowsOf(const std::vector<std::string>& names,
                                  bool skipOutgoing = false) const;
  // The row a document group has, -1 for a built-in one (index below the default count).
  int RowIndexOf(int documentIndex, int defaultCount, const std::vector<std::string>& names) const;

 private:
  bool m_bHideStation = false;
  bool m_bHideTrunk = false;
};
