#pragma once
// Console's four databases: where each lives, and the session on one of them, which adds to the
// database layer's session (db/session.h, with its statement text rules) the tables each kind
// lists and a trace into Console's log.
#include <filesystem>
#include <list>
#include <string>

#include "db/session.h"
#include "win/types.h"

// Session kinds; the kind only changes what ListTables returns.
inline constexpr BYTE DBSESSION_CONFIG = 0;
inline constexpr BYTE DBSESSION_BLF = 1;
inline constexpr BYTE DBSESSION_PHONEBOOK = 2;
inline constexpr BYTE DBSESSION_CALLLOG = 3;

// Result of CDBSession::ListTables.
inline constexpr int DBLIST_FAILED = -7;  // the table list could not be read

// Fixed data of each of Console's databases.
struct DBSourceInfo {
  BYTE kind;
  const char* dataSource;   // ODBC system data source
  const char* registryKey;  // under HKLM "Software\Korvane Electronics\Orlen Desk", value "DBPath"
  const char* defaultFile;  // file name of the database in the data folder
};
inline constexpr DBSourceInfo DB_SOURCES[] = {
    {DBSESSION_CONFIG, "OrlenDesk Config", "DID", "Config.mdb"},
    {DBSESSION_BLF, "OrlenDesk BLF", "BLF", "BLF.mdb"},
    {DBSESSION_PHONEBOOK, "OrlenDesk Phone Book", "PBook", "Pbook.mdb"},
    {DBSESSION_CALLLOG, "OrlenDesk Call Log", "Log", "CallLog.mdb"},
};
inline constexpr const char* CONSOLE_REGISTRY_KEY = "Software\\Korvane Electronics\\Orlen Desk";

// The "DBPath" value of the kind's key (HKLM), empty when the key or value is missing.
std::string ReadDBPath(BYTE kind);
// Where the kind's database lives when nothing else is configured: the data folder.
std::filesystem::path DefaultDBPath(BYTE kind);

using CDBRow = db::SessionRow;
using CDBRowReader = db::SessionRowReader;

// Console's session: the database layer's session, of one of the kinds above, tracing to the log.
class CDBSession : public db::Session {
 public:
  explicit CDBSession(BYTE kind) : m_nKind(kind) {}

  BYTE Kind() const { return m_nKind; }
  // Appends the user tables that this kind of session lists (at most 150, every one for BLF).
  int ListTables(std::list<std::string>& names);

 protected:
  void Trace(const std::string& text) override;

 private:
  BYTE m_nKind;
};
