// The import engine on real database files: number forms, skipped rows, new and existing tables,
// one transaction, and sheets read from .xlsx and .xls files.
#include <gtest/gtest.h>

#include "gristmill/import_engine.h"
#include "gristmill_fixture.h"
#include "testing/db_fixture.h"
#include "win/registry.h"

namespace {

using gristmill::ImportRequest;
using gristmill::ImportRows;
using namespace gristmill_test;

// The modifier, country code and city code for the imports below. 2001 comes back in modifiedBy,
// while 82 and 2 form the "82-2-" stored in a number column that got no number.
const gristmill::ImportContext kSeoul{"2001", "82", "2"};

// Columns A.. feed the fields in the order given (1-based field numbers).
ImportRequest Request(const std::string& table, std::initializer_list<int> fields,
                      bool newTable = false, bool header = false) {
  ImportRequest request;
  request.table = table;
  request.newTable = newTable;
  request.headerRow = header;
  int column = 1;
  // The map is indexed by field and holds a 1-based sheet column. With {1, 5, 13}, entry 0 gets
  // column 1, entry 4 column 2 and entry 12 column 3; entries for fields not listed keep their
  // initial value.
  for (int field : fields) request.columnMap[static_cast<std::size_t>(field - 1)] = column++;
  return request;
}

// googletest builds a new fixture object for each test, so every TEST_F starts with a database of
// its own and may create tables under names that other tests use too.
class ImportEngine : public ::testing::Test {
 protected:
  void SetUp() override { db_test::OpenNewDatabase(m_db, "pbook.mdb"); }
  // The imports, the direct SQL and most of the read-backs share this connection, so a check sees
  // the state the import left on it.
  db::Connection m_db;
};

// These helpers work on plain values and need no database, hence TEST and not the fixture. The
// import tests below rely on the same rules when they predict stored text.
TEST(ImportNumbers, CellsAndNumberForms) {
  struct Case {
    excel::Value cell;
    std::string text;
  };
  // Only numbers and texts give any text. A date, a boolean or an error value counts as empty,
  // just like an empty cell, so a row with nothing else in its name and company would be skipped.
  const Case cases[] = {
      {N(1234), "1234"},
      {N(1234.6), "1235"},  // printed whole, rounded
      {N(-7), "-7"},
      {T("  Kim  "), "Kim"},
      {excel::Value(), ""},
      {excel::Value::Date(45000.5), ""},
      {excel::Value::Boolean(true), ""},
      {excel::Value::Error("#N/A"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gristmill::CellText(c.cell), c.text);
  // Blanks go from inside the number as well as from its ends, and tabs count as blanks.
  EXPECT_EQ(gristmill::RemoveBlanks(" 2 555\t1234 "), "25551234");
  // The match copy keeps the digits of every part and drops the dashes, so the country and city
  // codes stay in it. A number without dashes is its own match copy.
  EXPECT_EQ(gristmill::MatchCopy("82-2-5551234"), "8225551234");
  EXPECT_EQ(gristmill::MatchCopy("5551234"), "5551234");
  EXPECT_EQ(gristmill::MatchCopy(""), "");
  // Both dashes are there even when the codes are empty, so without a location an unfilled number
  // column holds "--" and not an empty text.
  EXPECT_EQ(gristmill::NumberPlaceholder("82", "2"), "82-2-");
  EXPECT_EQ(gristmill::NumberPlaceholder("", ""), "--");
}

TEST_F(ImportEngine, EachNumberFormIsStoredWithItsMatchCopy) {
  // name, office1no, home1no, internalno, mobile, office2no
  const Sheet sheet = {
      {T("Dashed"), T("2-555-1234"), T("31-777-0000"), N(201), T(" 010 1234 5678 "),
       T("2 555 9999")},
      {T("Empty after dashed"), T(""), excel::Value(), N(201.6), excel::Value(), T("\t5551111\t")},
  };
  // Sheet columns 1 to 6 feed fields 1, 5, 13, 9, 17 and 6. Field 7, directno, is left unmapped on
  // purpose, to show what a number column gets when no sheet column feeds it.
  auto result =
      ImportRows(m_db, Cells(sheet), Request("Staff", {1, 5, 13, 9, 17, 6}, true), kSeoul);
  ASSERT_EQ(result.hr, db::S_OK) << m_db.LastError();
  EXPECT_EQ(result.rowsWritten, 2u);
  // Each number column is read next to its _mr column, because the two are filled by different
  // rules. The internalno and mobile columns are read without one.
  const auto rows = ReadRows(m_db, "Staff",
                             {"office1no", "office1no_mr", "home1no", "home1no_mr", "internalno",
                              "mobile", "office2no", "office2no_mr", "directno", "directno_mr"});
  ASSERT_EQ(rows.size(), 2u);
  // A dashed number is stored as typed and only its copy loses the dashes. A number with blanks
  // loses them in both, so "2 555 9999" becomes 25559999 twice. The unmapped directno holds the
  // placeholder, but its copy stays empty.
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"2-555-1234", "25551234", "31-777-0000", "317770000", "201",
                                      "01012345678", "25559999", "25559999", "82-2-", ""}));
  // An empty text and an empty cell end alike: the placeholder in the number column, nothing in
  // the copy. The empty mobile stays empty, with no placeholder, and 201.6 is rounded to 202.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"82-2-", "", "82-2-", "", "202", "", "5551111",
                                               "5551111", "82-2-", ""}));
}

TEST_F(ImportEngine, FixedColumnsModifierAndQuotes) {
  // A quote inside one value and another at the end of the next would break a statement that
  // pasted them in unescaped.
  const Sheet sheet = {{T("O'Brien"), T("Smith & Sons'")}};
  ASSERT_EQ(ImportRows(m_db, Cells(sheet), Request("Staff", {1, 2}, true), kSeoul).hr, db::S_OK);
  auto rows =
      ReadRows(m_db, "Staff",
               {"seq", "name", "company", "primaryoffice", "addresstype", "primaryE", "tablename",
                "modifiedBy", "picture", "rcName1", "rcTel3", "fax1", "modifiedDate"});
  ASSERT_EQ(rows.size(), 1u);
  // The modification time differs from run to run, so it is only checked to be a readable date and
  // then removed. That leaves a row that can be compared exactly.
  EXPECT_TRUE(db::ParseDateTimeText(rows[0].back()).has_value()) << rows[0].back();
  rows[0].pop_back();
  // The mapped name and company stand between values the import supplies itself: seq starts at 1,
  // three columns get 10 and modifiedBy gets the context's modifier. The picture and rc columns
  // stay null, while tablename and fax1 hold an empty text.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "O'Brien", "Smith & Sons'", "10", "10", "10",
                                               "", "2001", "<null>", "<null>", "<null>", ""}));
}

TEST_F(ImportEngine, HeaderRowAndRowsWithoutNameOrCompanyAreSkipped) {
  const Sheet sheet = {
      {T("Name"), T("Company")},
      {T("   "), T("\t")},
      {excel::Value(), T("Acme")},
      {N(42), excel::Value()},
  };
  auto result = ImportRows(m_db, Cells(sheet), Request("Staff", {1, 2}, true, true), kSeoul);
  ASSERT_EQ(result.hr, db::S_OK);
  // Of four rows, the first is dropped as the header and the second because its name and company
  // are only blanks. Either field alone is enough to keep a row, and a number serves as a name.
  EXPECT_EQ(result.rowsWritten, 2u);
  EXPECT_EQ(ReadRows(m_db, "Staff", {"name", "company"}),
            (std::vector<std::vector<std::string>>{{"", "Acme"}, {"42", ""}}));
}

TEST_F(ImportEngine, NewTableIsCreatedEvenWhenEveryRowIsSkipped) {
  // With headerRow set, the single row is the header, so there is nothing to insert. The import
  // must still succeed and leave the table it was asked to create.
  const Sheet sheet = {{T("Name only header")}};
  auto result = ImportRows(m_db, Cells(sheet), Request("Empty", {1}, true, true), kSeoul);
  ASSERT_EQ(result.hr, db::S_OK);
  EXPECT_EQ(result.rowsWritten, 0u);
  // Starts at the opposite of the expected answer, so a TableExists that left it untouched would
  // not pass.
  bool exists = false;
  ASSERT_EQ(m_db.TableExists("Empty", &exists), db::S_OK);
  EXPECT_TRUE(exists);
  EXPECT_TRUE(ReadRows(m_db, "Empty", {"name"}).empty());
}

TEST_F(ImportEngine, ExistingTableKeepsItsRowsAndGetsTheNewOnes) {
  CreatePhoneBook(m_db, "Business");
  ASSERT_EQ(m_db.Execute("INSERT INTO [Business] (name) VALUES ('Before')"), db::S_OK);
  // The request spells the name in lower case and does not ask for a new table, so the rows must
  // reach the existing [Business] whatever the case.
  auto result = ImportRows(m_db, Cells({{T("After")}}), Request("business", {1}), kSeoul);
  ASSERT_EQ(result.hr, db::S_OK) << m_db.LastError();
  EXPECT_EQ(ReadRows(m_db, "Business", {"name"}),
            (std::vector<std::vector<std::string>>{{"Before"}, {"After"}}));
}

TEST_F(ImportEngine, NewTableUnderAnExistingNameFailsAndChangesNothing) {
  CreatePhoneBook(m_db, "Business");
  ASSERT_EQ(m_db.Execute("INSERT INTO [Business] (name) VALUES ('Kept')"), db::S_OK);
  auto result = ImportRows(m_db, Cells({{T("New")}}), Request("Business", {1}, true), kSeoul);
  EXPECT_TRUE(db::FAILED(result.hr));
  // Tells a failure to create the table from a failure to write a row; the too-long value in the
  // next test leaves it false.
  EXPECT_TRUE(result.tableCreateFailed);
  EXPECT_EQ(ReadRows(m_db, "Business", {"name"}),
            (std::vector<std::vector<std::string>>{{"Kept"}}));
}

TEST_F(ImportEngine, ATooLongValueWritesNothingAtAll) {
  CreatePhoneBook(m_db, "Business");
  const Sheet sheet = {
      {T("First"), T("Fine")},
      {T("Second"), T(std::string(60, 'c'))},  // company holds 50
      {T("Third"), T("Fine")},
  };
  // The first row is valid and comes before the one that does not fit. It must be undone as well,
  // so the count is 0 and not 1.
  auto result = ImportRows(m_db, Cells(sheet), Request("Business", {1, 2}), kSeoul);
  EXPECT_TRUE(db::FAILED(result.hr));
  EXPECT_FALSE(result.tableCreateFailed);
  EXPECT_EQ(result.rowsWritten, 0u);
  EXPECT_TRUE(ReadRows(m_db, "Business", {"name"}).empty());
}

TEST_F(ImportEngine, ManyRowsKeepTheirOrderAndAFailureLateOnStillWritesNothing) {
  // Enough rows for several full statements and a shorter last one.
  constexpr int kRows = 250;
  Sheet sheet;
  // The number in the name and the one in internalno both follow the row's position, so a lost,
  // doubled or swapped row shows up when the table is read back.
  for (int i = 1; i <= kRows; ++i) sheet.push_back({T("Row " + std::to_string(i)), N(i)});
  auto result = ImportRows(m_db, Cells(sheet), Request("Many", {1, 9}, true), kSeoul);
  ASSERT_EQ(result.hr, db::S_OK) << m_db.LastError();
  EXPECT_EQ(result.rowsWritten, std::size_t{kRows});
  const auto rows = ReadRows(m_db, "Many", {"seq", "name", "internalno", "modifiedBy"});
  ASSERT_EQ(rows.size(), std::size_t{kRows});
  // The index starts at 0 and seq at 1: rows[0] must be {"1", "Row 1", "1", "2001"} and rows[249]
  // must carry 250.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(rows[i], (std::vector<std::string>{n, "Row " + n, n, "2001"}));
  }
  // These are zero-based, so the bad rows are the 151st and the 241st. Both have many good rows
  // before them, which must not stay behind.
  for (const int bad : {150, 240}) {
    SCOPED_TRACE(bad);
    // A fresh copy for each round, so that the sheet holds exactly one bad row.
    Sheet failing = sheet;
    failing[bad][0] = T(std::string(51, 'x'));
    // This request appends to the table filled above. A failed import must leave its 250 rows
    // alone and add none, which is why the count below is the same after both rounds.
    EXPECT_TRUE(db::FAILED(ImportRows(m_db, Cells(failing), Request("Many", {1, 9}), kSeoul).hr));
    EXPECT_EQ(ReadRows(m_db, "Many", {"seq"}).size(), std::size_t{kRows});
  }
}

TEST_F(ImportEngine, EveryFieldFromItsOwnColumnOverManyStatements) {
  constexpr int kRows = 70;
  Sheet sheet;
  std::vector<std::vector<std::string>> expected;
  for (int r = 1; r <= kRows; ++r) {
    sheet.emplace_back();
    expected.emplace_back();
    for (int c = 1; c <= 24; ++c) {
      // Each cell names its own row and column, such as "3-13", so a value stored under the wrong
      // field or in the wrong row cannot pass for the right one. Its match copy would be "313".
      const std::string text = std::to_string(r) + "-" + std::to_string(c);
      sheet.back().push_back(T(text));
      expected.back().push_back(text);
    }
    // The match copies of office1no, office2no, directno, otherno, home1no, home2no.
    for (int c : {5, 6, 7, 8, 13, 14})
      expected.back().push_back(std::to_string(r) + std::to_string(c));
  }
  ImportRequest request = Request("All", {}, true);
  // An empty field list leaves the map to this loop, which gives field k + 1 the sheet column of
  // the same number.
  for (std::size_t k = 0; k < request.columnMap.size(); ++k)
    request.columnMap[k] = static_cast<int>(k) + 1;
  ASSERT_EQ(ImportRows(m_db, Cells(sheet), request, kSeoul).hr, db::S_OK) << m_db.LastError();
  std::vector<std::string> columns;
  // The order must be the one used to build the expected rows: the 24 fields first, then the six
  // match columns in the order their copies were appended.
  for (const auto& field : gristmill::PhoneBookFields()) columns.push_back(field.column);
  for (const char* match :
       {"office1no_mr", "office2no_mr", "directno_mr", "otherno_mr", "home1no_mr", "home2no_mr"})
    columns.push_back(match);
  EXPECT_EQ(ReadRows(m_db, "All", columns), expected);
}

TEST_F(ImportEngine, FailedNewTableImportLeavesNoTable) {
  // A name of 51 characters makes the second row fail after the table was made and a good row came
  // before it.
  const Sheet sheet = {{T("First")}, {T(std::string(51, 'n'))}};
  EXPECT_TRUE(db::FAILED(ImportRows(m_db, Cells(sheet), Request("Fresh", {1}, true), kSeoul).hr));
  // Starts true, the opposite of the expected answer. An import that fails takes its new table
  // away again, unlike one that succeeds with every row skipped.
  bool exists = true;
  ASSERT_EQ(m_db.TableExists("Fresh", &exists), db::S_OK);
  EXPECT_FALSE(exists);
}

TEST_F(ImportEngine, TableNamesThatCannotBeQuotedAreRefused) {
  // Table names are written between square brackets, and a closing bracket inside the name would
  // end the quoting early. The third name would then go on as a second statement.
  for (const char* name : {"", "a]b", "x]; DROP TABLE y; --"}) {
    auto result = ImportRows(m_db, Cells({{T("A")}}), Request(name, {1}, true), kSeoul);
    EXPECT_EQ(result.hr, db::E_INVALIDARG) << name;
  }
  std::vector<std::string> tables;
  // Refusing must happen before anything runs, so after all three attempts the database holds no
  // table at all.
  ASSERT_EQ(m_db.ListTables(&tables), db::S_OK);
  EXPECT_TRUE(tables.empty());
}

TEST_F(ImportEngine, RangesWithBlanksFromXlsxAndXls) {
  // Blank columns before and inside the used range, a blank row in it: the used range starts at
  // C1, so the name is its column 1 and the number its column 3.
  const Sheet sheet = {
      {excel::Value(), excel::Value(), T("Name"), excel::Value(), T("Tel")},
      {},
      {excel::Value(), excel::Value(), T("Lee"), excel::Value(), T("2 555 0001")},
      {excel::Value(), excel::Value(), T("Park"), excel::Value(), N(5550002)},
  };
  // The header row is skipped. The map counts columns from the left edge of the used range and not
  // from column A of the sheet.
  ImportRequest request = Request("Staff", {}, true, true);
  request.columnMap[0] = 1;  // name
  request.columnMap[4] = 3;  // office1no
  for (const auto& file :
       {WriteXlsx("blanks.xlsx", "Contacts", sheet), WriteXls("blanks.xls", sheet)}) {
    SCOPED_TRACE(file.filename().string());
    db::Connection db;
    // Both files create a table named Staff, so each needs its own database.
    db_test::OpenNewDatabase(db, file.filename().string() + ".mdb");
    const excel::ValueArray values = UsedValues(file);
    // The blank row between the header and the data is part of the range, so there are four rows.
    // Columns C to E make three.
    ASSERT_EQ(values.Rows(), 4u);
    ASSERT_EQ(values.Columns(), 3u);
    ASSERT_EQ(ImportRows(db, values, request, kSeoul).hr, db::S_OK) << db.LastError();
    // The header and the blank row are gone. The text loses its blanks, and the numeric cell gives
    // the same kind of plain digits.
    EXPECT_EQ(ReadRows(db, "Staff", {"name", "office1no", "office1no_mr"}),
              (std::vector<std::vector<std::string>>{{"Lee", "25550001", "25550001"},
                                                     {"Park", "5550002", "5550002"}}));
  }
}

TEST(ImportContext, ReadsTheOperatorAndTheCurrentLocation) {
  // The modifier must come from the current user's key. The machine-wide key gets a different
  // value, 9999, so reading the wrong one would be noticed.
  ASSERT_TRUE(win::RegWriteString(HKEY_CURRENT_USER, gristmill::kUserInfoKey, "AddrNum", "2001"));
  // The machine-wide copy of the key is not read.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, gristmill::kUserInfoKey, "AddrNum", "9999"));
  const std::string locations =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, locations + "\\Location1", "Name", "Office"));
  // The country is stored as a number and the area code as a text, yet the context returns both as
  // text, "82" and "2".
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, locations + "\\Location1", "Country", 82));
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, locations + "\\Location1", "AreaCode", "2"));
  // CurrentID selects the location by number: 1 leads to the subkey Location1 and its two codes.
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, locations, "CurrentID", 1));
  const auto context = gristmill::ReadImportContext();
  EXPECT_EQ(context.modifier, "2001");
  EXPECT_EQ(context.country, "82");
  EXPECT_EQ(context.city, "2");
  // The root lasts the whole process: the tests after this one run without a location.
  win::RegDeleteTree(HKEY_CURRENT_USER, gristmill::kUserInfoKey);
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, gristmill::kUserInfoKey);
  win::RegDeleteTree(HKEY_LOCAL_MACHINE, locations);
}

// Needs the keys to be absent, so it relies on the test above deleting what it wrote. Keys left
// behind would give 2001, 82 and 2 here.
TEST(ImportContext, WithoutLocationOrOperatorEverythingIsEmpty) {
  const auto context = gristmill::ReadImportContext();
  EXPECT_EQ(context.modifier, "");
  EXPECT_EQ(context.country, "");
  EXPECT_EQ(context.city, "");
}

}  // namespace
