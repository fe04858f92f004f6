// Reading .xls (BIFF8) workbooks made here byte by byte.
#include <gtest/gtest.h>

#include "excel/excel.h"
#include "testing/temp_root.h"
#include "xls_fixture.h"
#include "zip_fixture.h"

namespace {

using excel::Status;
using excel::Value;
using excel_test::XlsCell;
using Kind = excel_test::XlsCell::Kind;

// Each test gets a directory and an Application of its own. Files go through the disk because Open
// takes a path.
class XlsReadTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = testing_support::MakeTempDir("xls");
  excel::Application app;

  // A second call with the same name replaces the earlier file, so a test that needs both must
  // name them apart.
  std::filesystem::path Write(const std::string& bytes, const char* name = "book.xls") {
    auto path = dir / name;
    excel_test::WriteFile(path, bytes);
    return path;
  }

  // Each cell is kind, row, column, number and optionally xf, with 0-based positions. B1 is left
  // out on purpose for the blank check, and the number 45414 is a date only through its xf of 1.
  static std::string Book() {
    return excel_test::BiffWorkbook({u"Name", u"\uAE40\uBBFC\uC900", u"Harbor & Co"},
                                    {{u"Staff",
                                      {{Kind::SharedString, 0, 0, 0},
                                       {Kind::SharedString, 0, 2, 2},
                                       {Kind::SharedString, 1, 0, 1},
                                       {Kind::Number, 1, 1, 1234.5},
                                       {Kind::Integer, 1, 2, 42},
                                       {Kind::Number, 2, 1, 45414, 1},
                                       {Kind::Number, 3, 3, 45414.25, 1}}},
                                     {u"\uC9C1\uC6D0", {{Kind::Integer, 0, 0, 7}}}});
  }
};

TEST_F(XlsReadTest, ReadsSheetsAndCells) {
  auto opened = app.Workbooks().Open(Write(excel_test::CompoundFile(Book())));
  ASSERT_EQ(opened.status, Status::Ok) << excel::StatusText(opened.status);
  auto& sheets = opened.value->Worksheets();
  ASSERT_EQ(sheets.Count(), 2);
  // Names and texts go in as UTF-16 and are expected back as UTF-8.
  EXPECT_EQ(sheets.Item(2).value->Name(), "\xEC\xA7\x81\xEC\x9B\x90");
  auto staff = sheets.Item(1).value;
  EXPECT_EQ(staff->Name(), "Staff");
  // The far corner comes from the cell at row 3, column 3, which is D4. At counts from 1, so that
  // cell is At(4, 4) below.
  EXPECT_EQ(staff->UsedRange().Address(), "A1:D4");
  auto values = staff->UsedRange().Value().value;
  EXPECT_EQ(values.At(1, 1), Value::Text("Name"));
  EXPECT_EQ(values.At(1, 2), Value());
  EXPECT_EQ(values.At(1, 3), Value::Text("Harbor & Co"));
  EXPECT_EQ(values.At(2, 1), Value::Text("\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80"));
  EXPECT_EQ(values.At(2, 2), Value::Number(1234.5));
  EXPECT_EQ(values.At(2, 3), Value::Number(42));
  EXPECT_EQ(values.At(3, 2), Value::Date(45414));
  // The fraction is the time of day, a quarter of a day being 6:00, and it must survive next to
  // the date.
  EXPECT_EQ(values.At(4, 4), Value::Date(45414.25));
  EXPECT_EQ(sheets.Item(2).value->UsedRange().Value().value.At(1, 1), Value::Number(7));

  // Saving writes the workbook layer's one format; it reads back the same.
  auto path = dir / "saved.xls";
  ASSERT_EQ(opened.value->SaveAs(path, excel::FileFormat::Excel9795), Status::Ok);
  auto back = app.Workbooks().Open(path);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value->Worksheets().Item(1).value->UsedRange().Value().value, values);
}

TEST_F(XlsReadTest, RefusesBrokenAndForeignFiles) {
  const std::string good = excel_test::CompoundFile(Book());
  // The header and the FAT sector take 512 bytes each, which makes 1024; 128 more skip the root
  // entry, and the start sector sits 0x74 bytes into an entry. The offsets depend on the layout
  // that CompoundFile writes.
  std::string badStart = good;
  // The workbook stream's first sector (directory sector 1, entry 1) lies past the file's end.
  badStart.replace(1024 + 128 + 0x74, 4, "\x77\x77\x00\x00");
  std::string longName = good;
  // This is the high byte of the length: the true 22 (0x0016) becomes 0xE416, or 58390.
  longName[1024 + 0x41] = '\xE4';  // the root entry's name claims 58 kilobytes
  // The stream name separates the last statuses: a container without a workbook is NotWorkbook,
  // one with an encrypted package is Protected, and a workbook stream that can't be read is
  // Damaged.
  struct Case {
    const char* what;
    std::string bytes;
    Status expected;
  } cases[] = {
      {"a directory name longer than its entry", longName, Status::Damaged},
      {"only a compound-file signature", good.substr(0, 8), Status::Damaged},
      {"truncated after the header", good.substr(0, 700), Status::Damaged},
      {"a stream that starts past the file", badStart, Status::Damaged},
      {"a compound file without a workbook stream",
       excel_test::CompoundFile(Book(), u"WordDocument"), Status::NotWorkbook},
      {"an encrypted .xlsx",
       excel_test::CompoundFile(std::string(5000, '\x01'), u"EncryptedPackage"), Status::Protected},
      {"a stream of garbage", excel_test::CompoundFile(std::string(5000, '\x5A')), Status::Damaged},
  };
  for (const auto& c : cases) {
    Status status = app.Workbooks().Open(Write(c.bytes, "bad.xls")).status;
    EXPECT_EQ(status, c.expected) << c.what << ": " << excel::StatusText(status);
  }

  // The password record alone has to give Protected, as the cells themselves are stored readable.
  auto locked = excel_test::CompoundFile(
      excel_test::BiffWorkbook({u"x"}, {{u"Staff", {{Kind::SharedString, 0, 0, 0}}}}, true));
  EXPECT_EQ(app.Workbooks().Open(Write(locked, "locked.xls")).status, Status::Protected);

  excel::ReadLimits limits;
  // The file has at least 512 * 3 + 4096 = 5632 bytes, so the size cap is what stops a file that
  // otherwise opens.
  limits.maxXlsBytes = 1024;
  excel::Application limited(limits);
  EXPECT_EQ(limited.Workbooks().Open(Write(good)).status, Status::TooLarge);
}

TEST_F(XlsReadTest, RefusesSheetsThatClaimTooManyCells) {
  // A few kilobytes whose sheets each claim all 65536 rows and 256 columns: refused before
  // anything is allocated for them.
  std::vector<excel_test::XlsSheet> sheets;
  // One stored cell in the last corner makes a sheet claim 65536 * 256 = 16777216 cells. The 40
  // names differ in their single character.
  for (char16_t name = u'A'; name < u'A' + 40; ++name) {
    sheets.push_back({std::u16string(1, name), {{Kind::Integer, 65535, 255, 1}}});
  }
  auto stream = excel_test::BiffWorkbook({u"x"}, sheets);
  EXPECT_EQ(app.Workbooks().Open(Write(excel_test::CompoundFile(stream))).status, Status::TooLarge);
  // The same claims from a stream short enough for the mini stream.
  sheets.resize(4);
  auto shortStream = excel_test::BiffWorkbook({u"x"}, sheets);
  // CompoundFile throws for a mini stream of 4096 bytes or more, so a fixture that grew too long
  // fails here with a clear message.
  ASSERT_LT(shortStream.size(), 4096u);
  EXPECT_EQ(app.Workbooks()
                .Open(Write(excel_test::CompoundFile(shortStream, u"Workbook",
                                                     excel_test::StreamPlace::MiniStream)))
                .status,
            Status::TooLarge);

  // The cap counts the cells a sheet claims: 1000 rows by 20 columns are 20000.
  auto small = Write(excel_test::CompoundFile(
      excel_test::BiffWorkbook({u"x"}, {{u"Staff", {{Kind::Integer, 999, 19, 5}}}})));
  // The two caps lie on either side of the limit: a claim equal to the cap still opens.
  for (std::uint64_t cap : {19999u, 20000u}) {
    excel::ReadLimits limits;
    limits.maxXlsCells = cap;
    excel::Application capped(limits);
    auto opened = capped.Workbooks().Open(small);
    ASSERT_EQ(opened.status, cap < 20000 ? Status::TooLarge : Status::Ok) << cap;
    if (opened.ok()) {
      // The claim counts from A1, but the used range holds just the one stored cell: row 999 and
      // column 19 from 0 are T1000.
      EXPECT_EQ(opened.value->Worksheets().Item(1).value->UsedRange().Address(), "T1000:T1000");
    }
  }
}

}  // namespace
