/*
 * Describes the phone-book table once, as a constant list of columns, and derives two forms from
 * it: column definitions for the database catalog and the text of a CREATE TABLE statement. Both
 * walk the same list in the same order, so a column added or changed there reaches both. Nothing
 * here touches a database; callers get plain values, or no statement when the table name is
 * refused.
 */
#include "larkmoor/phone_book_table.h"

#include "db/jet_sql.h"

namespace {

using db::ColumnType;

// The order here is the column order in both derived forms. The width counts for text columns only
// and is 0 for the others. The array size comes from kColumnCount, so adding or removing an entry
// means changing that constant as well.
constexpr std::array<PhoneBookColumn, PhoneBookTable::kColumnCount> kColumns = {{
    {"seq", ColumnType::Counter, 0},
    {"name", ColumnType::Text, 50},
    {"company", ColumnType::Text, 50},
    {"department", ColumnType::Text, 50},
    {"title", ColumnType::Text, 40},
    {"office1no", ColumnType::Text, 20},
    {"office2no", ColumnType::Text, 20},
    {"directno", ColumnType::Text, 20},
    {"otherno", ColumnType::Text, 20},
    {"internalno", ColumnType::Text, 10},
    {"primaryoffice", ColumnType::Long, 0},
    {"office1extn", ColumnType::Text, 10},
    {"office2extn", ColumnType::Text, 10},
    {"otherextn", ColumnType::Text, 10},
    {"home1no", ColumnType::Text, 20},
    {"home2no", ColumnType::Text, 20},
    {"fax1", ColumnType::Text, 20},
    {"fax2", ColumnType::Text, 20},
    {"mobile", ColumnType::Text, 20},
    {"pager", ColumnType::Text, 20},
    {"hstreet", ColumnType::Text, 200},
    {"cstreet", ColumnType::Text, 200},
    {"otherAddr", ColumnType::Text, 200},
    {"addresstype", ColumnType::Long, 0},
    {"email1", ColumnType::Text, 50},
    {"email2", ColumnType::Text, 50},
    {"webaddress", ColumnType::Text, 200},
    {"primaryE", ColumnType::Long, 0},
    {"picture", ColumnType::Text, 255},
    {"rcName1", ColumnType::Text, 50},
    {"rcTel1", ColumnType::Text, 20},
    {"rcName2", ColumnType::Text, 50},
    {"rcTel2", ColumnType::Text, 20},
    {"rcName3", ColumnType::Text, 50},
    {"rcTel3", ColumnType::Text, 20},
    {"office1no_mr", ColumnType::Text, 20},
    {"office2no_mr", ColumnType::Text, 20},
    {"directno_mr", ColumnType::Text, 20},
    {"otherno_mr", ColumnType::Text, 20},
    {"home1no_mr", ColumnType::Text, 20},
    {"home2no_mr", ColumnType::Text, 20},
    {"tablename", ColumnType::Text, 30},
    {"modifiedDate", ColumnType::DateTime, 0},
    {"modifiedBy", ColumnType::Text, 20},
}};

// Only text uses the width and is marked NULL: name becomes "CHAR(50) NULL", while seq is just
// "COUNTER". Text is the default branch, so a new column type without its own case would be
// written as CHAR.
std::string StatementType(const PhoneBookColumn& column) {
  switch (column.type) {
    case ColumnType::Counter: return "COUNTER";
    case ColumnType::Long: return "LONG";
    case ColumnType::DateTime: return "DATETIME";
    default: return "CHAR(" + std::to_string(column.width) + ") NULL";
  }
}

}  // namespace

const std::array<PhoneBookColumn, PhoneBookTable::kColumnCount>& PhoneBookTable::Columns() {
  return kColumns;
}

std::vector<db::ColumnDef> PhoneBookTable::CatalogColumns() {
  std::vector<db::ColumnDef> columns;
  for (const PhoneBookColumn& column : kColumns)
    columns.push_back({column.name, column.type, column.width, true});
  return columns;
}

std::optional<std::string> PhoneBookTable::CreateStatement(std::string_view tableName) {
  const std::optional<std::string> table = db::QuoteTableName(tableName);
  // The name goes into the SQL as text, so one that QuoteTableName refuses ends the call before
  // anything is built.
  if (!table) return std::nullopt;
  std::string sql = "CREATE TABLE " + *table + " (";
  // The loop must take references: the first column is recognised by its address, and a copy would
  // put a comma before it. The list begins "seq COUNTER, name CHAR(50) NULL, company CHAR(50)
  // NULL".
  for (const PhoneBookColumn& column : kColumns)
    sql += std::string(&column == &kColumns.front() ? "" : ", ") + column.name + " " +
           StatementType(column);
  return sql + ")";
}
