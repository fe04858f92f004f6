/*
 * Edits one cell of a list through a drop-down placed over it. A left click on the editable cell
 * of the current row queues EditSubLabel, which creates a CInPlaceList; Return, Escape, a closed
 * popup, lost focus or a scroll then lead to its EndEdit. That passes the result of CInPlaceChoice
 * to OnEndLabelEdit, which writes the cell and lets the owner's callback accept or refuse it.
 * m_pInPlace points to the open drop-down and is cleared before that widget is deleted.
 */
#include "windows/queue/edit_list_ctrl.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "console/trace_log.h"

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return QString::fromStdString(text).startsWith(QString::fromStdString(prefix),
                                                 Qt::CaseInsensitive);
}

}  // namespace

CInPlaceChoice::CInPlaceChoice(std::vector<std::string> choices, int initialSelection,
                               std::string initialText)
    : m_choices(std::move(choices)), m_strInitial(std::move(initialText)) {
  const int count = static_cast<int>(m_choices.size());
  // A valid index wins over the text. With the choices "", "Sales" and "Support", the text "su"
  // gives index 2; empty text or one without a match leaves index 0.
  if (initialSelection >= 0 && initialSelection < count) {
    m_nInitial = initialSelection;
  } else if (!m_strInitial.empty()) {
    for (int i = 0; i < count; ++i) {
      if (StartsWithNoCase(m_choices[static_cast<std::size_t>(i)], m_strInitial)) {
        m_nInitial = i;
        break;
      }
    }
  }
}

void CInPlaceChoice::OnOperatorSelect(int index) {
  // An index outside the choices, such as the -1 of an empty combo box, leaves an earlier choice
  // as it was.
  if (index >= 0 && index < static_cast<int>(m_choices.size())) m_nChosen = index;
}

std::optional<std::string> CInPlaceChoice::Result() const {
  if (m_bCancelled || m_nChosen < 0) return std::nullopt;
  const std::string& chosen = m_choices[static_cast<std::size_t>(m_nChosen)];
  // Compared exactly, unlike the search for the initial choice: "Sales" picked over "sales" is
  // written.
  if (chosen == m_strInitial) return std::nullopt;
  return chosen;
}

// A child of the viewport, so that its geometry uses the same coordinates as visualItemRect.
CInPlaceList::CInPlaceList(CEditListCtrl& list, int row, int column, CInPlaceChoice choice)
    : QComboBox(list.viewport()),
      m_list(list),
      m_nRow(row),
      m_nColumn(column),
      m_choice(std::move(choice)) {
  setFont(list.font());
  for (const std::string& text : m_choice.Choices()) addItem(QString::fromStdString(text));
  setCurrentIndex(m_choice.InitialIndex());
  // Only the operator's own moves (keys, a pick in the open list) count as a choice, not the
  // initial selection above.
  connect(this, &QComboBox::activated, this,
          [this](int index) { m_choice.OnOperatorSelect(index); });
}

void CInPlaceList::hidePopup() {
  QComboBox::hidePopup();
  // The list closed: the edit ends with what was picked in it, if anything.
  if (m_bEnded) return;
  // This may already end the edit through focusOutEvent; the call below then does nothing.
  m_list.setFocus();
  EndEdit();
}

void CInPlaceList::keyPressEvent(QKeyEvent* event) {
  TraceLog("CInPlaceList::PreTranslateMessage - WM_KEYDOWN");
  switch (event->key()) {
    case Qt::Key_Escape:
      TraceLog("CInPlaceList::PreTranslateMessage - VK_RETURN or VK_ESCAPE");
      m_choice.OnCancel();
      return EndEdit();
    case Qt::Key_Return:
    case Qt::Key_Enter:
      TraceLog("CInPlaceList::PreTranslateMessage - VK_RETURN or VK_ESCAPE");
      // Return takes the selection shown even if it was never moved; Result drops it when it
      // equals the cell's text.
      m_choice.OnOperatorSelect(currentIndex());
      return EndEdit();
    default: break;
  }
  QComboBox::keyPressEvent(event);
}

void CInPlaceList::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The open list takes the focus for itself; that is not the end of the edit.
  if (event->reason() != Qt::PopupFocusReason && !view()->isVisible()) EndEdit();
}

void CInPlaceList::EndEdit() {
  if (m_bEnded) return;
  // Set before anything else, because hide() can cause a focus-out that calls EndEdit again.
  m_bEnded = true;
  hide();
  m_list.OnEndLabelEdit(m_nRow, m_nColumn, m_choice.Result());
  // Not a plain delete: the call often comes from one of this widget's own event handlers, which
  // still has to return.
  deleteLater();
}

int CEditListCtrl::HitTestEx(const QPoint& point, int* column) const {
  *column = -1;
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return -1;
  *column = header()->logicalIndexAt(point.x());
  return index.row();
}

CInPlaceList* CEditListCtrl::EditSubLabel(int row, int column, int initialSelection) {
  // Null for a row out of range, which covers a row that went away between the click and the
  // queued call.
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount() ||
      columnWidth(column) < INPLACE_MIN_COLUMN_WIDTH)
    return nullptr;
  // Scrolling moves the cell, so it comes before the position is read.
  scrollToItem(item);
  // One drop-down at a time: the one open ends before the new one starts.
  if (m_pInPlace) m_pInPlace->EndEdit();
  const QRect cell = visualItemRect(item);
  const int left = header()->sectionViewportPosition(column);
  // A column at 100 that is 80 wide, in a viewport of 300, gives right = 177 and a drop-down at
  // 104 with width 73. For a column cut off by the viewport's edge, the max below keeps the width
  // at 1 or more.
  const int right = std::min(left + columnWidth(column) - 3, viewport()->width());
  std::vector<std::string> choices = m_choicesFn ? m_choicesFn() : std::vector<std::string>{};
  m_pInPlace = new CInPlaceList(
      *this, row, column,
      CInPlaceChoice(std::move(choices), initialSelection, item->text(column).toStdString()));
  m_pInPlace->setGeometry(left + 4, cell.top(), std::max(right - left - 4, 1), cell.height());
  m_pInPlace->show();
  m_pInPlace->setFocus();
  return m_pInPlace;
}

void CEditListCtrl::OnEndLabelEdit(int row, int column, const std::optional<std::string>& text) {
  // Cleared first, so that nothing called from here on finds a drop-down that is ending.
  m_pInPlace = nullptr;
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item || !text) return;
  const QString before = item->text(column);
  item->setText(column, QString::fromStdString(*text));
  // The owner is asked after the cell has changed; without a callback the new text stays.
  if (m_endEditFn && !m_endEditFn(row, column, *text)) item->setText(column, before);
}

void CEditListCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  int column = -1;
  const int row = HitTestEx(point, &column);
  // Read before the base class handles the press, which makes the clicked row current: afterwards
  // a first click would look like a second one.
  const bool wasFocused = row >= 0 && currentItem() == topLevelItem(row);
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !wasFocused || column != m_nEditColumn) return;
  // Opened once the press is over, so that the list's own handling does not take the focus back.
  QTimer::singleShot(0, this, [this, row, column] { EditSubLabel(row, column); });
}

void CEditListCtrl::scrollContentsBy(int dx, int dy) {
  // The drop-down stays over its cell only while nothing scrolls.
  if (m_pInPlace) {
    setFocus();
    // Tested again because setFocus may have ended the edit and cleared the pointer.
    if (m_pInPlace) m_pInPlace->EndEdit();
  }
  QTreeWidget::scrollContentsBy(dx, dy);
}
