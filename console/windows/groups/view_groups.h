#pragma once
// The list of BLF groups beside the BLF view. Picking a row makes that group current (the BLF
// view then shows its lamps); user groups are renamed in place and deleted from the context
// menu, and lamps dropped on a user group are copied into it.
#include <QListWidget>
#include <QPointer>
#include <string>

#include "windows/calllist/drop_mark.h"
#include "windows/frame/console_pane.h"
#include "windows/groups/group_rows.h"
#include "windows/groups/groups_document.h"

class QMimeData;

class CViewGroups : public CConsolePane {
 public:
  CViewGroups();
  ~CViewGroups() override;

  BOOL Create() override;
  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void LoadGroupList();
  void OnGroupNewFromDoc(WPARAM isStation, LPARAM position);
  void OnStationGroupHided(LPARAM position);
  void OnBLFGroupChanged();
  void OnOptionChange();
  void OnGroupDelete();
  void OnGroupRename();
  void OnGroupRefresh();
  void OnClick(int row);
  void OnSetFocus();
  // The context menu's entries as they would show for the selected row.
  CGroupMenuState MenuState() const;
  // Keys typed in the view (vk 0: a typed character); true when the key was taken.
  bool PreTranslateKey(WPARAM vk, const std::string& text);

  // Label editing: FALSE when the row's name may not be edited. End: the text the operator
  // typed, null when the edit was cancelled; TRUE when the row took the text.
  BOOL OnBeginLabelEdit(int row);
  BOOL OnEndLabelEdit(const std::string* text);
  bool IsEditing() const { return m_bEditing; }

  // A lamp drop at a row (-1 outside the rows); true when lamps were copied.
  bool OnDrop(int row, const QMimeData* data);
  // While lamps are dragged over a row: framed when the row's group would take them.
  void MarkDrop(int row);
  void ClearDropMark();
  // Null until lamps were first dragged over a group that takes them.
  const CDropMark* GetDropMark() const { return m_pDropMark; }

  int GetRowCount() const;
  std::string GetRowText(int row) const;
  int GetSelectedRow() const;
  bool IsInitialised() const { return m_bInitialised; }
  const CGroupRows& Rows() const { return m_rows; }
  QListWidget* GetList() const { return m_pList; }
  // The narrowest the pane may be and still show "*Total Station", the longest of the groups
  // every office has, whole beside a vertical scroll bar.
  int MinimumWidth() const;

 private:
  IGroupsViewDocument* Document();
  void AppendRows(bool skipOutgoing);
  void SelectRow(int row);
  void MakeRowZeroCurrent();
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);
  void ReadHideFlags(bool* hideStation, bool* hideTrunk) const;

  CGroupRows m_rows;
  bool m_bEditing = false;
  std::string m_strOldName;
  int m_nEditRow = -1;
  bool m_bInitialised = false;
  QPointer<QListWidget> m_pList;
  QPointer<CDropMark> m_pDropMark;
};
