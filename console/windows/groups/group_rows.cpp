/*
 * Decides what the groups view shows and permits, from names, counts and flags alone, with no
 * widget involved. The first character of a name gives its kind, and the menu, label-edit, drop
 * and outgoing-filter decisions build on that kind. CGroupRows holds two hide flags, which shift
 * document indices to row indices.
 */
#include "windows/groups/group_rows.h"

#include "console/blf_groups.h"
#include "console/helpers.h"

namespace {

constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_HANGUL = 0x15;
constexpr WPARAM VK_PROCESSKEY = 0xE5;

}  // namespace

GroupKind GroupKindOf(const std::string& name) {
  if (!name.empty() && name[0] == '*') return GroupKind::System;
  if (!name.empty() && name[0] == '^') return GroupKind::Outgoing;
  return GroupKind::User;
}

// With "^Sales" selected, delete is offered and rename is not; an empty name or a "*" name leaves
// only the new-group entry, which depends on the count alone.
CGroupMenuState GroupMenuState(const std::string& selectedName, int groupCount) {
  CGroupMenuState state;
  state.newGroup = groupCount < BLF_MAX_GROUPS;
  if (selectedName.empty() || GroupKindOf(selectedName) == GroupKind::System) return state;
  state.deleteGroup = true;
  state.rename = GroupKindOf(selectedName) == GroupKind::User;
  return state;
}

bool CanEditGroupLabel(const std::string& name) {
  return !name.empty() && GroupKindOf(name) == GroupKind::User;
}

GroupDrop CheckGroupDrop(int row, const std::string& rowName, int groupCount,
                         const std::string& currentGroup) {
  if (row < 0 || row >= groupCount) return GroupDrop::Invalid;
  if (GroupKindOf(rowName) == GroupKind::System) return GroupDrop::System;
  if (GroupKindOf(rowName) == GroupKind::Outgoing) return GroupDrop::Outgoing;
  if (EqualNoCase(rowName, currentGroup)) return GroupDrop::Source;
  return GroupDrop::Accept;
}

GroupKey GroupKeyAction(WPARAM vk, bool editing) {
  switch (vk) {
    case 0: return editing ? GroupKey::Pass : GroupKey::PostChar;
    case VK_RETURN: return editing ? GroupKey::Pass : GroupKey::SelectFocused;
    case VK_DELETE:
    case VK_INSERT: return editing ? GroupKey::Pass : GroupKey::PostVirtualKey;
    // These two are posted even while a label is being edited, unlike the keys above.
    case VK_HANGUL:
    case VK_PROCESSKEY: return GroupKey::PostVirtualKey;
    default: return GroupKey::Pass;
  }
}

bool CGroupRows::IsHidden(const std::string& name) const {
  return (m_bHideStation && EqualNoCase(name, BLF_TOTAL_STATION)) ||
         (m_bHideTrunk && EqualNoCase(name, BLF_TOTAL_TRUNK));
}

std::vector<std::string> CGroupRows::RowsOf(const std::vector<std::string>& names,
                                            bool skipOutgoing) const {
  std::vector<std::string> rows;
  for (const std::string& name : names) {
    if (IsHidden(name)) continue;
    if (skipOutgoing && GroupKindOf(name) == GroupKind::Outgoing) continue;
    rows.push_back(name);
  }
  return rows;
}

// Counts down once for each hidden name ahead of the group. Index 5 with a default count of 3 and
// one total group hidden among names 0 to 4 gives row 4. An index equal to the list's size is
// still accepted, so a caller that reads the name must check for it.
int CGroupRows::RowIndexOf(int documentIndex, int defaultCount,
                           const std::vector<std::string>& names) const {
  if (documentIndex < defaultCount || documentIndex > static_cast<int>(names.size())) return -1;
  int row = documentIndex;
  for (int i = 0; i < documentIndex && i < static_cast<int>(names.size()); ++i)
    if (IsHidden(names[static_cast<std::size_t>(i)])) --row;
  return row;
}
