#pragma once
// PhoneBookTable: the one layout of every contact table in the phone-book database, in its two
// written forms: the column definitions the table service appends to the catalog, and the
// CREATE TABLE statement the Excel wizard runs. Both give the same 44 names in the same order
// with the same text widths. No key, index or default: [seq] counts the rows, and every other
// column may be Null or ''.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"

struct PhoneBookColumn {
  const char* name;
  db::ColumnType type;  // Counter, Text, Long or DateTime
  std::size_t width;    // characters, Text only
};

struct PhoneBookTable {
  static constexpr std::size_t kColumnCount = 44;

  static const std::array<PhoneBookColumn, kColumnCount>& Columns();
  // The catalog form; every column nullable.
  static std::vector<db::ColumnDef> CatalogColumns();
  // The statement form for the table name, or nullopt for a name that cannot be used.
  static std::optional<std::string> CreateStatement(std::string_view tableName);
};
