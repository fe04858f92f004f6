/*
 * Presents a result set to a table view as read-only text, with the columns set by the captions
 * and the rows by the result set. The model keeps a bare pointer, so the rows' holder must pass
 * null before freeing them and call Refresh after sorting them, since the model does not notice
 * either.
 */
#include "rostrum/grid_model.h"

#include <QLocale>

namespace rostrum {

// Hours 0 and 12 both show as 12. In an English locale 00:05 ends in "AM 12:05" and 13:05 in "PM
// 1:05"; the minute is padded, the hour is not.
QString FormatGridDate(const QDateTime& value) {
  const QTime time = value.time();
  const QLocale locale;
  const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  return value.date().toString(QStringLiteral("yy-MM-dd")) + QLatin1Char(' ') +
         (time.hour() < 12 ? locale.amText() : locale.pmText()) + QLatin1Char(' ') +
         QString::number(hour12) + QLatin1Char(':') +
         QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
}

LogGridModel::LogGridModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), m_captions(std::move(captions)) {}

void LogGridModel::SetResultSet(const ResultSet* resultSet) {
  beginResetModel();
  m_resultSet = resultSet;
  endResetModel();
}

void LogGridModel::Refresh() {
  beginResetModel();
  endResetModel();
}

int LogGridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells in a table have no children.
  return parent.isValid() || !m_resultSet ? 0 : static_cast<int>(m_resultSet->RowCount());
}

int LogGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_captions.size();
}

QVariant LogGridModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !m_resultSet || !index.isValid()) return {};
  const auto column = static_cast<std::size_t>(index.column());
  // The captions decide the column count, so a result set with fewer fields leaves the remaining
  // columns blank.
  if (column >= m_resultSet->Fields().size()) return {};
  const QVariant& value = m_resultSet->Value(static_cast<std::size_t>(index.row()), column);
  if (value.typeId() == QMetaType::QDateTime) return FormatGridDate(value.toDateTime());
  return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return section >= 0 && section < m_captions.size() ? QVariant(m_captions[section]) : QVariant();
}

}  // namespace rostrum
