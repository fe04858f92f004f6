/*
 * Gives the option page tests a known starting state and ways to look at the result. OptionsTest
 * makes the empty registry keys, and ConfigDatabaseTest adds a small database opened through its
 * DSN. The registry readers return a marker for a missing value, so a test can tell a stored 0
 * from a value that was not written. Boxes and Recorder hand out callbacks that point back at
 * their owner, which has to outlive any page using them.
 */
#pragma once
// The registry keys an installation makes for the option pages, and a recorder that answers
// the boxes the pages ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/db_session.h"
#include "console/helpers.h"
#include "db/connection.h"
#include "testing/db_fixture.h"
#include "win/registry.h"
#include "windows/options/list_pages.h"
#include "windows/options/option_page.h"
#include "windows/options/settings_pages.h"

namespace options_test {

inline void MakeKey(const std::string& path) {
  HKEY key = nullptr;
  // ASSERT_EQ leaves only this function, so a caller carries on after a failure. A key that
  // already exists is simply opened, which makes repeated calls harmless.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The keys of an installation: Console's own and KESTREL's.
inline void MakeInstalledKeys() {
  for (const char* name : {"Option", "ToolBar", "FlexKey", "PBook", "WinPos"})
    MakeKey(OrlenKey(name));
  MakeKey(KESTREL_KEY);
}

// Everything below HKLM's Software key as text, to compare before and after.
inline std::string Snapshot() {
  std::string text;
  win::RegExportText(HKEY_LOCAL_MACHINE, "Software", &text);
  return text;
}

// The result of the read is ignored on purpose: when it fails, data still holds the marker. Pass
// another one if 0xDEAD could be a real value.
inline DWORD Dword(const std::string& key, const char* value, DWORD missing = 0xDEAD) {
  DWORD data = missing;
  win::RegReadDword(HKEY_LOCAL_MACHINE, key, value, &data);
  return data;
}

inline std::string Text(const std::string& key, const char* value) {
  std::string data = "<missing>";
  win::RegReadString(HKEY_LOCAL_MACHINE, key, value, &data);
  return data;
}

// Records each box in the order shown and gives them all the same answer, so a save that asks two
// questions gets one reply for both.
struct Boxes {
  int answer = IDOK;
  std::vector<OptionBox> shown;
  OptionBoxes Fn() {
    // The callback holds this object's address: do not copy or move a Boxes and expect the copy to
    // receive the boxes.
    return [this](const OptionBox& box) {
      shown.push_back(box);
      return answer;
    };
  }
  std::vector<UINT> Ids() const {
    std::vector<UINT> ids;
    for (const OptionBox& box : shown) ids.push_back(box.textId);
    return ids;
  }
};

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeInstalledKeys(); }
  Boxes boxes;
};

// The configuration database with its station groups (one not in use) and caller lists.
class ConfigDatabaseTest : public OptionsTest {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so the registry keys have to be asked for here.
    OptionsTest::SetUp();
    const std::string file = db_test::NewDatabase("Config.mdb").string();
    db::Connection connection;
    ASSERT_EQ(connection.OpenFile(file), db::S_OK);
    // In order of number the marks start as 0, 1, 0, 1. The doubled quote stores the name O'Brien,
    // which would break any statement that put it in unescaped.
    for (const char* sql :
         {"CREATE TABLE StnGroup (Tel TEXT(20), [Name] TEXT(50), [Use] YESNO, [Checked] YESNO)",
          "INSERT INTO StnGroup VALUES ('2001', 'Sales', TRUE, FALSE)",
          "INSERT INTO StnGroup VALUES ('2002', 'Night', TRUE, TRUE)",
          "INSERT INTO StnGroup VALUES ('2003', 'O''Brien', TRUE, FALSE)",
          "INSERT INTO StnGroup VALUES ('2004', 'Gone', FALSE, TRUE)",
          "CREATE TABLE BlockedCid (tel TEXT(50))", "INSERT INTO BlockedCid VALUES ('1*')",
          "INSERT INTO BlockedCid VALUES ('300')", "CREATE TABLE UrgentCid (Tel TEXT(50))",
          "INSERT INTO UrgentCid VALUES ('9##')"})
      ASSERT_EQ(connection.Execute(sql), db::S_OK) << sql;
    ASSERT_TRUE(CDBSession::AddDSN(file, "OrlenDesk Config"));
    ASSERT_EQ(m_config.Open("OrlenDesk Config"), DBOPEN_OK);
  }
  // One digit for each group in order of number, those not in use included, so the untouched table
  // reads "0101".
  std::string Checked() {
    std::string marks;
    m_config.Select("SELECT Tel, [Checked] FROM StnGroup ORDER BY Tel", 10,
                    [&](const CDBRow& row) { marks += row.Long(1) ? '1' : '0'; });
    return marks;
  }
  // Only the first column of each row is kept, so the query should select just one.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    m_config.Select(sql, 10, [&](const CDBRow& row) { values.push_back(row.Text(0, 50)); });
    return values;
  }
  ShowStationGroupFn Recorder() {
    // Stands in for the request to show or hide a group: 0 means done, 1 means failed. m_failing
    // is looked up at the time of the call, so it may be set after the page is built.
    return [this](BOOL show, const std::string& tel, const std::string& name) {
      m_calls.push_back((show ? "show " : "hide ") + tel + " " + name);
      return tel == m_failing ? 1 : 0;
    };
  }
  CDBSession m_config{DBSESSION_CONFIG};
  std::vector<std::string> m_calls;
  std::string m_failing;
};

}  // namespace options_test
