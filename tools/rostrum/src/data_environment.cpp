/*
 * Reads the call log for the report and statistics windows. A report command is looked up by name
 * and run with the period and filter as bound parameters; its rows are copied into a ResultSet,
 * which can then be sorted without the database. Statistics come from three fixed queries whose
 * figures are joined into one list. Both paths share one connection, opened by the first command
 * that needs it, and a failed open is tried again by the next command.
 */
#include "rostrum/data_environment.h"

#include <algorithm>
#include <numeric>

namespace rostrum {
namespace {

// The eight-column tail shared by every report's SELECT.
#define ROSTRUM_REPORT_COLUMNS                                                         \
  "Log.telname, Log.telno, Log.startTime, Log.talkTime, [Status].status, Log.DIDtel, " \
  "Log.DIDname, Log.note"

// The question marks are bound by position: From, To, then the filter once for each entry in
// filterWidths. The two entries of cmdGetDID match its two filter marks, so a mark added to the
// SQL needs an entry as well. A call must start and end within the period; one that runs past To
// is left out.
const CommandInfo kReportCommands[] = {
    {"cmdGetAll",
     "SELECT InOut.text, " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status], InOut WHERE (Log.status = "
     "[Status].ID) AND (Log.isInbound = InOut.ID) AND (Log.startTime >= ?) AND (Log.endTime <= ?) "
     "ORDER BY startTime DESC",
     {}},
    {"cmdGetInbound",
     "SELECT " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status] WHERE (Log.status = [Status].ID) AND "
     "(Log.isInbound = YES) AND (Log.startTime >= ?) AND (Log.endTime <= ?) ORDER BY startTime "
     "DESC",
     {}},
    {"cmdGetOutbound",
     "SELECT " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status] WHERE (Log.status = [Status].ID) AND "
     "(Log.isInbound = NO) AND (Log.startTime >= ?) AND (Log.endTime <= ?) ORDER BY startTime DESC",
     {}},
    {"cmdGetTrunk",
     "SELECT " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status] WHERE (Log.status = [Status].ID) AND "
     "(Log.isexternal = YES) AND (Log.startTime >= ?) AND (Log.endTime <= ?) ORDER BY startTime "
     "DESC",
     {}},
    {"cmdGetStation",
     "SELECT " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status] WHERE (Log.status = [Status].ID) AND "
     "(Log.isexternal = NO) AND (Log.startTime >= ?) AND (Log.endTime <= ?) ORDER BY startTime "
     "DESC",
     {}},
    {"cmdGetDID",
     "SELECT " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status] WHERE (Log.status = [Status].ID) AND "
     "(Log.startTime >= ?) AND (Log.endTime <= ?) AND (Log.DIDtel = ? OR Log.DIDname = ?) ORDER BY "
     "Log.startTime DESC",
     {16, 50}},
    {"cmdGetTel",
     "SELECT " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status] WHERE (Log.status = [Status].ID) AND "
     "(Log.startTime >= ?) AND (Log.endTime <= ?) AND (Log.telno = ? OR Log.telname = ?) ORDER BY "
     "Log.startTime DESC",
     {20, 50}},
    {"cmdGetXfer",
     "SELECT " ROSTRUM_REPORT_COLUMNS " FROM Log, [Status] WHERE (Log.status = [Status].ID) AND "
     "(Log.startTime >= ?) AND (Log.endTime <= ?) AND (Log.xferto = ?) ORDER BY Log.startTime DESC",
     {20}},
};
#undef ROSTRUM_REPORT_COLUMNS

constexpr std::size_t kTextWidth = 255;  // Jet's widest text column
constexpr std::size_t kFetchBatch = 500;

// The kind depends on the column name alone, so a renamed column or an alias in the SQL would be
// read, and sorted, as text.
FieldKind KindOf(const std::string& field) {
  const QString name = QString::fromStdString(field);
  if (name.compare(QLatin1String("startTime"), Qt::CaseInsensitive) == 0) return FieldKind::Date;
  if (name.compare(QLatin1String("talkTime"), Qt::CaseInsensitive) == 0) return FieldKind::Number;
  return FieldKind::Text;
}

QVariant ReadValue(const db::Row& row, std::size_t column, FieldKind kind) {
  if (row.IsNull(column)) return {};
  switch (kind) {
    // Stored as qlonglong so that Compare recognises the value as a number; as text, 10 would sort
    // before 9.
    case FieldKind::Number: return QVariant::fromValue<qlonglong>(row.Int(column));
    case FieldKind::Date: {
      // The driver may add fractions of a second to the stored text.
      const std::string text = row.Text(column).substr(0, 19);
      const std::optional<db::DateTime> date = db::ParseDateTimeText(text);
      // Text that is not a date is kept as it is, so the row still shows what is stored.
      if (!date) return QString::fromStdString(text);
      return QDateTime(QDate(date->year, date->month, date->day),
                       QTime(date->hour, date->minute, date->second));
    }
    case FieldKind::Text: break;
  }
  return QString::fromStdString(row.Text(column));
}

// NULL sorts first; then values of the field's kind.
int Compare(const QVariant& a, const QVariant& b) {
  // Two NULLs are equal, which leaves their order to the stable sort.
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
    const qlonglong x = a.toLongLong(), y = b.toLongLong();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  // Also reached when the two types differ, such as a date beside unparsed date text; both are
  // then compared as strings, without regard to case.
  return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

}  // namespace

// RunStatistics appends the columns of these queries one after another, 4 + 2 + 2, and the
// statistics rows are told apart by that position alone. Reordering a query or a column would put
// figures under the wrong labels.
const std::array<const char*, 3> kStatisticsCommands = {
    "SELECT SUM(talkTime) AS [Total Talk Time], COUNT(talkTime) AS [Talk Count], MAX(talkTime) AS "
    "[Max Talk Time], AVG(talkTime) AS [Average Talk Time]\r\n"
    "FROM Log\r\n"
    "WHERE (status=2) AND (Log.startTime >= ?) AND (Log.endTime <= ?)",
    "SELECT Max(inQtime) AS [Max Queuing Time], AVG(inQtime) AS [Average Queuing Time]\r\n"
    "FROM Log\r\n"
    "WHERE (isInbound = TRUE) AND (Log.startTime >= ?) AND (Log.endTime <= ?);",
    "SELECT Max(holdQtime) AS [Max Hold Time], AVG(holdQtime) AS [Average Hold Time]\r\n"
    "FROM Log\r\n"
    "WHERE (holdQtime <> 0) AND (Log.startTime >= ?) AND (Log.endTime <= ?);",
};

// The match is exact, including case. The pointer leads into a constant table and stays valid for
// the whole run.
const CommandInfo* FindReportCommand(const std::string& name) {
  for (const CommandInfo& command : kReportCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

db::DateTime ToDbDateTime(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  // Milliseconds are dropped, so 14:30:15.700 is bound as 14:30:15.
  return db::DateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// m_order takes its size from m_rows, not from the parameter, which has been moved from by then.
// This relies on m_rows being declared before m_order.
ResultSet::ResultSet(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows)), m_order(m_rows.size()) {
  std::iota(m_order.begin(), m_order.end(), std::size_t{0});
}

const QVariant& ResultSet::Value(std::size_t row, std::size_t field) const {
  // The row goes through m_order, so callers see sorted positions while the rows stay where they
  // are. An index out of range throws std::out_of_range.
  return m_rows.at(m_order.at(row)).at(field);
}

int ResultSet::FieldIndex(const std::string& name) const {
  const QString wanted = QString::fromStdString(name);
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (QString::fromStdString(m_fields[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

bool ResultSet::Sort(const std::string& criteria) {
  // Each sort starts again from the query's order, so ties don't depend on an earlier sort. An
  // unknown field therefore also leaves the rows in the query's order.
  std::iota(m_order.begin(), m_order.end(), std::size_t{0});
  if (criteria.empty()) return true;
  std::string field = criteria;
  bool descending = false;
  constexpr std::string_view kDesc = " DESC";
  // "startTime DESC" becomes "startTime" with descending set. The suffix must be in capitals,
  // though the field name may be in either case.
  if (field.size() > kDesc.size() && field.ends_with(kDesc)) {
    field.resize(field.size() - kDesc.size());
    descending = true;
  }
  const int index = FieldIndex(field);
  if (index < 0) return false;
  const auto column = static_cast<std::size_t>(index);
  std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
    const int order = Compare(m_rows[a][column], m_rows[b][column]);
    // Descending tests for greater rather than negating less: equal values must give false both
    // ways, or the comparison would break the rules of std::stable_sort. NULLs come last in this
    // direction.
    return descending ? order > 0 : order < 0;
  });
  return true;
}

DataEnvironment1& DataEnvironment1::Instance() {
  // Built on the first call and kept until the program ends. Construction only stores the source
  // name; no connection is opened yet.
  static DataEnvironment1 environment;
  return environment;
}

DataEnvironment1::DataEnvironment1(std::string dataSource) : m_dataSource(std::move(dataSource)) {}

db::HRESULT DataEnvironment1::EnsureOpen() {
  // Cleared first, so that a query failing on an open connection is not taken for a failed open.
  m_openFailed = false;
  if (m_connection.IsOpen()) return db::S_OK;
  const db::HRESULT hr = m_connection.OpenDataSource(m_dataSource);
  m_openFailed = db::FAILED(hr);
  return hr;
}

db::HRESULT DataEnvironment1::RunReport(const CommandInfo& command, const QDateTime& from,
                                        const QDateTime& to, const std::string& filter,
                                        std::unique_ptr<ResultSet>* result) {
  // Emptied before anything can fail, so after an error the caller holds no result and never an
  // older one.
  result->reset();
  if (const db::HRESULT hr = EnsureOpen(); db::FAILED(hr)) return hr;
  db::Params params{ToDbDateTime(from), ToDbDateTime(to)};
  // The filter is bound as typed; a text longer than its column can match nothing.
  for (std::size_t i = 0; i < command.filterWidths.size(); ++i) params.emplace_back(filter);
  std::vector<ResultSet::Field> fields;
  std::vector<std::vector<QVariant>> rows;
  db::QueryOptions options;
  options.batchSize = kFetchBatch;
  // Nine is the widest report: the direction text of cmdGetAll plus the eight shared columns.
  options.widths.assign(9, kTextWidth);
  const db::HRESULT hr = m_connection.Query(command.sql, params, options, [&](const db::Row& row) {
    // Names and kinds are taken from the first row, before any value is read, since ReadValue
    // needs the kind of each column.
    if (fields.empty()) {
      for (std::size_t c = 0; c < row.ColumnCount(); ++c)
        fields.push_back({row.ColumnName(c), KindOf(row.ColumnName(c))});
    }
    std::vector<QVariant>& values = rows.emplace_back();
    values.reserve(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c)
      values.push_back(ReadValue(row, c, fields[c].kind));
    return true;
  });
  if (db::FAILED(hr)) return hr;
  if (fields.empty()) {
    // No rows: the fields still name the grid's columns for sorting.
    const bool direction = std::string_view(command.name) == "cmdGetAll";
    // Listed in the order of the SELECT, so field indexes are the same with and without rows. Only
    // cmdGetAll selects the direction, so "text" is skipped for the others. A column added to the
    // shared SELECT list belongs here too.
    for (const char* name : {"text", "telname", "telno", "startTime", "talkTime", "status",
                             "DIDtel", "DIDname", "note"}) {
      if (!direction && std::string_view(name) == "text") continue;
      fields.push_back({name, KindOf(name)});
    }
  }
  *result = std::make_unique<ResultSet>(std::move(fields), std::move(rows));
  return hr;
}

db::HRESULT DataEnvironment1::RunStatistics(const QDateTime& from, const QDateTime& to,
                                            Statistics* result) {
  if (const db::HRESULT hr = EnsureOpen(); db::FAILED(hr)) return hr;
  const db::Params params{ToDbDateTime(from), ToDbDateTime(to)};
  // Collected in a local, so that a failure in a later query leaves the caller's figures
  // untouched.
  Statistics figures;
  for (const char* sql : kStatisticsCommands) {
    bool gotRow = false;
    const db::HRESULT hr = m_connection.Query(sql, params, {}, [&](const db::Row& row) {
      // A NULL is added as an empty value, not skipped, to keep later figures in their places.
      // With no matching calls the count is 0 and the sums, maxima and averages are NULL.
      for (std::size_t c = 0; c < row.ColumnCount(); ++c)
        figures.values.push_back(row.IsNull(c) ? QVariant() : QVariant(row.Double(c)));
      gotRow = true;
      // Returning false ends the reading: an aggregate without GROUP BY has a single row.
      return false;
    });
    if (db::FAILED(hr)) return hr;
    // Such a query gives a row even when no call matches, so getting none is treated as a failure.
    if (!gotRow) return db::E_FAIL;
  }
  *result = std::move(figures);
  return db::S_OK;
}

}  // namespace rostrum
