// Reading .xlsx packages built here by hand, and the object model over what was read.
#include <gtest/gtest.h>

#include "excel/excel.h"
#include "testing/temp_root.h"
#include "zip_fixture.h"

namespace {

using excel::Status;
using excel::Value;
using excel_test::MinimalWorkbook;

// OpenParts is for packages that must open and whose contents are then checked; OpenStatus is for
// those where the status is the result.
class XlsxReadTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = testing_support::MakeTempDir("xlsx");
  excel::Application app;

  // The check on the status doesn't stop the test, so callers assert the returned pointer before
  // they use it. The book belongs to the fixture's app and counts among its open workbooks.
  std::shared_ptr<excel::Workbook> OpenParts(const excel_test::Parts& parts) {
    auto path = dir / "book.xlsx";
    excel_test::WriteZip(path, parts);
    auto opened = app.Workbooks().Open(path);
    EXPECT_EQ(opened.status, Status::Ok) << excel::StatusText(opened.status);
    return opened.value;
  }

  // Limits are given to an Application when it is made, so each call makes its own and leaves the
  // fixture's app alone. The file is overwritten on each call.
  Status OpenStatus(const excel_test::Parts& parts, excel::ReadLimits limits = {}) {
    auto path = dir / "bad.xlsx";
    excel_test::WriteZip(path, parts);
    excel::Application limited(limits);
    return limited.Workbooks().Open(path).status;
  }

  // The result is indexed from 1 at the used range's top left corner, not at A1 of the sheet.
  // EXPECT is used because gtest's ASSERT macros work only in functions that return void.
  static excel::ValueArray UsedValues(excel::Workbook& book, int sheet = 1) {
    auto ws = book.Worksheets().Item(sheet);
    EXPECT_TRUE(ws.ok());
    auto values = ws.value->UsedRange().Value();
    EXPECT_TRUE(values.ok());
    return values.value;
  }
};

TEST_F(XlsxReadTest, ReadsEveryCellForm) {
  // Cells name these by index from 0. The second joins its two formatted runs and must drop the
  // phonetic text; the third holds an escaped carriage return.
  const std::string strings =
      "<si><t>Name</t></si>"
      "<si><r><t>Kim </t></r><r><rPr><b/></rPr><t>Min-jun</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>phonetic</t></rPh></si>"
      "<si><t>line_x000D_end</t></si>";
  // A cell's s attribute is an index into cellXfs: 1 is a built-in date format, 2 a date only by
  // its custom format code, and 0 and 3 are plain number formats.
  const std::string styles =
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/></numFmts>"
      "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"2\"/></cellXfs>";
  // The first row is 2 and its first cell is in column B, so the used range can't be mistaken for
  // one that starts at A1. Formula cells carry a stored result, and that is what is expected back.
  const std::string sheet =
      "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"s\"><v>1</v></c>"
      "<c r=\"D2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> inline </t></is></c></row>"
      "<row r=\"3\"><c r=\"B3\"><v>1234.5</v></c><c r=\"C3\" s=\"1\"><v>45414</v></c>"
      "<c r=\"D3\" s=\"2\"><v>45414.5</v></c><c r=\"E3\" s=\"3\"><v>7</v></c></row>"
      "<row r=\"4\"><c r=\"B4\" t=\"b\"><v>1</v></c><c r=\"C4\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"D4\"><f>1+1</f><v>2</v></c><c r=\"E4\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
      "</row>"
      // Cells and rows without positions follow the previous ones; a styled blank is empty.
      "<row><c t=\"s\"><v>2</v></c><c s=\"1\"/><c><v>-3</v></c></row>";
  auto book = OpenParts(MinimalWorkbook(sheet, strings, styles));
  ASSERT_TRUE(book);
  auto ws = book->Worksheets().Item(1).value;
  EXPECT_EQ(ws->Name(), "Data");
  auto used = ws->UsedRange();
  // Column A is used only by the last row, which has no position: it follows row 4 and so becomes
  // row 5, with its cells in A5, B5 and C5.
  EXPECT_EQ(used.Address(), "A2:E5");

  auto values = UsedValues(*book);
  // This is A2, which the file doesn't mention but the used range covers.
  EXPECT_EQ(values.At(1, 1), Value());
  EXPECT_EQ(values.At(1, 2), Value::Text("Name"));
  EXPECT_EQ(values.At(1, 3), Value::Text("Kim Min-jun"));
  EXPECT_EQ(values.At(1, 4), Value::Text(" inline "));
  EXPECT_EQ(values.At(2, 2), Value::Number(1234.5));
  EXPECT_EQ(values.At(2, 3), Value::Date(45414));
  EXPECT_EQ(values.At(2, 4), Value::Date(45414.5));
  // The style alone doesn't make a date: this cell has one too, but with a number format.
  EXPECT_EQ(values.At(2, 5), Value::Number(7));
  EXPECT_EQ(values.At(3, 2), Value::Boolean(true));
  EXPECT_EQ(values.At(3, 3), Value::Error("#N/A"));
  EXPECT_EQ(values.At(3, 4), Value::Number(2));
  EXPECT_EQ(values.At(3, 5), Value::Text("ab"));
  // The escape _x000D_ stands for the character U+000D and must not be left in the text.
  EXPECT_EQ(values.At(4, 1), Value::Text("line\rend"));
  EXPECT_EQ(values.At(4, 2), Value());
  EXPECT_EQ(values.At(4, 3), Value::Number(-3));

  // The caller checks each cell's type.
  EXPECT_EQ(values.At(1, 2).AsNumber().status, Status::WrongType);
  EXPECT_EQ(values.At(2, 2).AsText().status, Status::WrongType);
  // A date is stored as a serial number but doesn't answer as a number; the caller has to ask for
  // a date.
  EXPECT_EQ(values.At(2, 3).AsNumber().status, Status::WrongType);
  EXPECT_DOUBLE_EQ(values.At(2, 3).AsDate().value, 45414);
}

// Serial 0 of the 1904 system is 1 January 1904. In 1900 serials that day is 1 for 1 January 1900,
// plus 4 * 365 = 1460 days, plus 1 for the 29 February 1900 that Excel counts, which makes 1462.
TEST_F(XlsxReadTest, DatesOfThe1904SystemAreGivenIn1900Serials) {
  auto parts = MinimalWorkbook("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>", {},
                               "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>");
  auto& workbook = parts["xl/workbook.xml"];
  // The setting goes in front of the sheet list. Without a "<sheets>" in the part, find gives npos
  // and insert throws, so a changed fixture can't pass unnoticed.
  workbook.insert(workbook.find("<sheets>"), "<workbookPr date1904=\"1\"/>");
  auto book = OpenParts(parts);
  ASSERT_TRUE(book);
  EXPECT_EQ(UsedValues(*book).At(1, 1), Value::Date(1462));
}

// The active tab is counted over the whole list, chart sheets included, while the object model
// holds worksheets only, so the index has to be mapped when the chart is dropped.
TEST_F(XlsxReadTest, SheetsInOrderWithTheActiveOneAndNoChartSheets) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  auto parts = MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  parts["xl/workbook.xml"] =
      "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
      "\"><bookViews><workbookView activeTab=\"2\"/></bookViews><sheets>"
      "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
      "<sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId7\"/>"
      "<sheet name=\"Staff &amp; Co\" sheetId=\"3\" r:id=\"rId8\" state=\"hidden\"/>"
      "</sheets></workbook>";
  auto& rels = parts["xl/_rels/workbook.xml.rels"];
  // The chart sheet is known by its relationship type, and no part is added here for its target.
  // The other target is absolute and has a ".." step; it has to resolve to
  // xl/worksheets/other.xml.
  rels.insert(rels.find("</Relationships>"),
              "<Relationship Id=\"rId7\" Type=\"" + rel +
                  "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
                  "<Relationship Id=\"rId8\" Type=\"" +
                  rel + "/worksheet\" Target=\"/xl/worksheets/../worksheets/other.xml\"/>");
  parts["xl/worksheets/other.xml"] = "<worksheet xmlns=\"" + main + "\"><sheetData/></worksheet>";
  auto book = OpenParts(parts);
  ASSERT_TRUE(book);
  auto& sheets = book->Worksheets();
  // The hidden sheet counts like a visible one; only the chart is left out.
  ASSERT_EQ(sheets.Count(), 2);
  EXPECT_EQ(sheets.Item(2).value->Name(), "Staff & Co");
  // Tab 2 of Data, Chart, Staff & Co is the second worksheet, and ActiveIndex counts from 0 where
  // Item counts from 1.
  EXPECT_EQ(sheets.ActiveIndex(), 1u);
  // An empty sheet's used range is A1, holding nothing.
  auto empty = sheets.Item(2).value->UsedRange();
  EXPECT_EQ(empty.Address(), "A1:A1");
  EXPECT_EQ(empty.Value().value.At(1, 1), Value());
}

TEST_F(XlsxReadTest, RefusesFilesThatAreNotSoundWorkbooks) {
  // Every case below is this package with one thing changed, apart from the zip that has no
  // workbook at all. Its single shared text makes index 5 run past the table.
  auto valid =
      MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>x</t></si>");
  // Works on a copy, so the cases don't affect each other. The content replaces the whole part,
  // which is why the sheet cases bring their own root element.
  auto with = [&](const std::string& part, const std::string& content) {
    auto parts = valid;
    parts[part] = content;
    return parts;
  };
  auto without = [&](const std::string& part) {
    auto parts = valid;
    parts.erase(part);
    return parts;
  };
  const std::string sheetStart =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // NotWorkbook is expected when the package holds something else, and Damaged when it is a
  // workbook with a broken part. The position cases sit one past the limits: XFE follows XFD, the
  // last column, and 1048577 follows the last row. The entities are declared but not used, so the
  // document type itself must be enough for a refusal.
  struct Case {
    const char* what;
    excel_test::Parts parts;
    Status expected;
  } cases[] = {
      {"a zip without a workbook", {{"hello.txt", "hello"}}, Status::NotWorkbook},
      {"a document of another kind", with("xl/workbook.xml", "<document/>"), Status::NotWorkbook},
      {"no workbook relationships", without("xl/_rels/workbook.xml.rels"), Status::Damaged},
      {"a missing sheet part", without("xl/worksheets/sheet1.xml"), Status::Damaged},
      {"malformed sheet XML", with("xl/worksheets/sheet1.xml", sheetStart + "<sheetData><row>"),
       Status::Damaged},
      {"a document type with entities",
       with("xl/worksheets/sheet1.xml",
            "<!DOCTYPE w [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" + sheetStart +
                "<sheetData/></worksheet>"),
       Status::Damaged},
      {"a shared string index past the table",
       with("xl/worksheets/sheet1.xml", sheetStart +
                                            "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v>"
                                            "</c></row></sheetData></worksheet>"),
       Status::Damaged},
      {"a number that is not one",
       with("xl/worksheets/sheet1.xml",
            sheetStart + "<sheetData><row r=\"1\"><c r=\"A1\"><v>1x</v></c></row></sheetData>"
                         "</worksheet>"),
       Status::Damaged},
      {"a cell past the last column",
       with("xl/worksheets/sheet1.xml",
            sheetStart + "<sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData>"
                         "</worksheet>"),
       Status::Damaged},
      {"a row past the last row",
       with("xl/worksheets/sheet1.xml",
            sheetStart + "<sheetData><row r=\"1048577\"/></sheetData></worksheet>"),
       Status::Damaged},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenStatus(c.parts), c.expected) << c.what;
  }
}

TEST_F(XlsxReadTest, AZipBombStopsAtThePartCap) {
  // 4 MB of blanks compress to a few kilobytes; the cap is 1 MB.
  auto parts =
      MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(4u << 20, ' '));
  excel::ReadLimits limits;
  // The sheet part unpacks to a little over 4 MiB, so the limit has to be checked against unpacked
  // bytes; the packed file is far below it.
  limits.maxPartBytes = 1u << 20;
  EXPECT_EQ(OpenStatus(parts, limits), Status::TooLarge);
  // Now the part passes its own cap, and only the cap on the whole package can refuse it.
  limits.maxPartBytes = 8u << 20;
  limits.maxPackageBytes = 2u << 20;
  EXPECT_EQ(OpenStatus(parts, limits), Status::TooLarge);
  // With the default limits the same package opens, so the refusals above come from the caps and
  // not from the blanks.
  EXPECT_EQ(OpenStatus(parts), Status::Ok);
  // The package cap counts the shared texts and the sheets together.
  const std::string padding(3u << 19, ' ');
  // Each part has about 1.5 MiB and would pass the 2 MiB cap alone; together they reach 3 MiB. The
  // part cap is still 8 MiB here.
  auto split = MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + padding,
                               "<si><t>x</t></si>" + padding);
  EXPECT_EQ(OpenStatus(split, limits), Status::TooLarge);
  // 4 MiB is enough for both parts, so the same package now opens.
  limits.maxPackageBytes = 4u << 20;
  EXPECT_EQ(OpenStatus(split, limits), Status::Ok);
}

// Sheets of many megabytes are read in pieces; whatever the sheet holds, the cells are those of
// one parse from start to end.
TEST_F(XlsxReadTest, LargeSheetsReadTheSameInPieces) {
  constexpr int kRows = 130000;
  const std::string strings = "<si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si>";
  // Each variant holds something that could mislead a reader that starts in the middle of the
  // sheet.
  struct Variant {
    const char* name;
    int rowsWithoutIndexFrom;  // rows from here on carry no "r"
    bool comment;
    bool lateRedefinition;  // row 2 comes again at the end with B2 = -1
  };
  // kRows + 1 lies past the last row, so in those variants every row carries its number. Rows
  // without one can be numbered only by counting the rows before them.
  const Variant variants[] = {
      {"plain", kRows + 1, false, false},
      {"rows without r in the second half", kRows / 2, false, false},
      {"a comment", kRows + 1, true, false},
      {"a row given again at the end", kRows + 1, false, true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::string sheet;
    // Cells carry no position in any variant, so their columns come from their order: A is a
    // shared text, B the row number and C an inline text, all derived from r so that a shifted row
    // shows.
    for (int r = 1; r <= kRows; ++r) {
      const std::string n = std::to_string(r);
      sheet += r < v.rowsWithoutIndexFrom ? "<row r=\"" + n + "\">" : "<row>";
      sheet += "<c t=\"s\"><v>" + std::to_string(r % 3) + "</v></c><c><v>" + n +
               "</v></c><c t=\"inlineStr\"><is><t>i" + n + "</t></is></c></row>";
      // The comment holds what looks like the start of row 1. A plain search for row tags would
      // find it, but it must add nothing.
      if (v.comment && r == kRows / 3) sheet += "<!-- <row r=\"1\"> -->";
    }
    // Only B2 is given again: A2 and C2 must keep their first values, and the later row must win
    // even when it is read in another piece.
    if (v.lateRedefinition) sheet += "<row r=\"2\"><c r=\"B2\"><v>-1</v></c></row>";
    auto book = OpenParts(MinimalWorkbook(sheet, strings));
    ASSERT_TRUE(book);
    const auto values = UsedValues(*book);
    // The repeated row 2 must not add a row, and neither must the one in the comment.
    ASSERT_EQ(values.Rows(), std::size_t{kRows});
    ASSERT_EQ(values.Columns(), 3u);
    const char* const texts[] = {"zero", "one", "two"};
    int wrong = 0;
    for (int r = 1; r <= kRows; ++r) {
      // Row 2 shows the merge: with the late row it has to read "two", -1 and "i2".
      const double number = v.lateRedefinition && r == 2 ? -1 : r;
      const std::size_t row = static_cast<std::size_t>(r);
      // The && counts a row only when its cells differ. The first three such rows are reported and
      // the rest only counted, which keeps a total failure from printing 130000 messages.
      if (!(values.At(row, 1) == Value::Text(texts[r % 3]) &&
            values.At(row, 2) == Value::Number(number) &&
            values.At(row, 3) == Value::Text("i" + std::to_string(r))) &&
          ++wrong <= 3)
        ADD_FAILURE() << "row " << r;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The two cells change type in opposite directions, text to number and number to text, so nothing
// of the first form may remain, its type included.
TEST_F(XlsxReadTest, ACellGivenTwiceKeepsItsLastValue) {
  auto book = OpenParts(
      MinimalWorkbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"A1\"><v>7</v></c>"
                      "<c r=\"B1\"><v>8</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>",
                      "<si><t>first</t></si><si><t>second</t></si>"));
  ASSERT_TRUE(book);
  const auto values = UsedValues(*book);
  EXPECT_EQ(values.At(1, 1), Value::Number(7));
  EXPECT_EQ(values.At(1, 2), Value::Text("second"));
}

TEST_F(XlsxReadTest, RefusesTruncatedAndForeignFiles) {
  auto good = dir / "good.xlsx";
  excel_test::WriteZip(good, MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
  std::string bytes = excel_test::ReadFileBytes(good);

  auto truncated = dir / "truncated.xlsx";
  // A zip file keeps its directory at the end, so half a file has none and can't be told from a
  // file of another kind. That is why NotWorkbook is expected here and not Damaged.
  excel_test::WriteFile(truncated, bytes.substr(0, bytes.size() / 2));
  auto text = dir / "notes.xlsx";
  excel_test::WriteFile(text, "Name,Company\nKim,Harbor\n");
  auto empty = dir / "empty.xlsx";
  excel_test::WriteFile(empty, "");

  EXPECT_EQ(app.Workbooks().Open(truncated).status, Status::NotWorkbook);
  EXPECT_EQ(app.Workbooks().Open(text).status, Status::NotWorkbook);
  EXPECT_EQ(app.Workbooks().Open(empty).status, Status::NotWorkbook);
  // A directory exists but isn't a workbook, so it gets a different status from the missing path
  // below.
  EXPECT_EQ(app.Workbooks().Open(dir).status, Status::NotWorkbook);
  EXPECT_EQ(app.Workbooks().Open(dir / "missing.xlsx").status, Status::FileNotFound);
  // A refused file must leave no entry in the list of open workbooks.
  EXPECT_EQ(app.Workbooks().Count(), 0);
}

TEST_F(XlsxReadTest, RangesAreCheckedAgainstTheSheet) {
  auto book = OpenParts(
      MinimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c></row>"
                      "<row r=\"3\"><c r=\"B3\"><v>5</v></c></row>"));
  ASSERT_TRUE(book);
  auto& sheets = book->Worksheets();
  // Sheets count from 1, so 0 and 2 lie on either side of the only one.
  EXPECT_EQ(sheets.Item(0).status, Status::NoSuchSheet);
  EXPECT_EQ(sheets.Item(2).status, Status::NoSuchSheet);
  auto ws = sheets.Item(1).value;

  // BadAddress is for text that isn't a cell address, PastSheet for a proper address outside the
  // sheet. Dollar signs and small letters are accepted. The row with twenty digits doesn't fit in
  // 64 bits and must still be PastSheet, so it can't be allowed to wrap round to a valid row.
  struct Case {
    const char* first;
    const char* last;
    Status expected;
  } cases[] = {
      {"A1", "Z10", Status::Ok},
      {"$a$1", "$XFD$1048576", Status::Ok},
      {"A0", "B2", Status::BadAddress},
      {"1A", "B2", Status::BadAddress},
      {"", "B2", Status::BadAddress},
      {"A1", "B2:C3", Status::BadAddress},
      {"A1", "XFE1", Status::PastSheet},
      {"A1", "A1048577", Status::PastSheet},
      {"A1", "A99999999999999999999", Status::PastSheet},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ws->Range(c.first, c.last).status, c.expected) << c.first << ":" << c.last;
  }

  // Corners in either order name the same cells, and cells beyond the used ones are empty.
  auto range = ws->Range("D4", "B1");
  ASSERT_TRUE(range.ok());
  EXPECT_EQ(range.value.Address(), "B1:D4");
  auto values = range.value.Value();
  ASSERT_TRUE(values.ok());
  EXPECT_EQ(values.value.Rows(), 4u);
  EXPECT_EQ(values.value.Columns(), 3u);
  // Positions count from the range's own corner B1: (1, 2) is C1, (3, 1) is B3 and (4, 3) is D4.
  EXPECT_EQ(values.value.At(1, 2), Value::Number(3));
  EXPECT_EQ(values.value.At(3, 1), Value::Number(5));
  EXPECT_EQ(values.value.At(4, 3), Value());

  // The whole sheet is a valid range but far too many cells to hand back at once.
  EXPECT_EQ(ws->Range("A1", "XFD1048576").value.Value().status, Status::TooLarge);

  // Once the workbook is closed, what was taken from it answers Closed.
  ASSERT_EQ(book->Close(), Status::Ok);
  EXPECT_EQ(app.Workbooks().Count(), 0);
  // The test still holds the range, the sheet and the book, so these objects outlive the closing.
  // Each has to notice it by itself and answer with a status.
  EXPECT_EQ(range.value.Value().status, Status::Closed);
  EXPECT_EQ(ws->Range("A1", "A2").status, Status::Closed);
  EXPECT_EQ(book->Save(), Status::Closed);
  EXPECT_EQ(book->Worksheets().Add().status, Status::Closed);
}

}  // namespace
