// Writing workbooks: what is written reads back the same, the package is complete, and a write
// that cannot be done changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "excel/excel.h"
#include "testing/temp_root.h"
#include "zip_fixture.h"

namespace {

using excel::Status;
using excel::Value;

// Puts values into workbooks through the excel interface, saves them, and checks the result in two
// ways: by opening the file again in the same application, and by looking at the XML parts inside
// the zip. Each test gets a fresh fixture object with its own Application and a folder from
// MakeTempDir. Row builds a one-row array, Put writes it to a range, and Reopen loads what SaveAs
// or Save wrote. Rows, columns and sheet numbers count from 1. Tests of refused input compare the
// state before and after, since a failed call must leave the workbook and the file alone.
class XlsxWriteTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = testing_support::MakeTempDir("xlsx-write");
  excel::Application app;

  static excel::ValueArray Row(std::vector<Value> cells) {
    excel::ValueArray array(1, cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) array.Set(1, c + 1, cells[c]);
    return array;
  }

  // The ASSERT macros return from Put alone, so the calling test goes on after a failure here. The
  // array must have the shape of the range, or SetValue answers ShapeMismatch.
  static void Put(excel::Worksheet& ws, const char* first, const char* last,
                  const excel::ValueArray& values) {
    auto range = ws.Range(first, last);
    ASSERT_TRUE(range.ok());
    ASSERT_EQ(range.value.SetValue(values), Status::Ok);
  }

  // EXPECT is used because ASSERT cannot stand in a function that returns a value. Callers
  // therefore check the returned pointer themselves before using it.
  std::shared_ptr<excel::Workbook> Reopen(const std::filesystem::path& path) {
    auto opened = app.Workbooks().Open(path);
    EXPECT_EQ(opened.status, Status::Ok) << excel::StatusText(opened.status);
    return opened.value;
  }
};

TEST_F(XlsxWriteTest, ValuesRoundTrip) {
  auto book = app.Workbooks().Add();
  auto ws = book->Worksheets().Item(1).value;
  const std::string emoji = "\xF0\x9F\x93\x9E";  // one character, two UTF-16 units
  // Several texts are ones XML would change or reject if written plainly: outer spaces, a carriage
  // return that a parser turns into a line feed, control character 1, and U+FFFE and U+FFFF. The
  // text _x0041_ looks like the format's own escape for "A", so it must come back as seven
  // characters and not as one.
  std::vector<Value> cells = {
      Value::Text("=SUM(A1:A2)"),
      Value::Text("\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99 " + emoji),  // Korean and an emoji
      Value::Text("  padded  "),
      Value::Text("two\nlines\r\nand\ta tab"),
      Value::Text("bell\x01 and <&>\" and _x0041_ literal"),
      Value::Text("not characters in XML: \xEF\xBF\xBE \xEF\xBF\xBF"),
      Value(),
      Value::Number(0.1),
      Value::Number(-1.5e300),
      Value::Number(1234567890123.0),
      Value::Boolean(false),
      Value::Boolean(true),
      Value::Date(45414.25),
      Value::Error("#DIV/0!"),
      Value::Text(std::string(excel::kMaxTextLength, 'x')),  // a cell filled completely
  };
  // Fifteen cells fill columns B to P, 2 to 16. The empty one lands in H2, inside the row, so it
  // does not shorten the used range.
  Put(*ws, "B2", "P2", Row(cells));

  auto path = dir / "types.xlsx";
  ASSERT_EQ(book->SaveAs(path, excel::FileFormat::Excel9795), Status::Ok);
  // A successful SaveAs makes the new path the workbook's own name.
  EXPECT_EQ(book->FullName(), path);

  auto back = Reopen(path);
  ASSERT_TRUE(back);
  auto sheet = back->Worksheets().Item(1).value;
  EXPECT_EQ(sheet->Name(), "Sheet1");
  EXPECT_EQ(sheet->UsedRange().Address(), "B2:P2");
  // The used range starts at B2, so At(1, 1) is B2 and the indexes line up with cells again.
  auto values = sheet->UsedRange().Value().value;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    EXPECT_EQ(values.At(1, c + 1), cells[c]) << "column " << c + 1;
  }

  // The '=' text is a shared string, never a formula.
  auto parts = excel_test::ReadZip(path).value();
  // Searching for the open prefix finds a formula element with or without attributes.
  EXPECT_EQ(parts["xl/worksheets/sheet1.xml"].find("<f"), std::string::npos);
  EXPECT_NE(parts["xl/sharedStrings.xml"].find("=SUM(A1:A2)"), std::string::npos);
}

TEST_F(XlsxWriteTest, ManyRowsAndSheetsRoundTrip) {
  auto book = app.Workbooks().Add();
  auto& sheets = book->Worksheets();
  const std::size_t rows = 20000;
  excel::ValueArray block(rows, 3);
  for (std::size_t r = 1; r <= rows; ++r) {
    block.Set(r, 1, Value::Text("Contact " + std::to_string(r)));
    block.Set(r, 2, Value::Number(static_cast<double>(r) * 1.5));
    // Rows 7, 14 and so on keep an empty third cell; row 8 gets "other" and row 9 "same". Column 1
    // holds 20000 different texts, while column 3 repeats two. The last row, 20000, is no multiple
    // of 7, so its third cell is filled.
    if (r % 7 != 0) block.Set(r, 3, Value::Text(r % 2 ? "same" : "other"));
  }
  auto added = sheets.Add();
  ASSERT_TRUE(added.ok());
  ASSERT_EQ(added.value->SetName("Staff_2024050214030745"), Status::Ok);
  // The temporary string behind c_str() lives until the end of the full statement, which is long
  // enough for Put.
  Put(*added.value, "A1", ("C" + std::to_string(rows)).c_str(), block);

  auto path = dir / "many.xls";  // the name does not decide the content
  ASSERT_EQ(book->SaveAs(path, excel::FileFormat::Excel9795), Status::Ok);
  auto back = Reopen(path);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Worksheets().Count(), 2);
  // ActiveIndex counts from 0, unlike Item, so 0 is the sheet that Item(1) returns.
  EXPECT_EQ(back->Worksheets().ActiveIndex(), 0u);
  auto first = back->Worksheets().Item(1).value;
  EXPECT_EQ(first->Name(), "Staff_2024050214030745");
  EXPECT_EQ(back->Worksheets().Item(2).value->Name(), "Sheet1");
  auto values = first->UsedRange().Value();
  ASSERT_TRUE(values.ok());
  // Compares the whole block at once, the gaps in column 3 included.
  EXPECT_EQ(values.value, block);
}

TEST_F(XlsxWriteTest, PackageHasEveryPartItsRelationshipsName) {
  auto book = app.Workbooks().Add();
  book->Worksheets().Add();
  // Add put the new sheet in front, so the original Sheet1 is now Item(2).
  Put(*book->Worksheets().Item(2).value, "A1", "B1", Row({Value::Text("Name"), Value::Date(1)}));
  auto path = dir / "parts.xlsx";
  ASSERT_EQ(book->SaveAs(path, excel::FileFormat::OpenXMLWorkbook), Status::Ok);

  auto parts = excel_test::ReadZip(path);
  ASSERT_TRUE(parts);
  const std::vector<std::string> expected = {"[Content_Types].xml",
                                             "_rels/.rels",
                                             "xl/workbook.xml",
                                             "xl/_rels/workbook.xml.rels",
                                             "xl/styles.xml",
                                             "xl/sharedStrings.xml",
                                             "xl/worksheets/sheet1.xml",
                                             "xl/worksheets/sheet2.xml"};
  // The equal count, together with the lookup of each name below, also rules out extra parts.
  EXPECT_EQ(parts->size(), expected.size());
  const std::string& types = (*parts)["[Content_Types].xml"];
  for (const auto& name : expected) {
    EXPECT_TRUE(parts->count(name)) << name;
    // Relationship parts get their type from the "rels" extension entry checked below, and the
    // content type list does not describe itself. The remaining parts need an entry of their own,
    // whose name starts with a slash.
    if (name.find(".rels") == std::string::npos && name != "[Content_Types].xml") {
      EXPECT_NE(types.find("PartName=\"/" + name + "\""), std::string::npos) << name;
    }
  }
  EXPECT_NE(types.find("Extension=\"rels\""), std::string::npos);
  const std::string& rels = (*parts)["xl/_rels/workbook.xml.rels"];
  // These targets are relative to the xl folder, where the workbook part lies; the one in
  // _rels/.rels starts from the package root and so includes "xl/".
  for (const char* target :
       {"worksheets/sheet1.xml", "worksheets/sheet2.xml", "styles.xml", "sharedStrings.xml"}) {
    EXPECT_NE(rels.find(std::string("Target=\"") + target + "\""), std::string::npos) << target;
  }
  EXPECT_NE((*parts)["_rels/.rels"].find("Target=\"xl/workbook.xml\""), std::string::npos);
  // Sheet 1 is the new sheet, placed before the first one and active.
  EXPECT_NE((*parts)["xl/workbook.xml"].find("<sheet name=\"Sheet2\" sheetId=\"1\""),
            std::string::npos);
  EXPECT_NE((*parts)["xl/worksheets/sheet1.xml"].find("tabSelected=\"1\""), std::string::npos);
  // The values went to Sheet1, now the second sheet; its date carries the date style.
  EXPECT_NE((*parts)["xl/worksheets/sheet2.xml"].find("<c r=\"B1\" s=\"1\"><v>1</v>"),
            std::string::npos);
}

TEST_F(XlsxWriteTest, RefusedValuesChangeNothing) {
  auto book = app.Workbooks().Add();
  auto ws = book->Worksheets().Item(1).value;
  Put(*ws, "A1", "A1", Row({Value::Text("kept")}));
  // Two cells wide, so that a good value in A1 can go in together with a bad one in B1.
  auto range = ws->Range("A1", "B1").value;
  // In the UTF-8 cases, C3 announces a two-byte character but "(" cannot continue it, and ED A0 80
  // encodes the surrogate U+D800. The last case has kMaxTextLength - 1 letters plus an emoji of
  // two units, which is one unit too many.
  struct Case {
    const char* what;
    Value bad;
    Status expected;
  } cases[] = {
      {"not a number", Value::Number(std::nan("")), Status::BadValue},
      {"infinite", Value::Date(std::numeric_limits<double>::infinity()), Status::BadValue},
      {"invalid UTF-8", Value::Text("\xC3("), Status::BadValue},
      {"a lone surrogate", Value::Text("\xED\xA0\x80"), Status::BadValue},
      {"longer than a cell holds", Value::Text(std::string(excel::kMaxTextLength + 1, 'x')),
       Status::TooLarge},
      // An emoji takes two of the cell's UTF-16 units.
      {"an emoji past the last unit",
       Value::Text(std::string(excel::kMaxTextLength - 1, 'x') + "\xF0\x9F\x93\x9E"),
       Status::TooLarge},
  };
  for (const auto& c : cases) {
    // The first cell is fine; the bad second one stops the whole array.
    EXPECT_EQ(range.SetValue(Row({Value::Text("changed"), c.bad})), c.expected) << c.what;
  }
  // One value does not fit a range of two cells, even though the value itself is fine.
  EXPECT_EQ(range.SetValue(Row({Value::Text("changed")})), Status::ShapeMismatch);
  EXPECT_EQ(ws->UsedRange().Value().value.At(1, 1), Value::Text("kept"));
  // B1 was not filled by any of the attempts, so the used range has not grown.
  EXPECT_EQ(ws->UsedRange().Address(), "A1:A1");
}

TEST_F(XlsxWriteTest, SavingThatFailsLeavesTheFileAsItWas) {
  auto path = dir / "existing.xlsx";
  auto book = app.Workbooks().Add();
  auto ws = book->Worksheets().Item(1).value;
  Put(*ws, "A1", "A1", Row({Value::Text("first")}));
  ASSERT_EQ(book->SaveAs(path, excel::FileFormat::Excel9795), Status::Ok);
  ::chmod(path.c_str(), 0640);
  // Taken after the chmod and before the failing calls, as the content the file must still have
  // later.
  const std::string before = excel_test::ReadFileBytes(path);

  // A new workbook has no path until SaveAs gives it one, so Save has nowhere to write.
  EXPECT_EQ(app.Workbooks().Add()->Save(), Status::NoFileName);
  EXPECT_EQ(book->SaveAs(dir / "x.csv", static_cast<excel::FileFormat>(6)),
            Status::UnsupportedFormat);
  EXPECT_EQ(book->SaveAs(dir / "no-such-folder" / "x.xlsx", excel::FileFormat::Excel9795),
            Status::WriteFailed);
  // The refused SaveAs calls must not change the path that a later Save would use.
  EXPECT_EQ(book->FullName(), path);

  // Changes that are closed without saving never reach the file.
  Put(*ws, "A1", "A1", Row({Value::Text("second")}));
  ASSERT_EQ(book->Close(false), Status::Ok);
  EXPECT_EQ(excel_test::ReadFileBytes(path), before);

  // Save writes over the file it came from and keeps its permissions; no temporary is left.
  auto reopened = app.Workbooks().Open(path).value;
  ASSERT_TRUE(reopened);
  Put(*reopened->Worksheets().Item(1).value, "B2", "B2", Row({Value::Number(2)}));
  ASSERT_EQ(reopened->Save(), Status::Ok);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the nine permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // One entry means existing.xlsx alone, so neither the refused x.csv nor a temporary file is
  // there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  app.Quit();
  EXPECT_EQ(app.Workbooks().Count(), 0);
  auto back = Reopen(path);
  ASSERT_TRUE(back);
  // A1 comes from the first save and B2 from the second, so Save kept the cells it had loaded.
  EXPECT_EQ(back->Worksheets().Item(1).value->UsedRange().Address(), "A1:B2");
}

TEST_F(XlsxWriteTest, SheetNamesFollowExcelsRules) {
  auto book = app.Workbooks().Add();
  auto& sheets = book->Worksheets();
  auto second = sheets.Add().value;
  EXPECT_EQ(second->Name(), "Sheet2");
  struct Case {
    std::string name;
    Status expected;
  } cases[] = {
      {"Business", Status::Ok},
      {std::string(31, 'n'), Status::Ok},
      {"\xED\x95\x9C\xEA\xB8\x80", Status::Ok},
      {"", Status::BadName},
      {std::string(32, 'n'), Status::BadName},
      {"a/b", Status::BadName},
      {"a[1]", Status::BadName},
      {"what?", Status::BadName},
      {"'quoted'", Status::BadName},
      {"tab\there", Status::BadName},
      {"SHEET1", Status::BadName},  // the other sheet's name, in another case
  };
  // The names are tried in turn on the same sheet, so an accepted name replaces the one before it.
  // The limit is 31 characters: 31 pass and 32 fail.
  for (const auto& c : cases) {
    EXPECT_EQ(second->SetName(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(second->SetName("sheet2"), Status::Ok);  // its own name in another case
  // The next new sheet skips a name that is taken.
  ASSERT_EQ(sheets.Item(2).value->SetName("Sheet3"), Status::Ok);
  // The sheets are now "sheet2" and "Sheet3". Sheet1 is free again but is not reused; the number
  // goes on to 4.
  EXPECT_EQ(sheets.Add().value->Name(), "Sheet4");
}

}  // namespace
