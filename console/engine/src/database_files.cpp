/*
 * Creates a missing database file and fills it with the tables of its kind. The kind selects a
 * fixed list of SQL statements, which run in order inside one transaction on a fresh connection,
 * and success is reported only after the commit. When any step fails, the code tries to remove the
 * file, because a later call would otherwise take a half-made file for a finished one.
 */
#include "console/database_files.h"

#include <system_error>
#include <vector>

#include "console/db_session.h"
#include "console/trace_log.h"
#include "db/connection.h"

namespace {

// The order within a list matters: a table must be created before the INSERT statements that fill
// it, as with Status and InOut. A kind without its own case gets the phone-book list, which is
// empty, so its file is made without tables.
const std::vector<const char*>& TablesOf(BYTE kind) {
  static const std::vector<const char*> kConfig = {
      "CREATE TABLE [CLI] ([info] TEXT(14), [name] TEXT(16))",
      "CREATE TABLE [BlockedCid] (tel TEXT(50))",
      "CREATE TABLE [UrgentCid] (Tel TEXT(50))",
      "CREATE TABLE [StnGroup] (Tel TEXT(20), [Name] TEXT(50), [Use] YESNO, [Checked] YESNO)",
      "CREATE TABLE [DID] (Tel TEXT(50), [Name] TEXT(50), BlfGroup TEXT(50), [Checked] YESNO, "
      "valid LONG)",
  };
  static const std::vector<const char*> kBlf = {
      "CREATE TABLE [*total] (tel TEXT(50), name TEXT(50), [note] TEXT(250), devtype BYTE, valid "
      "BYTE)",
      "CREATE TABLE [*DTDS] (tel TEXT(50), [name] TEXT(50), prg BYTE)",
      "CREATE TABLE [*speed] (tel TEXT(50), name TEXT(50), [note] TEXT(250), spdtype BYTE)",
      "CREATE TABLE [*Outgoing] (tel CHAR(50) NULL, name CHAR(50) NULL, [note] CHAR(50) NULL, "
      "spdtype BYTE, "
      "tblname CHAR(50) NULL)",
  };
  // The phone-book service makes its own tables.
  static const std::vector<const char*> kPhoneBook = {};
  static const std::vector<const char*> kCallLog = {
      "CREATE TABLE [Log] (startTime DATETIME, endTime DATETIME, telNo TEXT(100), telName "
      "TEXT(100), "
      "DIDTel TEXT(100), DIDName TEXT(100), status LONG, isInbound YESNO, isExternal YESNO, "
      "inQTime LONG, "
      "holdQTime LONG, talkTime LONG, xferTo TEXT(100), [note] TEXT(255))",
      "CREATE TABLE [Status] (ID LONG, status TEXT(50))",
      "CREATE TABLE InOut (ID LONG, [text] TEXT(50))",
      "INSERT INTO [Status] (ID, status) VALUES (0, 'No Answer')",
      "INSERT INTO [Status] (ID, status) VALUES (1, 'No Answer Out')",
      "INSERT INTO [Status] (ID, status) VALUES (2, 'Answered')",
      "INSERT INTO [Status] (ID, status) VALUES (3, 'Busy')",
      "INSERT INTO [Status] (ID, status) VALUES (100, 'Other')",
      "INSERT INTO InOut (ID, [text]) VALUES (0, 'Out')",
      "INSERT INTO InOut (ID, [text]) VALUES (1, 'In')",
  };
  switch (kind) {
    case DBSESSION_CONFIG: return kConfig;
    case DBSESSION_BLF: return kBlf;
    case DBSESSION_CALLLOG: return kCallLog;
    default: return kPhoneBook;
  }
}

}  // namespace

BOOL EnsureDatabaseFile(BYTE kind, const std::filesystem::path& path) {
  std::error_code error;
  if (path.empty()) return FALSE;
  // Presence alone is enough: the tables of an existing file are not compared with the list, so a
  // changed statement reaches only files made afterwards.
  if (std::filesystem::exists(path, error)) return TRUE;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  bool made = false;
  {
    // The inner block destroys the transaction first and the connection after it, both before the
    // file may be removed below.
    db::Connection connection;
    if (SUCCEEDED(connection.OpenFile(path, true))) {
      db::Transaction transaction(connection);
      made = SUCCEEDED(transaction.Status());
      for (const char* statement : TablesOf(kind)) {
        if (!made) break;
        made = SUCCEEDED(connection.Execute(statement));
        if (!made)
          TraceLog("[EnsureDatabaseFile] %s failed: %s", statement, connection.LastError().c_str());
      }
      made = made && SUCCEEDED(transaction.Commit());
    }
  }
  if (made) {
    TraceLog("[EnsureDatabaseFile] %s created", path.string().c_str());
    return TRUE;
  }
  TraceLog("[EnsureDatabaseFile] %s could not be created", path.string().c_str());
  std::filesystem::remove(path, error);
  return FALSE;
}
