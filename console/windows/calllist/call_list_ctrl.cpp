/*
 * Shows calls as table rows coloured by the call's state, and lets the operator drag a row out as
 * a call. CCallListCtrl keeps texts in a QStandardItemModel and, under header roles, each row's
 * call index and image and each column's format and fill settings. When painting, the table and
 * its delegate ask the list for these and the document for origin and urgency, so no colour is
 * stored per row. Create comes first, then columns, then rows, since a row needs a column. The
 * width code shares m_bFitting, which keeps it from reacting to its own changes.
 */
#include "windows/calllist/call_list_ctrl.h"

#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "console/messages.h"
#include "windows/calllist/call_drag.h"

namespace {

// The item data and image roles are set on the vertical header, one value per row, so they move
// with their row when others are inserted or removed. The format and fill roles are set on the
// horizontal header, one value per column.
constexpr int kItemDataRole = Qt::UserRole + 1;
constexpr int kFormatRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
constexpr int kFillRole = Qt::UserRole + 4;
// The narrowest a filling column goes: its header stays whole, the list scrolls instead.
constexpr int kFillMinimumRole = Qt::UserRole + 5;

// The document's defaults: the two title colours, then each colour's red preset over the green
// and blue of the one before, which are 255 when nothing is stored.
QColor DefaultColour(ConsoleColour colour) {
  // Indexed by the enum's value, so the order of ConsoleColour and of this table must agree. Slot
  // 3, for example, gives red 180 with green and blue 255.
  static constexpr int kRed[] = {120, 255, 46, 180, 255, 102, 100, 10, 0, 158, 106};
  const int slot = static_cast<int>(colour);
  if (colour == ConsoleColour::TitleBk) return QColor(120, 158, 82);
  return QColor(kRed[slot], 255, 255);
}

// Word-wrapped lines in rect, vertically centred; the last line that fits ends with an ellipsis
// when text is left over.
void DrawWrappedText(QPainter& painter, const QRect& rect, Qt::Alignment horizontal,
                     const QString& text) {
  const QFontMetrics metrics = painter.fontMetrics();
  const int lineHeight = metrics.lineSpacing();
  // At least one line is drawn even in a rect lower than the font; the inner max keeps the
  // division from a zero line height. A rect 38 high with a line spacing of 16 takes two lines.
  const int maxLines = std::max(1, rect.height() / std::max(1, lineHeight));
  QTextLayout layout(text, painter.font());
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width has to be set before textStart and textLength are used, because it decides where
    // the line breaks.
    line.setLineWidth(rect.width());
    // The last line allowed takes all the remaining text unbroken, and elidedText below cuts it to
    // the width. With two lines allowed, the first is wrapped and the second holds everything
    // after it.
    if (lines.size() == maxLines - 1) {
      lines << text.mid(line.textStart());
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // Two lines of 16 in a rect 38 high leave 6 over, so the text starts 3 below the top.
  const int top = rect.top() + (rect.height() - static_cast<int>(lines.size()) * lineHeight) / 2;
  for (int i = 0; i < lines.size(); ++i) {
    // Text that fits comes back unchanged. A single word wider than the rect, which word wrap
    // can't break, is shortened here too.
    const QString shown = metrics.elidedText(lines[i].trimmed(), Qt::ElideRight, rect.width());
    painter.drawText(QRect(rect.left(), top + i * lineHeight, rect.width(), lineHeight),
                     static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextDontClip), shown);
  }
}

Qt::Alignment AlignmentOf(int format) {
  if (format == LVCFMT_RIGHT) return Qt::AlignRight;
  if (format == LVCFMT_CENTER) return Qt::AlignHCenter;
  return Qt::AlignLeft;
}

}  // namespace

// A COLORREF holds red in its lowest byte, then green, then blue: 0x0000FF is red and 0xFF0000 is
// blue.
QColor ColourOf(DWORD colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                static_cast<int>((colorref >> 16) & 0xFF));
}

QColor DocumentColour(ICallViewDocument* document, ConsoleColour colour) {
  return document ? ColourOf(document->GetColour(colour)) : DefaultColour(colour);
}

// Urgency decides only the text colour and origin only the background, and a highlight replaces
// the origin's background. An urgent call of origin 2 thus has urgent text on extInBk, and once
// highlighted the urgent highlight text on the highlight colour.
CCallRowColours CallRowColours(bool highlighted, bool urgent, DWORD origin, QColor extInBk,
                               QColor extOutBk, QColor highlightedText) {
  CCallRowColours colours;
  if (urgent) {
    colours.text = QColor(highlighted ? CALL_ROW_URGENT_HIGHLIGHT_TEXT : CALL_ROW_URGENT_TEXT);
  } else {
    colours.text = highlighted ? highlightedText : QColor(CALL_ROW_TEXT);
  }
  if (highlighted) {
    colours.back = QColor(CALL_ROW_HIGHLIGHT);
  } else if (origin == 2) {
    colours.back = extInBk;
  } else if (origin == 4) {
    colours.back = extOutBk;
  } else {
    colours.back = QColor(Qt::white);
  }
  return colours;
}

bool IsRowHighlighted(bool dropHighlighted, bool selected, bool hasFocus, bool showSelAlways) {
  return dropHighlighted || (selected && (hasFocus || showSelAlways));
}

// The margin is two spaces wide on each side, except that the first column has the image and one
// space on its left. With a space of 4 and an image of 16, column 0 loses 20 on the left and 8 on
// the right, other columns 8 on both sides.
QRect CallCellTextRect(const QRect& cell, int column, int imageWidth, const QFontMetrics& metrics) {
  const int offset = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  if (column != 0) return cell.adjusted(offset, 0, -offset, 0);
  return cell.adjusted(imageWidth + offset / 2, 0, -offset, 0);
}

// Room for two lines of text and 6 pixels more; a height of 16 or -16 gives 38.
int CallRowHeight(int fontHeight) { return 2 * std::abs(fontHeight) + 6; }

// The list's widget: rows painted by the list's rules, drags handed to the list.
class CCallTable : public QTableView {
 public:
  explicit CCallTable(CCallListCtrl& owner) : m_owner(owner) {}
  const CCallListCtrl& Owner() const { return m_owner; }

  // A selected row loses its highlight while the table is without focus, though it stays selected.
  bool IsHighlighted(int row) const {
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
    return IsRowHighlighted(false, selected, hasFocus(), false);
  }

  // Used for the cells and for the strip to their right, so both get the same background. The
  // document is asked by the call index in the row's item data, not by the row number. Without a
  // document a row counts as not urgent and of origin 0, which gives a white background unless it
  // is highlighted.
  CCallRowColours ColoursOf(int row) const {
    const bool highlighted = IsHighlighted(row);
    ICallViewDocument* document = m_owner.GetCallDocument();
    const int call = static_cast<int>(m_owner.GetItemData(row));
    const bool urgent = document && document->IsUrgentCall(call);
    const DWORD origin = document ? document->GetCallOrigin(call) : 0;
    return CallRowColours(highlighted, urgent, origin,
                          DocumentColour(document, ConsoleColour::ExtInBk),
                          DocumentColour(document, ConsoleColour::ExtOutBk),
                          palette().color(QPalette::HighlightedText));
  }

 protected:
  // Replaces Qt's own drag, which would carry the model's cells instead of the call payload.
  void startDrag(Qt::DropActions) override { m_owner.OnBeginDrag(); }
  // After a resize, a scroll bar coming or going, or a column's change.
  void updateGeometries() override {
    // The base class goes first, as it settles the viewport's width that FitFillColumns divides
    // up. Setting column widths there can lead back here; m_bFitting ends that round at once.
    QTableView::updateGeometries();
    m_owner.FitFillColumns();
  }
  void focusInEvent(QFocusEvent* event) override {
    QTableView::focusInEvent(event);
    // The highlight depends on focus, so the selected row has to be redrawn, including the strip
    // beyond its last column.
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QTableView::focusOutEvent(event);
    viewport()->update();
  }
  void paintEvent(QPaintEvent* event) override {
    QTableView::paintEvent(event);
    // The highlight and background run on to the right edge of the list.
    const int right = horizontalHeader()->length() - horizontalOffset();
    // The columns already reach the right edge, so there is no strip to paint. With 300 pixels of
    // columns in a viewport of 400, the strip starts at 300.
    if (right >= viewport()->width()) return;
    QPainter painter(viewport());
    // rowAt gives -1 for an empty list, and the loop then doesn't run.
    for (int row = rowAt(0); row >= 0 && row < model()->rowCount(); ++row) {
      const int top = rowViewportPosition(row);
      if (top > viewport()->height()) break;
      painter.fillRect(QRect(right, top, viewport()->width() - right, rowHeight(row)),
                       ColoursOf(row).back);
    }
  }

 private:
  CCallListCtrl& m_owner;
};

namespace {

class CCallRowDelegate : public QStyledItemDelegate {
 public:
  explicit CCallRowDelegate(CCallTable& table) : QStyledItemDelegate(&table), m_table(table) {}

  // Paints the whole cell without calling the base class, so the style's own selection and focus
  // drawing don't mix with the row's colours. The fill comes first, since the image and text lie
  // on top of it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    const CCallRowColours colours = m_table.ColoursOf(index.row());
    painter->fillRect(option.rect, colours.back);
    painter->setFont(option.font);
    painter->setPen(colours.text);
    if (index.column() == 0) DrawImage(*painter, index.row(), option.rect);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
      const int format =
          m_table.model()->headerData(index.column(), Qt::Horizontal, kFormatRole).toInt();
      const QRect rect = CallCellTextRect(option.rect, index.column(), m_table.Owner().ImageWidth(),
                                          painter->fontMetrics());
      // DrawWrappedText draws with TextDontClip, so this clip is what keeps text out of the
      // neighbouring cells.
      painter->setClipRect(option.rect);
      DrawWrappedText(*painter, rect, index.column() == 0 ? Qt::AlignLeft : AlignmentOf(format),
                      text);
    }
    painter->restore();
  }

 private:
  // The row's small image at the cell's top-left corner, half blended into the highlight.
  void DrawImage(QPainter& painter, int row, const QRect& cell) const {
    const std::vector<QPixmap>& images = m_table.Owner().GetImageList();
    if (images.empty()) return;
    const int image = m_table.Owner().GetItemImage(row);
    // A row without an image gives -1, and an index past the end of the list draws nothing.
    if (image >= 0 && image < static_cast<int>(images.size())) {
      // Saved separately so that the reduced opacity doesn't carry over to the text drawn next.
      painter.save();
      if (m_table.IsHighlighted(row)) painter.setOpacity(0.5);
      painter.drawPixmap(cell.topLeft(), images[static_cast<size_t>(image)]);
      painter.restore();
    }
  }

  CCallTable& m_table;
};

}  // namespace

CCallListCtrl::CCallListCtrl() = default;
CCallListCtrl::~CCallListCtrl() = default;

BOOL CCallListCtrl::Create(QWidget* parent, UINT controlId) {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  m_pTable = new CCallTable(*this);
  m_pTable->setParent(parent);
  m_pTable->setObjectName(QStringLiteral("list-%1").arg(controlId));
  // The model and the delegate are children of the table and are deleted with it.
  m_pModel = new QStandardItemModel(0, 0, m_pTable);
  m_pTable->setModel(m_pModel);
  m_pTable->setItemDelegate(new CCallRowDelegate(*m_pTable));
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pTable->setShowGrid(false);
  m_pTable->setWordWrap(true);
  m_pTable->setDragEnabled(true);
  m_pTable->setDragDropMode(QAbstractItemView::DragOnly);
  m_pTable->setFocusPolicy(Qt::StrongFocus);
  m_pTable->verticalHeader()->hide();
  // The operator can't drag row heights; they come from the default section size that OnRemeasure
  // sets.
  m_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_pTable->horizontalHeader()->setStretchLastSection(false);
  m_pTable->horizontalHeader()->setHighlightSections(false);
  m_pTable->horizontalHeader()->setSectionsMovable(false);
  // A filling column may have no room left at all.
  m_pTable->horizontalHeader()->setMinimumSectionSize(0);
  // A width the operator drags is his: a filling column keeps it from then on, and the filling
  // columns give or take what another column's change leaves.
  QObject::connect(m_pTable->horizontalHeader(), &QHeaderView::sectionResized, m_pTable,
                   [this](int column, int, int) {
                     // Set while InsertColumn or FitFillColumns changes widths. Without this test,
                     // fitting would clear the fill flag of the very columns it fits.
                     if (m_bFitting) return;
                     if (IsFillColumn(column))
                       m_pModel->setHeaderData(column, Qt::Horizontal, false, kFillRole);
                     else
                       FitFillColumns();
                   });
  AttachWidget(m_pTable);
  // Needs the table, whose font gives the row height.
  OnRemeasure();
  return TRUE;
}

QTableView* CCallListCtrl::GetTable() const { return m_pTable; }

// The first image's width stands for all, so the images of a list should be equally wide.
int CCallListCtrl::ImageWidth() const { return m_images.empty() ? 0 : m_images.front().width(); }

// Gives the column width at which neither the header nor the sample text is cut, or 0 before
// Create.
int CCallListCtrl::FitWidth(int column, const std::string& header,
                            const std::string& sample) const {
  if (!m_pTable) return 0;
  const QFontMetrics cell(m_pTable->font());
  const int text = cell.horizontalAdvance(QString::fromStdString(sample));
  // What the cell's margins and image take, measured on a cell as wide as the text.
  const QRect inner = CallCellTextRect(QRect(0, 0, text, 1), column, ImageWidth(), cell);
  QStyle* style = m_pTable->style();
  const int headerMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_pTable) +
                           style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, m_pTable);
  const QFontMetrics head(m_pTable->horizontalHeader()->font());
  // text - inner.width() is what the margins and image take, so the first value is the text plus
  // these plus one pixel. A text of 50 in column 1 with a space of 4 leaves an inner width of 34,
  // and 100 - 34 + 1 gives 67.
  return std::max(sample.empty() ? 0 : 2 * text - inner.width() + 1,
                  head.horizontalAdvance(QString::fromStdString(header)) + headerMargin);
}

QRect CCallListCtrl::GetCellTextRect(int row, int column) const {
  if (!m_pModel || !m_pTable) return {};
  return CallCellTextRect(m_pTable->visualRect(m_pModel->index(row, column)), column, ImageWidth(),
                          QFontMetrics(m_pTable->font()));
}

int CCallListCtrl::GetItemCount() const { return m_pModel ? m_pModel->rowCount() : 0; }

int CCallListCtrl::InsertItem(int index, const std::string& text) {
  if (!m_pModel || m_pModel->columnCount() == 0) return -1;
  // With three rows, an index of 99 appends as row 3 and -1 inserts at row 0. The row really used
  // is returned, and callers should go on with that.
  index = std::clamp(index, 0, m_pModel->rowCount());
  if (!m_pModel->insertRow(index)) return -1;
  // The new row reads as call 0, itself a valid call index, until SetItemData gives it its own.
  m_pModel->setHeaderData(index, Qt::Vertical, QVariant::fromValue<qulonglong>(0), kItemDataRole);
  SetItemText(index, 0, text);
  return index;
}

BOOL CCallListCtrl::SetItemText(int row, int column, const std::string& text) {
  if (!m_pModel || row < 0 || row >= m_pModel->rowCount() || column < 0 ||
      column >= m_pModel->columnCount())
    return FALSE;
  return m_pModel->setData(m_pModel->index(row, column), QString::fromStdString(text)) ? TRUE
                                                                                       : FALSE;
}

std::string CCallListCtrl::GetItemText(int row, int column) const {
  if (!m_pModel) return {};
  // A row or column outside the table gives an invalid index, whose data reads as an empty string.
  return m_pModel->index(row, column).data().toString().toStdString();
}

BOOL CCallListCtrl::SetItemData(int row, DWORD_PTR data) {
  if (!m_pModel || row < 0 || row >= m_pModel->rowCount()) return FALSE;
  return m_pModel->setHeaderData(row, Qt::Vertical, QVariant::fromValue<qulonglong>(data),
                                 kItemDataRole)
             ? TRUE
             : FALSE;
}

// A row outside the list also gives 0, the same as a stored 0, so check the row first where that
// matters.
DWORD_PTR CCallListCtrl::GetItemData(int row) const {
  if (!m_pModel || row < 0 || row >= m_pModel->rowCount()) return 0;
  return static_cast<DWORD_PTR>(
      m_pModel->headerData(row, Qt::Vertical, kItemDataRole).toULongLong());
}

BOOL CCallListCtrl::SetItemImage(int row, int image) {
  if (!m_pModel || row < 0 || row >= m_pModel->rowCount()) return FALSE;
  return m_pModel->setHeaderData(row, Qt::Vertical, image, kImageRole) ? TRUE : FALSE;
}

int CCallListCtrl::GetItemImage(int row) const {
  if (!m_pModel || row < 0 || row >= m_pModel->rowCount()) return -1;
  const QVariant image = m_pModel->headerData(row, Qt::Vertical, kImageRole);
  // A row whose image was never set must give -1; toInt would give 0, the first image.
  return image.isValid() ? image.toInt() : -1;
}

// The rows below move up by one, so row numbers a caller has kept are out of date; FindItemData
// finds a call's row again.
BOOL CCallListCtrl::DeleteItem(int row) {
  if (!m_pModel || row < 0 || row >= m_pModel->rowCount()) return FALSE;
  return m_pModel->removeRow(row) ? TRUE : FALSE;
}

BOOL CCallListCtrl::DeleteAllItems() {
  if (!m_pModel) return FALSE;
  // The result is left aside because removing no rows counts as failure in Qt, while emptying an
  // empty list is a success here. The columns stay.
  m_pModel->removeRows(0, m_pModel->rowCount());
  return TRUE;
}

// Searches from the top and gives the first match, or -1.
int CCallListCtrl::FindItemData(DWORD_PTR data) const {
  for (int row = 0; row < GetItemCount(); ++row) {
    if (GetItemData(row) == data) return row;
  }
  return -1;
}

int CCallListCtrl::GetSelectedItem() const {
  if (!m_pTable || !m_pTable->selectionModel()) return -1;
  const QModelIndexList rows = m_pTable->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CCallListCtrl::SelectItem(int row) {
  if (!m_pTable || row < 0 || row >= GetItemCount()) return;
  const QModelIndex index = m_pModel->index(row, 0);
  // Makes the row current as well as selected; DragRow asks for both.
  m_pTable->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int CCallListCtrl::InsertColumn(int index, const std::string& header, int format, int width,
                                bool fills) {
  if (!m_pModel) return -1;
  index = std::clamp(index, 0, m_pModel->columnCount());
  if (!m_pModel->insertColumn(index)) return -1;
  m_pModel->setHeaderData(index, Qt::Horizontal, QString::fromStdString(header));
  m_pModel->setHeaderData(index, Qt::Horizontal, format, kFormatRole);
  m_pModel->setHeaderData(index, Qt::Horizontal,
                          static_cast<int>(AlignmentOf(format) | Qt::AlignVCenter),
                          Qt::TextAlignmentRole);
  // The guard keeps the resize signal from refitting while the new column has no fill flag yet.
  // FitFillColumns below does it once, when everything is set.
  m_bFitting = true;
  m_pTable->setColumnWidth(index, width);
  m_bFitting = false;
  m_pModel->setHeaderData(index, Qt::Horizontal, fills, kFillRole);
  // The width given doubles as the least width of a filling column; for other columns this value
  // isn't used.
  m_pModel->setHeaderData(index, Qt::Horizontal, width, kFillMinimumRole);
  FitFillColumns();
  return index;
}

bool CCallListCtrl::IsFillColumn(int index) const {
  return m_pModel && index >= 0 && index < m_pModel->columnCount() &&
         m_pModel->headerData(index, Qt::Horizontal, kFillRole).toBool();
}

// Shares the width left by the fixed columns evenly among the filling ones. It runs after geometry
// changes, when a fixed column is resized, and when a column is inserted or deleted.
void CCallListCtrl::FitFillColumns() {
  if (!m_pTable || !m_pModel || m_bFitting) return;
  std::vector<int> fills;
  int fixed = 0;
  for (int column = 0; column < m_pModel->columnCount(); ++column) {
    if (IsFillColumn(column))
      fills.push_back(column);
    else
      fixed += m_pTable->columnWidth(column);
  }
  if (fills.empty()) return;
  // Fixed columns wider than the viewport leave no room, and each filling column then falls back
  // to its minimum.
  const int room = std::max(0, m_pTable->viewport()->width() - fixed);
  const int each = room / static_cast<int>(fills.size());
  m_bFitting = true;
  for (std::size_t n = 0; n < fills.size(); ++n) {
    const bool last = n + 1 == fills.size();
    // The last column takes the rounding remainder: 250 over three columns gives 83, 83 and 84.
    const int share = last ? room - each * static_cast<int>(fills.size() - 1) : each;
    // Minimums may add up to more than the room: three of 100 in a room of 250 take 300, and the
    // list scrolls.
    const int width =
        std::max(share, m_pModel->headerData(fills[n], Qt::Horizontal, kFillMinimumRole).toInt());
    if (m_pTable->columnWidth(fills[n]) != width) m_pTable->setColumnWidth(fills[n], width);
  }
  m_bFitting = false;
}

BOOL CCallListCtrl::DeleteColumn(int index) {
  if (!m_pModel || index < 0 || index >= m_pModel->columnCount()) return FALSE;
  if (!m_pModel->removeColumn(index)) return FALSE;
  FitFillColumns();
  return TRUE;
}

int CCallListCtrl::GetColumnCount() const { return m_pModel ? m_pModel->columnCount() : 0; }

int CCallListCtrl::GetColumnWidth(int index) const {
  if (!m_pTable || index < 0 || index >= GetColumnCount()) return 0;
  return m_pTable->columnWidth(index);
}

BOOL CCallListCtrl::SetColumnWidth(int index, int width) {
  if (!m_pTable || index < 0 || index >= GetColumnCount()) return FALSE;
  // Runs without the guard, so it acts like a drag by the operator: a filling column that changes
  // width here stops filling, and a change to a fixed one refits the others.
  m_pTable->setColumnWidth(index, width);
  return TRUE;
}

int CCallListCtrl::GetColumnFormat(int index) const {
  if (!m_pModel) return LVCFMT_LEFT;
  // An index outside the columns has no stored format and reads as 0, which is LVCFMT_LEFT.
  return m_pModel->headerData(index, Qt::Horizontal, kFormatRole).toInt();
}

int CCallListCtrl::MeasureItem() const {
  const QFont font = m_pTable ? m_pTable->font() : QFont();
  return CallRowHeight(QFontMetrics(font).height());
}

void CCallListCtrl::OnRemeasure() {
  if (m_pTable) m_pTable->verticalHeader()->setDefaultSectionSize(MeasureItem());
}

// Row heights don't follow the font by themselves; this message has them measured again from the
// table's present font.
LRESULT CCallListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMUSER_REMEASURE) {
    OnRemeasure();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// Qt keeps the current row apart from the selection, and a row can be current without being
// selected. Only one that is both may be dragged.
int CCallListCtrl::DragRow() const {
  if (!m_pTable) return -1;
  const QModelIndex current = m_pTable->currentIndex();
  if (!current.isValid() ||
      !m_pTable->selectionModel()->isRowSelected(current.row(), QModelIndex()))
    return -1;
  return current.row();
}

bool CCallListCtrl::OnBeginDrag() {
  const int row = DragRow();
  if (row < 0) return false;
  // The table becomes the drag's source, and a drop event with a source widget is what
  // ReadCallDrop accepts as coming from this process.
  auto* drag = new QDrag(m_pTable);
  drag->setMimeData(MakeCallDragData(m_nSourceView, static_cast<int>(GetItemData(row))));
  // With a plain cursor GiveFeedback ignores the flags and gives the call cursor, so empty flags
  // are enough.
  const CCallDropSource source(TRUE);
  const QPixmap cursor = CursorPixmap(source.GiveFeedback(CDragFlags{}));
  // Qt picks the cursor by the action in force over the target, so the picture is set for each of
  // the actions offered below.
  for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
    drag->setDragCursor(cursor, action);
  // Returns only when the drag is over. Events are handled meanwhile and rows may change, but the
  // payload was filled beforehand and keeps the call first picked.
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
  return true;
}
