#pragma once
// A report list with one column edited through a drop-down list over the cell (CInPlaceList):
// the first click on a row selects it, the second on its editable cell opens the drop-down.
// Only a choice the operator made is written: a drop-down that loses the focus before the
// operator picked anything (a stray click elsewhere, the window deactivated) changes nothing.
#include <QComboBox>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

inline constexpr UINT IDC_INPLACE_LIST = 101;
inline constexpr int INPLACE_MIN_COLUMN_WIDTH = 10;

// The drop-down's choice as plain data.
class CInPlaceChoice {
 public:
  // initialSelection -1: the first choice that begins with initialText (without regard to
  // case), else choice 0.
  CInPlaceChoice(std::vector<std::string> choices, int initialSelection, std::string initialText);

  int InitialIndex() const { return m_nInitial; }
  const std::vector<std::string>& Choices() const { return m_choices; }
  // The operator moved the selection, or closed the list on a choice / pressed Return.
  void OnOperatorSelect(int index);
  void OnCancel() { m_bCancelled = true; }
  // The text to write when the edit ends: none when cancelled, when the operator chose
  // nothing, or when the choice is the cell's text already.
  std::optional<std::string> Result() const;

 private:
  std::vector<std::string> m_choices;
  std::string m_strInitial;
  int m_nInitial = 0;
  int m_nChosen = -1;
  bool m_bCancelled = false;
};

class CEditListCtrl;

class CInPlaceList : public QComboBox {
 public:
  CInPlaceList(CEditListCtrl& list, int row, int column, CInPlaceChoice choice);

  int Row() const { return m_nRow; }
  int Column() const { return m_nColumn; }
  const CInPlaceChoice& Choice() const { return m_choice; }
  // Ends the edit once: the result goes to the list, then the drop-down closes.
  void EndEdit();
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  CEditListCtrl& m_list;
  int m_nRow;
  int m_nColumn;
  CInPlaceChoice m_choice;
  bool m_bEnded = false;
};

class CEditListCtrl : public QTreeWidget {
 public:
  // The owner's choices for a cell, and what it does with an edit's text: false puts the
  // cell back to its text before the edit.
  using ChoicesFn = std::function<std::vector<std::string>()>;
  using EndEditFn = std::function<bool(int row, int column, const std::string& text)>;

  CEditListCtrl() = default;
  void SetOwner(UINT ownerId, int editableColumn) {
    m_nOwner = ownerId;
    m_nEditColumn = editableColumn;
  }
  void SetChoices(ChoicesFn choices) { m_choicesFn = std::move(choices); }
  void SetEndEdit(EndEditFn endEdit) { m_endEditFn = std::move(endEdit); }
  UINT GetOwnerId() const { return m_nOwner; }
  int GetEditableColumn() const { return m_nEditColumn; }

  // The row under a point of the viewport and its column (-1, -1 for none).
  int HitTestEx(const QPoint& point, int* column) const;
  // Opens the drop-down over the cell; null when the cell is not there or too narrow.
  CInPlaceList* EditSubLabel(int row, int column, int initialSelection = -1);
  CInPlaceList* GetInPlaceList() const { return m_pInPlace; }
  // From the drop-down: the text chosen, or none when nothing is to be written.
  void OnEndLabelEdit(int row, int column, const std::optional<std::string>& text);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  UINT m_nOwner = 0;
  int m_nEditColumn = -1;
  ChoicesFn m_choicesFn;
  EndEditFn m_endEditFn;
  CInPlaceList* m_pInPlace = nullptr;
};
