// A workbook the export writes, read by LibreOffice: converted headless to CSV its cells are the
// rows exported, and the workbook LibreOffice writes from it imports into the same rows. Skipped
// where LibreOffice is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <sys/wait.h>

#include "gristmill/export_engine.h"
#include "gristmill/import_engine.h"
#include "gristmill_fixture.h"
#include "testing/db_fixture.h"
#include "testing/processes.h"
#include "testing/temp_root.h"

namespace {

using namespace gristmill_test;

// The limit for one conversion; the test makes two, each with its own deadline.
constexpr auto kConversionBound = std::chrono::seconds(120);

// Tries each colon-separated directory of PATH in order and returns the first path that may be
// executed, or an empty string, which the test takes as a reason to skip.
std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  // For "/a:/b", of length 5, the pieces are 0 to 2 and 3 to 5; start then becomes 6 and the loop
  // ends. The <= also lets an empty last entry through, which gives the bare name, relative to the
  // current directory.
  for (std::size_t start = 0; start <= dirs.size();) {
    // find returns npos when no colon is left, and min turns that into the end of the string.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// soffice --headless --convert-to filter, its profile in the test root; true when it ended well
// within the bound (it is stopped by its id otherwise).
bool Convert(const std::string& soffice, const std::filesystem::path& file, const char* filter,
             const std::filesystem::path& outDir) {
  // A separate profile keeps the user's own settings out of the result, and keeps the call from
  // being handed to a LibreOffice already running on the user's profile.
  const std::string profile =
      "-env:UserInstallation=file://" + (testing_support::TempRoot() / "lo-profile").string();
  const pid_t pid = fork();
  // execl returns only when it fails. The child then leaves through _exit, so it neither runs the
  // test program's exit handlers nor flushes its copied buffers, and the parent sees status 127 as
  // a failed conversion.
  if (pid == 0) {
    execl(soffice.c_str(), soffice.c_str(), profile.c_str(), "--headless", "--norestore",
          "--convert-to", filter, "--outdir", outDir.c_str(), file.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + kConversionBound;
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended, so the loop
  // can watch the deadline between polls.
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      testing_support::StopChild(pid);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The exit code means something only after a normal exit; a child ended by a signal counts as
  // failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened gives no lines, so a conversion without output is caught by the
// line count in the test.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LibreOffice, ReadsTheWorkbookAnExportWritesAndWritesOneThatImportsTheSameRows) {
  const std::string soffice = FindOnPath("soffice");
  if (soffice.empty()) GTEST_SKIP() << "LibreOffice is not installed";

  db::Connection db;
  db_test::OpenNewDatabase(db, "pbook.mdb");
  CreatePhoneBook(db, "Staff");
  // The values are awkward on purpose: a comma, double quotes, a leading zero that a number would
  // lose, and text outside ASCII in the last field.
  ASSERT_EQ(db.Execute("INSERT INTO [Staff] (name, company, office1no, internalno, webaddress) "
                       "VALUES (?, ?, ?, ?, ?)",
                       {"O'Brien, Ann", "Harbor \"Docks\"", "82-2-5551234", "0123", "김민수"}),
            db::S_OK);
  ASSERT_EQ(db.Execute("INSERT INTO [Staff] (name) VALUES ('Lee')"), db::S_OK);
  std::array<std::string, gristmill::kFieldCount> headings;
  for (std::size_t k = 0; k < headings.size(); ++k) headings[k] = "H" + std::to_string(k + 1);

  // As the wizard saves a new export workbook.
  const auto root = testing_support::TempRoot();
  const auto book = root / "export.xls";
  {
    // The block ends the application and its workbook before LibreOffice opens the saved file.
    excel::Application app;
    auto workbook = app.Workbooks().Add();
    ASSERT_EQ(gristmill::ExportTables(db, workbook->Worksheets(), {"Staff"}, headings).hr,
              db::S_OK);
    ASSERT_EQ(workbook->SaveAs(book, excel::FileFormat::Excel9795), excel::Status::Ok);
  }

  // Comma-separated, texts quoted, UTF-8.
  ASSERT_TRUE(Convert(soffice, book, "csv:Text - txt - csv (StarCalc):44,34,76", root / "csv"));
  const std::vector<std::string> csv = Lines(root / "csv" / "export.csv");
  ASSERT_EQ(csv.size(), 3u);
  std::string headingLine;
  for (std::size_t k = 0; k < headings.size(); ++k) headingLine += (k ? "," : "") + headings[k];
  EXPECT_EQ(csv[0], headingLine);
  // Values with a comma or a quote are quoted, with inner quotes doubled. After 0123, field 9,
  // come 15 commas in all, which puts the last text in field 24.
  EXPECT_EQ(csv[1], "\"O'Brien, Ann\",\"Harbor \"\"Docks\"\"\",,,82-2-5551234,,,,0123," +
                        std::string(14, ',') + "김민수");
  // A row with only a name still has all 24 fields, hence 23 commas.
  EXPECT_EQ(csv[2], "Lee" + std::string(23, ','));

  // LibreOffice's own workbook of the same cells imports as the export's workbook does.
  ASSERT_TRUE(Convert(soffice, book, "xlsx", root / "xlsx"));
  // Each call creates a new table, so each needs its own name. The context is empty both times, so
  // a difference between the results can only come from the workbooks.
  auto import = [&](const std::filesystem::path& file, const std::string& table) {
    gristmill::ImportRequest request;
    request.table = table;
    request.newTable = true;
    request.headerRow = true;
    for (std::size_t k = 0; k < request.columnMap.size(); ++k)
      request.columnMap[k] = static_cast<int>(k + 1);
    const gristmill::ImportResult result =
        gristmill::ImportRows(db, UsedValues(file), request, gristmill::ImportContext{});
    // The lambda returns a value, so it has to use EXPECT: a failing ASSERT returns without one
    // and would not compile here.
    EXPECT_EQ(result.hr, db::S_OK) << db.LastError();
    EXPECT_EQ(result.rowsWritten, 2u);
    return ReadContacts(db, table);
  };
  const auto ours = import(book, "Ours");
  EXPECT_EQ(import(root / "xlsx" / "export.xlsx", "Theirs"), ours);
  // Equal results could still be equally wrong, so the first and last fields are also compared
  // with the texts inserted at the start.
  EXPECT_EQ(ours[0][0], "O'Brien, Ann");
  EXPECT_EQ(ours[0][23], "김민수");
}

}  // namespace
