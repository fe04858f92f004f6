#pragma once
// The one connection of the program to the call log, through the data source Console registers,
// and the commands that read it. Every value goes in as a bound parameter.
#include <QDateTime>
#include <QVariant>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"

namespace rostrum {

inline constexpr const char* kCallLogDataSource = "OrlenDesk Call Log";

enum class FieldKind { Text, Number, Date };

struct CommandInfo {
  const char* name;
  const char* sql;
  std::vector<std::size_t> filterWidths;  // the text parameters after From and To
};

// The statistics commands' SQL texts, in the order they run: talk, queuing and hold times.
extern const std::array<const char*, 3> kStatisticsCommands;

// The report commands, by name ("cmdGetAll", ...); null for an unknown name.
const CommandInfo* FindReportCommand(const std::string& name);

// The rows of one command, held in memory, read-only; sorting reorders them without a query.
class ResultSet {
 public:
  struct Field {
    std::string name;
    FieldKind kind;
  };

  ResultSet(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows);

  const std::vector<Field>& Fields() const { return m_fields; }
  std::size_t RowCount() const { return m_order.size(); }
  // A value of the current order; a null QVariant for NULL.
  const QVariant& Value(std::size_t row, std::size_t field) const;
  // The field's index by name (without regard to case), or -1.
  int FieldIndex(const std::string& name) const;

  // "field" sorts ascending, "field DESC" descending, "" restores the order of the query.
  // Equal values keep the query's order. False for an unknown field.
  bool Sort(const std::string& criteria);

 private:
  std::vector<Field> m_fields;
  std::vector<std::vector<QVariant>> m_rows;
  std::vector<std::size_t> m_order;
};

struct Statistics {
  // "Total Talk Time", "Talk Count", "Max Talk Time", "Average Talk Time", "Max Queuing Time",
  // "Average Queuing Time", "Max Hold Time", "Average Hold Time"; null when the field is NULL.
  std::vector<QVariant> values;
};

class DataEnvironment1 {
 public:
  // The program's one instance, created on first use.
  static DataEnvironment1& Instance();

  explicit DataEnvironment1(std::string dataSource = kCallLogDataSource);

  // Runs a report command with From, To and, for the filtered ones, the filter text as typed.
  // The connection opens on the first command and stays open.
  db::HRESULT RunReport(const CommandInfo& command, const QDateTime& from, const QDateTime& to,
                        const std::string& filter, std::unique_ptr<ResultSet>* result);
  // The three statistics commands, in their order.
  db::HRESULT RunStatistics(const QDateTime& from, const QDateTime& to, Statistics* result);

  // Why the last command failed: the connection's or the driver's message.
  const std::string& LastError() const { return m_connection.LastError(); }
  // True when the last failure was the connection not opening.
  bool OpenFailed() const { return m_openFailed; }
  void Close() { m_connection.Close(); }

 private:
  db::HRESULT EnsureOpen();

  std::string m_dataSource;
  db::Connection m_connection;
  bool m_openFailed = false;
};

// The database's form of a picker's value.
db::DateTime ToDbDateTime(const QDateTime& value);

}  // namespace rostrum
