/*
 * Draws the message history as items of varying height. The delegate measures an item from the
 * list's font and viewport width, then wraps the same text again when painting, so both steps must
 * use the same font and width. A resize repeats the layout, because heights measured for the old
 * width no longer fit.
 */
#include "windows/dialogs/message_list_box.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "windows/dialogs/dlg_send_message.h"

class CMessageItemDelegate : public QStyledItemDelegate {
 public:
  explicit CMessageItemDelegate(CMessageListBox* list) : QStyledItemDelegate(list), m_list(list) {}

  // Adjoining items stack by these heights. The width is kept at 1 or more so that a list not yet
  // laid out still yields a usable size.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics metrics(m_list->font());
    const int width = m_list->viewport()->width();
    // The method is const, but the list is reached through a pointer, so the height can be
    // recorded there for GetLineHeight.
    m_list->m_nLineHeight = metrics.height();
    const int lines = HistoryItemLines(metrics.horizontalAdvance(index.data().toString()), width);
    return {std::max(width, 1), lines * metrics.height()};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QString text = index.data().toString();
    if (text.isEmpty()) return;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? CMessageListBox::SelectedBackground()
                                            : m_list->palette().base().color());
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(CMessageListBox::FocusFrame());
      // A one-pixel pen draws the right and bottom edges just outside the given rectangle;
      // shrinking it by one keeps the frame inside the item.
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    // The test takes the whole item text, since the "[extension]" prefix stands on the first
    // wrapped line alone and the later ones need the same colour.
    painter->setPen(CMessageListBox::TextColour(m_list->IsOwnLine(text.toStdString())));
    const QFontMetrics metrics(m_list->font());
    const int lineHeight = metrics.height();
    const std::vector<std::u16string> lines = WrapHistoryLine(
        text.toStdU16String(), m_list->viewport()->width(), [&metrics](const std::u16string& line) {
          return metrics.horizontalAdvance(QString::fromStdU16String(line));
        });
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const QRect slot(option.rect.left(), option.rect.top() + static_cast<int>(k) * lineHeight,
                       option.rect.width(), lineHeight);
      painter->drawText(slot, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        QString::fromStdU16String(lines[k]));
    }
    painter->restore();
  }

 private:
  CMessageListBox* m_list;
};

CMessageListBox::CMessageListBox(OwnLineTest isOwnLine, QWidget* parent)
    : QListWidget(parent), m_isOwnLine(std::move(isOwnLine)) {
  setItemDelegate(new CMessageItemDelegate(this));
  // A permanent bar keeps the viewport width, and with it the wrapping, from changing once the
  // history grows past the view.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CMessageListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // Item heights follow the width.
  doItemsLayout();
}
