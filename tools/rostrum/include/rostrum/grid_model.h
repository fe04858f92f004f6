#pragma once
// The report grid's rows: a result set shown with the grid's captions and display formats.
#include <QAbstractTableModel>
#include <QStringList>

#include "rostrum/data_environment.h"

namespace rostrum {

// "yy-mm-dd AMPM h:nn": two-digit year, month and day, the locale's AM or PM designator, the hour
// on the 12-hour clock without a leading zero, two-digit minutes.
QString FormatGridDate(const QDateTime& value);

class LogGridModel : public QAbstractTableModel {
 public:
  explicit LogGridModel(QStringList captions, QObject* parent = nullptr);

  // Shows the result set (not owned; null shows no rows).
  void SetResultSet(const ResultSet* resultSet);
  // The result set's order changed.
  void Refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList m_captions;
  const ResultSet* m_resultSet = nullptr;
};

}  // namespace rostrum
