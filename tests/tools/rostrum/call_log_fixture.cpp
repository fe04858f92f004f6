/*
 * Builds call-log databases for the report tests through the db layer. MakeCallLog runs the whole
 * sequence: create the file and its tables, point the data source at it, then insert the calls.
 * The remaining functions open their own connection for each call, so they can also be used one at
 * a time on an existing file. Failures are raised as gtest assertions inside the helpers.
 */
#include "call_log_fixture.h"

#include <gtest/gtest.h>

#include "db/installer.h"
#include "db/jet_sql.h"
#include "testing/temp_root.h"

namespace rostrum_test {
namespace {

// "2024-03-05 14:03:09" as Console writes it: "2024-Mar-05 14:03:09".
std::string ConsoleTime(const std::string& iso) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Relies on the fixed positions of "YYYY-MM-DD HH:MM:SS" and a month from 01 to 12. In
  // "2024-03-05 14:03:09" the characters at 5 and 6 give 3, so kMonths[2], "Mar", goes between
  // "2024-" and "-05 14:03:09".
  const int month = std::stoi(iso.substr(5, 2));
  return iso.substr(0, 5) + kMonths[month - 1] + iso.substr(7);
}

void Open(db::Connection& connection, const std::filesystem::path& file, bool create) {
  ASSERT_EQ(connection.OpenFile(file, create), db::S_OK) << connection.LastError();
}

// A failed statement ends this helper, not its caller, so later statements still run in a test
// already marked failed.
void Run(db::Connection& connection, const std::string& sql) {
  ASSERT_EQ(connection.Execute(sql), db::S_OK) << sql << ": " << connection.LastError();
}

}  // namespace

void CreateCallLog(const std::filesystem::path& file) {
  db::Connection connection;
  Open(connection, file, true);
  Run(connection,
      "CREATE TABLE [Log] (startTime DATETIME, endTime DATETIME, telNo TEXT(20), telName TEXT(50), "
      "DIDTel TEXT(16), DIDName TEXT(50), status LONG, isInbound YESNO, isExternal YESNO, inQTime "
      "LONG, "
      "holdQTime LONG, talkTime LONG, xferTo TEXT(20), [note] TEXT(255))");
  Run(connection, "CREATE TABLE [Status] (ID LONG, status TEXT(50))");
  Run(connection, "CREATE TABLE InOut (ID LONG, [text] TEXT(50))");
  for (const char* row : {"(0, 'No Answer')", "(1, 'No Answer Out')", "(2, 'Answered')",
                          "(3, 'Busy')", "(100, 'Other')"})
    Run(connection, std::string("INSERT INTO [Status] (ID, status) VALUES ") + row);
  // The ids match isInbound as InsertCalls writes it: 0 for an outgoing call, 1 for an incoming
  // one.
  Run(connection, "INSERT INTO InOut (ID, [text]) VALUES (0, 'Out')");
  Run(connection, "INSERT INTO InOut (ID, [text]) VALUES (1, 'In')");
}

void RegisterCallLog(const std::filesystem::path& file) {
  // The installer expects key=value entries that each end in a NUL, with one more NUL closing the
  // list. The NULs are appended as single characters because one inside a literal would cut the
  // text short when it is converted to std::string.
  const std::string attributes =
      std::string("DSN=OrlenDesk Call Log") + '\0' + "DBQ=" + file.string() + '\0' + '\0';
  ASSERT_TRUE(db::SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, db::kAccessDriverName,
                                      attributes.c_str()));
}

void InsertCalls(const std::filesystem::path& file, const std::vector<Call>& calls) {
  db::Connection connection;
  Open(connection, file, false);
  // Groups all rows into one transaction, which the Commit after the loop completes.
  db::Transaction transaction(connection);
  for (const Call& c : calls) {
    // The values are matched by position, so their order must follow the column list. Text goes
    // through QuoteText, so an apostrophe in a name cannot end the literal.
    Run(connection,
        "INSERT INTO [Log] (startTime, endTime, telNo, telName, DIDTel, DIDName, status, "
        "isInbound, isExternal, "
        "inQTime, holdQTime, talkTime, xferTo, [note]) VALUES (#" +
            ConsoleTime(c.start) + "#, #" + ConsoleTime(c.end) + "#, " + db::QuoteText(c.telNo) +
            ", " + db::QuoteText(c.telName) + ", " + db::QuoteText(c.didTel) + ", " +
            db::QuoteText(c.didName) + ", " + std::to_string(c.status) + ", " +
            (c.inbound ? "1" : "0") + ", " + (c.external ? "1" : "0") + ", " +
            std::to_string(c.inQTime) + ", " + std::to_string(c.holdQTime) + ", " +
            std::to_string(c.talkTime) + ", " + db::QuoteText(c.xferTo) + ", " +
            db::QuoteText(c.note) + ")");
  }
  ASSERT_EQ(transaction.Commit(), db::S_OK) << connection.LastError();
}

void Execute(const std::filesystem::path& file, const std::string& sql) {
  db::Connection connection;
  Open(connection, file, false);
  Run(connection, sql);
}

std::filesystem::path MakeCallLog(const std::vector<Call>& calls) {
  // Numbers the files within the process, CallLog1.mdb, CallLog2.mdb and so on, so each call gets
  // its own. The data source name stays the same, so it points at the file made last.
  static int files = 0;
  const std::filesystem::path file =
      testing_support::TempRoot() / ("CallLog" + std::to_string(++files) + ".mdb");
  CreateCallLog(file);
  RegisterCallLog(file);
  InsertCalls(file, calls);
  return file;
}

}  // namespace rostrum_test
