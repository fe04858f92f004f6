// harborline-demo-data FOLDER: makes Console's databases in FOLDER for the demo office
// (harborline-exchange --demo): the phone book with contacts for the demo's callers, two BLF
// groups of the operator's own, and the exchange's station groups Sales and Support chosen for
// the groups pane. Files that are there already are left as they are. Exit code 0 when every
// database is ready, 1 when one could not be made (the reason on standard error), 2 for a
// command line it does not take.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/database_files.h"
#include "console/db_session.h"
#include "db/connection.h"
#include "larkmoor/phone_book_table.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "harborline-demo-data",
    "Usage: harborline-demo-data FOLDER\n"
    "Makes Console's databases for the demo office in FOLDER: a phone book with the demo's\n"
    "callers, two BLF groups and the station groups shown in the groups pane.\n"};

struct Statements {
  const char* file;
  BYTE kind;
  std::vector<std::string> sql;
};

std::vector<Statements> DemoDatabases() {
  std::vector<std::string> phoneBook = {
      PhoneBookTable::CreateStatement("Customers").value_or(std::string())};
  const struct {
    const char *name, *company, *title, *office;
  } contacts[] = {
      {"Ann Fletcher", "Northwind Ltd", "Buyer", "01632960123"},
      {"Bob Kerr", "Harbour Freight", "Manager", "01632960456"},
      {"Carol Dunn", "Seaview Hotel", "Events", "01632960789"},
  };
  int seq = 0;
  for (const auto& c : contacts) {
    phoneBook.push_back(
        "INSERT INTO [Customers] ([seq], name, company, title, office1no, "
        "office1no_mr) VALUES (" +
        std::to_string(++seq) + ", '" + c.name + "', '" + c.company + "', '" + c.title + "', '" +
        c.office + "', '" + c.office + "')");
  }
  return {
      {"Config.mdb",
       DBSESSION_CONFIG,
       {"INSERT INTO [StnGroup] (Tel, [Name], [Use], [Checked]) VALUES ('1', 'Sales', 1, 1)",
        "INSERT INTO [StnGroup] (Tel, [Name], [Use], [Checked]) VALUES ('2', 'Support', 1, 1)"}},
      {"BLF.mdb",
       DBSESSION_BLF,
       {"CREATE TABLE [Sales Team] (tel TEXT(50), [type] BYTE)",
        "INSERT INTO [Sales Team] (tel, [type]) VALUES ('201', 0)",
        "INSERT INTO [Sales Team] (tel, [type]) VALUES ('202', 0)",
        "INSERT INTO [Sales Team] (tel, [type]) VALUES ('203', 0)",
        "CREATE TABLE [Front Office] (tel TEXT(50), [type] BYTE)",
        "INSERT INTO [Front Office] (tel, [type]) VALUES ('300', 0)",
        "INSERT INTO [Front Office] (tel, [type]) VALUES ('301', 0)",
        "INSERT INTO [Front Office] (tel, [type]) VALUES ('204', 0)"}},
      {"Pbook.mdb", DBSESSION_PHONEBOOK, phoneBook},
      {"CallLog.mdb", DBSESSION_CALLLOG, {}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  if (argc != 2) return win::RefuseArguments(kProgram, "give the folder of the databases");
  const std::filesystem::path folder = argv[1];
  for (const Statements& database : DemoDatabases()) {
    const std::filesystem::path file = folder / database.file;
    if (std::filesystem::exists(file)) continue;
    if (!EnsureDatabaseFile(database.kind, file)) {
      std::fprintf(stderr, "harborline-demo-data: cannot make %s\n", file.c_str());
      return 1;
    }
    db::Connection connection;
    if (FAILED(connection.OpenFile(file))) {
      std::fprintf(stderr, "harborline-demo-data: cannot open %s: %s\n", file.c_str(),
                   connection.LastError().c_str());
      return 1;
    }
    for (const std::string& sql : database.sql) {
      if (FAILED(connection.Execute(sql))) {
        std::fprintf(stderr, "harborline-demo-data: %s: %s\n", file.c_str(),
                     connection.LastError().c_str());
        return 1;
      }
    }
  }
  return 0;
}
