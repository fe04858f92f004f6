/*
 * Shows the rows of a CBLFLamps in a wrapping Qt list. The model keeps no copy of the rows: it
 * reads text and state from the shared object on each request, so a change made there must be
 * announced through ResetRows or RedrawItem, while DeleteItem both removes and announces. Colours
 * and tip texts are pulled through the control's callbacks, and the delegate reports each row it
 * paints. A filter on the viewport feeds mouse moves to the tip and starts lamp drags. These
 * helpers hold references to the control and the lamps, so both must outlive the list.
 */
#include "windows/blf/blf_list_ctrl.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyledItemDelegate>

#include "windows/calllist/call_list_ctrl.h"

namespace {

// Used for the grid cell and for the option that measures texts, so that measured rectangles fit
// the rows drawn.
constexpr int kRowHeight = 18;

}  // namespace

// Holds nothing of its own but the images; the row order and count are those of the lamps object
// at the moment of asking.
class CBlfLampModel : public QAbstractListModel {
 public:
  CBlfLampModel(CBLFLamps& lamps, CBlfListCtrl& owner, QObject* parent)
      : QAbstractListModel(parent), m_lamps(lamps), m_owner(owner) {}

  int rowCount(const QModelIndex& parent) const override {
    // A flat list: a row has no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : m_lamps.RowCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const int row = index.row();
    if (row < 0 || row >= m_lamps.RowCount()) return {};
    const CLampRow& lamp = m_lamps.Rows()[static_cast<std::size_t>(row)];
    switch (role) {
      case Qt::DisplayRole: return QString::fromStdString(lamp.text);
      case Qt::DecorationRole:
        // The lamp state is also the image index. A state beyond the images loaded so far gives no
        // icon.
        if (lamp.state < static_cast<int>(m_images.size()))
          return m_images[static_cast<std::size_t>(lamp.state)];
        return {};
      case Qt::BackgroundRole:
        // No colours for the row means an empty answer, which leaves the list's default colours in
        // force.
        if (const auto colours = m_owner.ColoursOf(row)) return QBrush(ColourOf(colours->back));
        return {};
      case Qt::ForegroundRole:
        if (const auto colours = m_owner.ColoursOf(row))
          return QBrush(ColourOf(LampReadableText(colours->text, colours->back)));
        return {};
      default: return {};
    }
  }
  void Reset() {
    // The rows have already been refilled by now; the reset makes the view read them again and
    // drops its selection and current row.
    beginResetModel();
    endResetModel();
  }
  void RowChanged(int row) { emit dataChanged(index(row), index(row)); }
  void RemoveRow(int row) {
    // Qt must hear of a removal before the data changes and again after it, so the lamp row is
    // erased between the two calls. Callers must not erase it themselves as well.
    beginRemoveRows({}, row, row);
    m_lamps.RemoveRow(row);
    endRemoveRows();
  }

  std::vector<QPixmap> m_images;

 private:
  CBLFLamps& m_lamps;
  CBlfListCtrl& m_owner;
};

// The rows have one size on a fixed grid, so a changed row never moves another: a change
// repaints its row without the list laying every row out again, and a paint draws the rows
// under each dirty rectangle rather than every row inside their bounding rectangle.
class CBlfListView : public QListView {
 public:
  using QListView::QListView;

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) override {
    // RowChanged passes the same index twice and so takes this path, past QListView's own
    // handling.
    if (topLeft == bottomRight)
      QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
      QListView::dataChanged(topLeft, bottomRight, roles);
  }
  void paintEvent(QPaintEvent* event) override {
    const QRegion& region = event->region();
    const QSize cell = gridSize();
    // A single rectangle, an empty list or a missing grid gains nothing from splitting and is
    // painted the usual way.
    if (region.rectCount() <= 1 || !model() || model()->rowCount() == 0 || cell.isEmpty())
      return QListView::paintEvent(event);
    // Each dirty rectangle grows to the whole cells under it, so that no row lies in two of
    // the rectangles painted and none is painted twice.
    const QPoint origin = visualRect(model()->index(0, 0)).topLeft();
    // Rounds down to a multiple of the step, below zero too, where plain division would round
    // towards zero: with step 18, 25 gives 18, -5 gives -18 and -18 stays -18.
    const auto down = [](int value, int step) {
      return value >= 0 ? value / step * step : -((-value + step - 1) / step * step);
    };
    QRegion cells;
    for (const QRect& rect : region) {
      const QPoint from = rect.topLeft() - origin, to = rect.bottomRight() - origin;
      const int left = down(from.x(), cell.width()), top = down(from.y(), cell.height());
      // Right and bottom are the first pixels past the cell, while QRect's corners are inclusive,
      // hence the minus one below: for cells 100 wide, x 150 gives right 200 and a last pixel of
      // 199.
      const int right = down(to.x(), cell.width()) + cell.width();
      const int bottom = down(to.y(), cell.height()) + cell.height();
      cells += QRect(QPoint(left, top) + origin, QPoint(right - 1, bottom - 1) + origin);
    }
    // Adding to the region merged the overlaps, so cells touched by two dirty rectangles come up
    // once here.
    for (const QRect& rect : cells) {
      QPaintEvent part(rect);
      QListView::paintEvent(&part);
    }
  }
};

class CBlfLampDelegate : public QStyledItemDelegate {
 public:
  CBlfLampDelegate(CBLFLamps& lamps, CBlfListCtrl& owner, QObject* parent)
      : QStyledItemDelegate(parent), m_lamps(lamps), m_owner(owner) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Drawn first and reported after, so the observer hears of rows already painted with that
    // state.
    QStyledItemDelegate::paint(painter, option, index);
    const int row = index.row();
    if (row >= 0 && row < m_lamps.RowCount())
      m_owner.Painted(row, m_lamps.Rows()[static_cast<std::size_t>(row)].state);
  }

 private:
  CBLFLamps& m_lamps;
  CBlfListCtrl& m_owner;
};

// Mouse moves over the list's client area go to the list's tip.
class CBlfListEvents : public QObject {
 public:
  CBlfListEvents(CBlfListCtrl& owner, QObject* parent) : QObject(parent), m_owner(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseMove)
      return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The press point is kept because a drag belongs to the lamp under the press, not to the one
    // the mouse has since reached. A press on empty space starts no drag, as HitTest finds no row
    // there.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
      m_pressedAt = mouse->position().toPoint();
    if (type == QEvent::MouseButtonRelease) m_pressedAt.reset();
    if (type != QEvent::MouseMove) return QObject::eventFilter(watched, event);
    const QPoint at = mouse->position().toPoint();
    m_owner.OnMouseMove(at, mouse->buttons(), mouse->modifiers());
    // A lamp drag instead of the list's own drag-selection.
    if (m_pressedAt && (mouse->buttons() & Qt::LeftButton) && m_owner.m_dragStarter &&
        (at - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance() &&
        m_owner.HitTest(*m_pressedAt) >= 0) {
      // Forgotten before the drag starts, so one press starts at most one drag. Returning true
      // then keeps the move from the list.
      m_pressedAt.reset();
      m_owner.m_dragStarter();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  CBlfListCtrl& m_owner;
  std::optional<QPoint> m_pressedAt;
};

CBlfListCtrl::CBlfListCtrl() = default;

CBlfListCtrl::~CBlfListCtrl() { DestroyWindow(); }

BOOL CBlfListCtrl::Create(QWidget* parent, UINT controlId, CBLFLamps& lamps) {
  if (!CreateEx(nullptr, std::string())) return FALSE;
  auto* list = new CBlfListView(parent);
  list->setObjectName(QStringLiteral("control-%1").arg(controlId));
  list->setViewMode(QListView::ListMode);
  list->setFlow(QListView::TopToBottom);
  // Together with the top-to-bottom flow this fills a column down to the window's height and then
  // begins the next one; Adjust lays the columns out again on a resize.
  list->setWrapping(true);
  list->setResizeMode(QListView::Adjust);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setIconSize(QSize(16, 16));
  // Model, delegate and event filter are children of the list and are deleted with it.
  m_pModel = new CBlfLampModel(lamps, *this, list);
  list->setModel(m_pModel);
  list->setItemDelegate(new CBlfLampDelegate(lamps, *this, list));
  m_pList = list;
  // Needs m_pList, set just above. It applies the width that was stored if SetColumnWidth was
  // called before the list existed.
  SetColumnWidth(m_nColumnWidth);
  // Without tracking, Qt reports moves only while a button is down, and OnMouseMove ignores those,
  // so the tip would not appear.
  list->setMouseTracking(true);
  // Mouse events of a scroll area arrive at its viewport, not at the list itself.
  list->viewport()->installEventFilter(new CBlfListEvents(*this, list));
  m_tip.Create(list->viewport());
  // The list is a child of the view's widget; its window has no widget of its own.
  return TRUE;
}

QListView* CBlfListCtrl::GetListView() const { return m_pList; }

void CBlfListCtrl::SetImageList(std::vector<QPixmap> images) {
  // Before Create there is no model to hold the images, and they are dropped.
  if (!m_pModel) return;
  m_pModel->m_images = std::move(images);
  ResetRows();
}

bool CBlfListCtrl::HasImageList() const { return m_pModel && !m_pModel->m_images.empty(); }

void CBlfListCtrl::ResetRows() {
  if (m_pModel) m_pModel->Reset();
}

void CBlfListCtrl::RedrawItem(int row) {
  // Rows out of range are ignored, so the -1 that FindRowOfLine gives for a line without a row can
  // be passed straight in.
  if (m_pModel && row >= 0 && row < GetItemCount()) m_pModel->RowChanged(row);
}

void CBlfListCtrl::DeleteItem(int row) {
  if (m_pModel && row >= 0 && row < GetItemCount()) m_pModel->RemoveRow(row);
}

int CBlfListCtrl::GetItemCount() const { return m_pModel ? m_pModel->rowCount({}) : 0; }

void CBlfListCtrl::SetColumnWidth(int width) {
  m_nColumnWidth = width;
  if (m_pList) m_pList->setGridSize(QSize(width, kRowHeight));
}

int CBlfListCtrl::GetStringWidth(const std::string& text) const {
  if (!m_pList) return 0;
  // The bare text width; GetItemWidth adds the icon and the style's margins.
  return QFontMetrics(m_pList->font()).horizontalAdvance(QString::fromStdString(text));
}

namespace {

// Describes a lamp as the style would see it when drawing, so that widths and text rectangles can
// be asked for without a row in the list.
QStyleOptionViewItem LampOption(const QListView& list, const std::string& text, int width) {
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.font = list.font();
  option.fontMetrics = QFontMetrics(list.font());
  option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.text = QString::fromStdString(text);
  option.decorationSize = list.iconSize();
  // A transparent image reserves the icon's room, so the measurement does not depend on the images
  // being loaded.
  QPixmap image(list.iconSize());
  image.fill(Qt::transparent);
  option.icon = QIcon(image);
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.rect = QRect(0, 0, width, kRowHeight);
  return option;
}

}  // namespace

int CBlfListCtrl::GetItemWidth(const std::string& text) const {
  if (!m_pList) return 0;
  const QStyleOptionViewItem option = LampOption(*m_pList, text, 0);
  return m_pList->style()
      ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_pList)
      .width();
}

QRect CBlfListCtrl::ItemTextRect(const std::string& text, int width) const {
  if (!m_pList) return {};
  const QStyleOptionViewItem option = LampOption(*m_pList, text, width);
  return m_pList->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, m_pList);
}

int CBlfListCtrl::GetFocusedSelectedRow() const {
  if (!m_pList || !m_pList->selectionModel()) return -1;
  const QModelIndex current = m_pList->selectionModel()->currentIndex();
  // The current row can be unselected, for example after DeselectAll, which clears the selection
  // but leaves the current row; the result is then -1.
  return current.isValid() && m_pList->selectionModel()->isSelected(current) ? current.row() : -1;
}

int CBlfListCtrl::GetNextSelectedItem(int row) const {
  if (!m_pList || !m_pList->selectionModel()) return -1;
  // Pass -1 to start from the top and each result to go on: with rows 2 and 5 selected, the calls
  // give 2, 5 and -1.
  for (int next = std::max(row + 1, 0); next < GetItemCount(); ++next)
    if (IsItemSelected(next)) return next;
  return -1;
}

bool CBlfListCtrl::IsItemSelected(int row) const {
  return m_pList && m_pList->selectionModel() &&
         m_pList->selectionModel()->isSelected(m_pModel->index(row));
}

void CBlfListCtrl::DeselectAll() {
  if (m_pList && m_pList->selectionModel()) m_pList->selectionModel()->clearSelection();
}

void CBlfListCtrl::SelectItem(int row) {
  if (!m_pList || row < 0 || row >= GetItemCount()) return;
  const QModelIndex index = m_pModel->index(row);
  m_pList->scrollTo(index);
  // Select adds the row to the selection without clearing the others, so a caller that wants it
  // alone calls DeselectAll first.
  m_pList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
}

std::optional<CLampColours> CBlfListCtrl::ColoursOf(int row) const {
  return m_colours ? m_colours(row) : std::nullopt;
}

void CBlfListCtrl::Painted(int row, LampState state) const {
  if (m_paintObserver) m_paintObserver(row, state);
}

QRect CBlfListCtrl::GetItemRect(int row) const {
  // The rectangle is in viewport coordinates, the same ones that HitTest and the mouse events use.
  if (!m_pList || row < 0 || row >= GetItemCount()) return {};
  return m_pList->visualRect(m_pModel->index(row));
}

int CBlfListCtrl::HitTest(const QPoint& point) const {
  if (!m_pList) return -1;
  const QModelIndex index = m_pList->indexAt(point);
  return index.isValid() ? index.row() : -1;
}

void CBlfListCtrl::HideTip() { m_tip.Hide(); }

void CBlfListCtrl::OnMouseMove(const QPoint& point, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers keys) {
  // The tip is for plain hovering: a held button or a modifier key means a drag or a selection is
  // under way.
  if (!m_bTooltipOn || buttons != Qt::NoButton || keys != Qt::NoModifier || !m_tipText) return;
  const int row = HitTest(point);
  QRect whole = GetItemRect(row);
  if (row < 0 || whole.isEmpty()) return;
  // The label begins after the icon and its gap.
  const int labelLeft = whole.left() + m_pList->iconSize().width() + 4;
  const QRect label(labelLeft, whole.top(), whole.right() - labelLeft + 1, whole.height());
  // The text's start within the row: with the row at 200 and 16-pixel icons, the label begins at
  // 220 and the offset is 22.
  const int offset = label.left() - whole.left() + 2;
  // Raised by one pixel after the label was computed, so the label keeps the row's own top and
  // height.
  whole.setTop(whole.top() - 1);
  const std::string text = m_tipText(row);
  // An empty text shows no new tip for the row.
  if (!text.empty()) m_tip.Show(whole, label, text, offset);
}
