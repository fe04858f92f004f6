/*
 * Carries test rows between memory, workbook files and phone-book tables. Rows written as a Sheet
 * become a rectangular array through Cells, which WriteXlsx stores by way of the workbook layer,
 * while WriteXls builds the bytes of the older format itself. UsedValues reads such a file back,
 * and ReadContacts goes through ReadRows to do the same for a table. Files go to the shared test
 * root under the name the caller gives, so tests that use the same name meet the same file.
 * Problems are reported as failures of the running test.
 */
#include "gristmill_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "gristmill/phone_book_fields.h"
#include "larkmoor/phone_book_table.h"
#include "testing/temp_root.h"
#include "xls_fixture.h"

namespace gristmill_test {

excel::Value T(std::string text) { return excel::Value::Text(std::move(text)); }
excel::Value N(double number) { return excel::Value::Number(number); }

// The longest row sets the width, and shorter rows leave their last cells unset: rows of 3 and 1
// cells give an array of 2 by 3. The indexes shift by one because the array counts from 1.
excel::ValueArray Cells(const Sheet& rows) {
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  excel::ValueArray values(rows.size(), columns);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) values.Set(r + 1, c + 1, rows[r][c]);
  return values;
}

std::filesystem::path WriteXlsx(const std::string& file, const std::string& sheetName,
                                const Sheet& rows) {
  const std::filesystem::path path = testing_support::TempRoot() / file;
  excel::Application app;
  auto book = app.Workbooks().Add();
  auto sheet = book->Worksheets().Item(1).value;
  EXPECT_EQ(sheet->SetName(sheetName), excel::Status::Ok);
  const excel::ValueArray values = Cells(rows);
  // Without rows or columns there is no last cell to name, as 'A' + 0 - 1 is not a letter, so the
  // sheet simply stays empty.
  if (values.Rows() > 0 && values.Columns() > 0) {
    // The column is a single letter, which limits a sheet to 26 columns; the 24 contact columns
    // end at X. Two rows of three cells give "C2".
    const std::string last = std::string(1, static_cast<char>('A' + values.Columns() - 1)) +
                             std::to_string(values.Rows());
    auto range = sheet->Range("A1", last);
    EXPECT_TRUE(range.ok());
    EXPECT_EQ(range.value.SetValue(values), excel::Status::Ok);
  }
  EXPECT_EQ(book->SaveAs(path, excel::FileFormat::OpenXMLWorkbook), excel::Status::Ok);
  return path;
}

// Numbers are stored in their cells, texts in a table of strings that the cells refer to by index.
// Values of other types, such as empty ones, get no cell.
std::filesystem::path WriteXls(const std::string& file, const Sheet& rows) {
  std::vector<std::u16string> strings;
  excel_test::XlsSheet sheet{u"Contacts", {}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const excel::Value& v = rows[r][c];
      const auto row = static_cast<std::uint16_t>(r), column = static_cast<std::uint16_t>(c);
      if (v.Type() == excel::ValueType::Number) {
        sheet.cells.push_back({excel_test::XlsCell::Kind::Number, row, column, v.AsNumber().value});
      } else if (v.Type() == excel::ValueType::Text) {
        const std::string text(v.TextView());
        strings.emplace_back(text.begin(), text.end());  // the tests use ASCII texts only
        // The text was just appended, so its index is the size less one: the first text gets 0,
        // the second 1. Equal texts are not merged.
        sheet.cells.push_back({excel_test::XlsCell::Kind::SharedString, row, column,
                               static_cast<double>(strings.size() - 1)});
      }
    }
  }
  const std::filesystem::path path = testing_support::TempRoot() / file;
  std::ofstream(path, std::ios::binary)
      << excel_test::CompoundFile(excel_test::BiffWorkbook(strings, {sheet}));
  return path;
}

excel::ValueArray UsedValues(const std::filesystem::path& file) {
  excel::Application app;
  auto book = app.Workbooks().Open(file);
  EXPECT_TRUE(book.ok()) << excel::StatusText(book.status);
  // A file that does not open has already failed the test above; the empty array lets the caller
  // go on without touching a missing workbook.
  if (!book) return {};
  auto values = book.value->Worksheets().Item(1).value->UsedRange().Value();
  EXPECT_TRUE(values.ok());
  return values.value;
}

// Sorting by seq gives a fixed order, so two results can be compared directly. Column names enter
// the statement as they are, only the table name in brackets.
std::vector<std::vector<std::string>> ReadRows(db::Connection& connection, const std::string& table,
                                               const std::vector<std::string>& columns) {
  std::string list;
  for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + column;
  std::vector<std::vector<std::string>> rows;
  const db::HRESULT hr = connection.Query("SELECT " + list + " FROM [" + table + "] ORDER BY seq",
                                          {}, {}, [&](const db::Row& row) {
                                            auto& out = rows.emplace_back();
                                            // "<null>" keeps NULL apart from an empty text, which
                                            // a comparison would otherwise take for the same.
                                            for (std::size_t c = 0; c < row.ColumnCount(); ++c)
                                              out.push_back(row.IsNull(c) ? "<null>" : row.Text(c));
                                            return true;
                                          });
  EXPECT_EQ(hr, db::S_OK) << connection.LastError();
  return rows;
}

// Takes the columns in the order of the field list, so position k in a row is field k, whatever
// the order in the table.
std::vector<std::vector<std::string>> ReadContacts(db::Connection& connection,
                                                   const std::string& table) {
  std::vector<std::string> columns;
  for (const auto& field : gristmill::PhoneBookFields()) columns.push_back(field.column);
  return ReadRows(connection, table, columns);
}

// Returns nothing because ASSERT_EQ leaves the function with a plain return. The table must not
// exist yet, and its name must be one that CreateStatement gives a statement for.
void CreatePhoneBook(db::Connection& connection, const std::string& table) {
  ASSERT_EQ(connection.Execute(*PhoneBookTable::CreateStatement(table)), db::S_OK)
      << connection.LastError();
}

}  // namespace gristmill_test
