#pragma once
// Workbooks and phone-book databases for the wizard's tests: .xlsx files written through the
// workbook layer, .xls files built byte by byte, and the rows of a table read back.
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "excel/excel.h"

namespace gristmill_test {

using Sheet = std::vector<std::vector<excel::Value>>;
excel::Value T(std::string text);
excel::Value N(double number);

// Rows from A1 on.
excel::ValueArray Cells(const Sheet& rows);
// A new .xlsx in the test root with one sheet named sheetName holding the rows from A1 on.
std::filesystem::path WriteXlsx(const std::string& file, const std::string& sheetName,
                                const Sheet& rows);
// A new .xls in the test root with one sheet "Contacts"; texts and numbers only.
std::filesystem::path WriteXls(const std::string& file, const Sheet& rows);
// The used range of the first sheet of a workbook file.
excel::ValueArray UsedValues(const std::filesystem::path& file);

// The named columns of every row in seq order; NULL reads as "<null>".
std::vector<std::vector<std::string>> ReadRows(db::Connection& connection, const std::string& table,
                                               const std::vector<std::string>& columns);
// The 24 contact columns.
std::vector<std::vector<std::string>> ReadContacts(db::Connection& connection,
                                                   const std::string& table);
void CreatePhoneBook(db::Connection& connection, const std::string& table);

}  // namespace gristmill_test
