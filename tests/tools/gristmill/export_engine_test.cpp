// The export engine: a sheet per table with the 24 headings, rows in batches, several tables,
// failures, and the round trip from export back through the import.
#include <gtest/gtest.h>

#include "gristmill/export_engine.h"
#include "gristmill/import_engine.h"
#include "gristmill_fixture.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"

namespace {

using namespace gristmill_test;

// Every heading is different, H1 to H24, so a column in the wrong place shows up in a comparison.
std::array<std::string, gristmill::kFieldCount> Headings() {
  std::array<std::string, gristmill::kFieldCount> headings;
  for (std::size_t k = 0; k < headings.size(); ++k) headings[k] = "H" + std::to_string(k + 1);
  return headings;
}

class ExportEngine : public ::testing::Test {
 protected:
  void SetUp() override { db_test::OpenNewDatabase(m_db, "pbook.mdb"); }

  // Fills only the first and the last contact column and leaves those between NULL, so both edges
  // of a sheet row can be checked. AddRows("T", 2) gives the names T1 and T2 with w1 and w2.
  void AddRows(const std::string& table, int count) {
    CreatePhoneBook(m_db, table);
    // One transaction for all rows spares the database a commit for each insert.
    ASSERT_EQ(m_db.BeginTransaction(), db::S_OK);
    for (int i = 1; i <= count; ++i)
      ASSERT_EQ(m_db.Execute("INSERT INTO [" + table + "] (name, webaddress) VALUES (?, ?)",
                             {table + std::to_string(i), "w" + std::to_string(i)}),
                db::S_OK);
    ASSERT_EQ(m_db.Commit(), db::S_OK);
  }

  gristmill::ExportResult Export(const std::vector<std::string>& tables) {
    return gristmill::ExportTables(m_db, m_book->Worksheets(), tables, Headings());
  }

  // Index counts from 1, and since each export puts its sheet in front, 1 is the newest.
  std::shared_ptr<excel::Worksheet> SheetAt(int index) {
    return m_book->Worksheets().Item(index).value;
  }

  db::Connection m_db;
  excel::Application m_app;
  // Its initializer uses m_app, so it has to be declared after it; members are built in the order
  // of declaration.
  std::shared_ptr<excel::Workbook> m_book = m_app.Workbooks().Add();
};

TEST(ExportSheetName, TableTimeAndMillisecondsWithoutLeadingZeros) {
  // The third value of a SYSTEMTIME is the day of the week, here 4, and does not appear in the
  // name. The rest gives 2024 05 02 14 03 07 and then 45 for the milliseconds, which are not
  // padded to 045.
  const SYSTEMTIME at{2024, 5, 4, 2, 14, 3, 7, 45};
  EXPECT_EQ(gristmill::ExportSheetName("Staff", at), "Staff_2024050214030745");
  const SYSTEMTIME zero{2024, 12, 0, 31, 23, 59, 59, 0};
  EXPECT_EQ(gristmill::ExportSheetName("S", zero), "S_202412312359590");
  // 31 characters at most: the table name gives way.
  const std::string cut = gristmill::ExportSheetName(std::string(40, 'x'), at);
  // The underscore and the 16 digits take 17 characters, which leaves 14 of the 40 for the table
  // name.
  EXPECT_EQ(cut, std::string(14, 'x') + "_2024050214030745");
  // The limit counts characters, not bytes. The Korean letter is one character of three bytes, so
  // 14 characters are that letter and 13 "y", and the whole name has 33 bytes.
  EXPECT_EQ(gristmill::ExportSheetName("\xed\x95\x9c" + std::string(20, 'y'), at).size(),
            3 + 13 + 17u);
}

TEST_F(ExportEngine, RowsInBatchesUnderTheHeadings) {
  struct Case {
    int rows;
  };
  // An empty table still gets its sheet with the headings. The larger counts check that no row is
  // lost or doubled between batches: 250 rows must give 251 used rows, with T2501 in row 2 and
  // T250250 in row 251.
  for (const Case c : {Case{0}, Case{100}, Case{250}}) {
    SCOPED_TRACE(c.rows);
    const std::string table = "T" + std::to_string(c.rows);
    AddRows(table, c.rows);
    ASSERT_EQ(Export({table}).hr, db::S_OK) << m_db.LastError();
    auto sheet = SheetAt(1);
    // Only the start of the name is compared, since the rest is the time of the export.
    EXPECT_EQ(sheet->Name().rfind(table + "_", 0), 0u) << sheet->Name();
    const excel::ValueArray values = sheet->UsedRange().Value().value;
    ASSERT_EQ(values.Rows(), static_cast<std::size_t>(c.rows) + 1);
    ASSERT_EQ(values.Columns(), 24u);
    EXPECT_EQ(values.At(1, 1), T("H1"));
    EXPECT_EQ(values.At(1, 24), T("H24"));
    if (c.rows == 0) continue;
    EXPECT_EQ(values.At(2, 1), T(table + "1"));
    EXPECT_EQ(values.At(2, 2), excel::Value());  // NULL company
    EXPECT_EQ(values.At(c.rows + 1, 1), T(table + std::to_string(c.rows)));
    EXPECT_EQ(values.At(c.rows + 1, 24), T("w" + std::to_string(c.rows)));
  }
}

TEST_F(ExportEngine, EveryTableGetsItsSheetTheLastFirst) {
  AddRows("Business", 1);
  AddRows("Personal", 2);
  ASSERT_EQ(Export({"Business", "Personal"}).hr, db::S_OK);
  // The two exported sheets and the "Sheet1" the new workbook came with, which the export neither
  // uses nor removes.
  ASSERT_EQ(m_book->Worksheets().Count(), 3);
  EXPECT_EQ(SheetAt(1)->Name().rfind("Personal_", 0), 0u);
  EXPECT_EQ(SheetAt(2)->Name().rfind("Business_", 0), 0u);
  EXPECT_EQ(SheetAt(3)->Name(), "Sheet1");
  EXPECT_EQ(SheetAt(1)->UsedRange().RowCount(), 3u);
  EXPECT_EQ(SheetAt(2)->UsedRange().RowCount(), 2u);
  // No tables at all: nothing added, success.
  ASSERT_EQ(Export({}).hr, db::S_OK);
  EXPECT_EQ(m_book->Worksheets().Count(), 3);
}

// Texts made of digits must not turn into numbers on the way: "0201" would come back as 201. The
// 50 letters check that a long name is not cut.
TEST_F(ExportEngine, FullWidthValuesAndNumbersStayTexts) {
  CreatePhoneBook(m_db, "Staff");
  ASSERT_EQ(m_db.Execute("INSERT INTO [Staff] (name, office1no, internalno) VALUES (?, ?, ?)",
                         {std::string(50, 'n'), std::string("02-555-0000"), std::string("0201")}),
            db::S_OK);
  ASSERT_EQ(Export({"Staff"}).hr, db::S_OK);
  const excel::ValueArray values = SheetAt(1)->UsedRange().Value().value;
  EXPECT_EQ(values.At(2, 1), T(std::string(50, 'n')));
  EXPECT_EQ(values.At(2, 5), T("02-555-0000"));
  EXPECT_EQ(values.At(2, 9), T("0201"));
}

TEST_F(ExportEngine, AMissingTableEndsTheRunAndTheFileIsLeftAlone) {
  AddRows("Business", 3);
  const auto file = testing_support::TempRoot() / "kept.xlsx";
  ASSERT_EQ(m_book->SaveAs(file, excel::FileFormat::Excel9795), excel::Status::Ok);
  const auto before = std::filesystem::file_size(file);
  // The existing table stands before and after the missing one, so the run fails halfway, with one
  // sheet already added to the open workbook. The saved file must not change, since the export
  // works on the workbook in memory only.
  const auto result = Export({"Business", "Gone", "Business"});
  EXPECT_EQ(result.hr, gristmill::kExportSelectFailed);
  EXPECT_EQ(result.messageId, 0u);
  EXPECT_EQ(std::filesystem::file_size(file), before);
  // The file was saved before the export, with an empty sheet, whose used range is still the
  // single cell A1.
  EXPECT_EQ(UsedValues(file).Rows(), 1u);
  // A closing bracket would end the quoted table name in the statement early; such a name gives
  // the same error code as a missing table.
  EXPECT_EQ(Export({"a]b"}).hr, gristmill::kExportSelectFailed);
}

// Goes from cells to table to sheet to file and back to a second table, then compares the two
// tables. The second row has only 9 of the 24 cells, with gaps and a real number among them, so
// empty fields and a converted number have to survive as well.
TEST_F(ExportEngine, ExportThenImportGivesTheSameRows) {
  // Numbers already in the stored form, so the import leaves them as they are.
  const Sheet sheet = {
      {T("Kim"),
       T("Acme"),
       T("Sales"),
       T("Head"),
       T("82-2-5550001"),
       T("82-2-5550002"),
       T("82-2-5550003"),
       T("82-2-5550004"),
       T("0201"),
       T("11"),
       T("12"),
       T("13"),
       T("82-31-5550005"),
       T("82-31-5550006"),
       T("0255500077"),
       T("0255500078"),
       T("01012345678"),
       T("0155512345"),
       T("Home 1"),
       T("Office 2"),
       T("Other 3"),
       T("kim@acme.example"),
       T("k@home.example"),
       T("http://acme.example/")},
      {T("O'Neil"), T("\xed\x95\x9c\xea\xb5\xad"), excel::Value(), excel::Value(), T("1-555-0100"),
       excel::Value(), excel::Value(), excel::Value(), N(42)},
  };
  gristmill::ImportRequest request;
  request.table = "Original";
  request.newTable = true;
  // Fields count from 0 and sheet columns from 1: field 0 takes column 1, field 23 column 24.
  for (std::size_t k = 0; k < gristmill::kFieldCount; ++k)
    request.columnMap[k] = static_cast<int>(k) + 1;
  const gristmill::ImportContext seoul{"2001", "82", "2"};
  ASSERT_EQ(gristmill::ImportRows(m_db, Cells(sheet), request, seoul).hr, db::S_OK)
      << m_db.LastError();

  ASSERT_EQ(Export({"Original"}).hr, db::S_OK);
  const auto file = testing_support::TempRoot() / "round.xlsx";
  ASSERT_EQ(m_book->SaveAs(file, excel::FileFormat::Excel9795), excel::Status::Ok);

  request.table = "Copy";
  // The exported sheet begins with the headings, which would otherwise be imported as a contact.
  // The first import read bare rows and needed no such setting.
  request.headerRow = true;
  ASSERT_EQ(gristmill::ImportRows(m_db, UsedValues(file), request, seoul).hr, db::S_OK)
      << m_db.LastError();
  const auto original = ReadContacts(m_db, "Original");
  // Without this check, two empty tables would count as equal.
  ASSERT_EQ(original.size(), 2u);
  EXPECT_EQ(ReadContacts(m_db, "Copy"), original);
}

}  // namespace
