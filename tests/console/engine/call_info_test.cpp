// Caller information on a real phone-book file: the transfer chain, the search of every table by
// extension and by the match text of an external number, the saving of contacts, the table
// chooser with tables made by the phone-book table service, and a caller named from the phone
// book as the call reaches the operator.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/server_registration.h"
#include "console/call_info.h"
#include "console/castrel_doc.h"
#include "console/database_files.h"
#include "scripted_calls.h"
#include "testing/recording_windows.h"
#include "win/debug.h"

namespace {

using console_test::DispatchUntil;
using console_test::Script;

// The failed save is recorded by its number, as "box 10128", while the failed table is recorded as
// its formatted text.
constexpr UINT IDS_CREATE_TABLE_FAILED = 10127;
constexpr UINT IDS_SAVE_CONTACT_FAILED = 10128;

// The newest party stands first, in m_Chain[0], and a fourth pushes the oldest out.
TEST(CallInfoList, TheChainKeepsTheLastThreePartiesAndARepeatChangesNothing) {
  CCallInfoList list;
  CALLINFOPOS pos = list.AddRecord("Ann Lee");
  ASSERT_NE(list.GetAt(pos), nullptr);
  // A reference to the list's own record, so the checks below see each update. It must not be read
  // after RemoveRecord(pos).
  const CCallInfoRecord& record = *list.GetAt(pos);
  EXPECT_EQ(record.m_nSeq, -1);
  EXPECT_EQ(record.m_strName, "Ann Lee");

  auto chain = [&] {
    std::string text;
    for (const CALLINFOPARTY& party : record.m_Chain)
      text += party.strTel + "/" + party.strName + " ";
    return text;
  };
  list.UpdateTransferChain(pos, "201", "A");
  list.UpdateTransferChain(pos, "202", "B");
  list.UpdateTransferChain(pos, "203", "C");
  EXPECT_EQ(chain(), "203/C 202/B 201/A ");
  list.UpdateTransferChain(pos, "203", "c");
  EXPECT_EQ(chain(), "203/C 202/B 201/A ") << "the party holding the call, in any case";
  EXPECT_EQ(record.m_bSave, 0) << "a record of no table has nothing to save";
  // Back to the party before: it changes places with the holder, and the oldest one stays.
  list.UpdateTransferChain(pos, "202", "B");
  EXPECT_EQ(chain(), "202/B 203/C 201/A ");

  // With a table name the record belongs to a phone book, so the next change to the chain marks it
  // for saving. The fourth party, 204, also pushes 201 out.
  list.GetAt(pos)->m_strTableName = "Staff";
  list.UpdateTransferChain(pos, "204", "D");
  EXPECT_EQ(chain(), "204/D 202/B 203/C ");
  EXPECT_EQ(record.m_bSave, 1);

  // Positions the list does not hold are no records.
  CCallInfoRecord stranger;
  list.UpdateTransferChain(&stranger, "205", "E");
  EXPECT_TRUE(stranger.m_Chain[0].strTel.empty());
  list.RemoveRecord(&stranger);
  list.RemoveRecord(nullptr);
  EXPECT_EQ(list.GetCount(), 1u);
  list.RemoveRecord(pos);
  EXPECT_TRUE(list.IsEmpty());
  // A position kept after its record was removed gives null, which lets callers ask about a stale
  // one.
  EXPECT_EQ(list.GetAt(pos), nullptr);
}

// Answers the Save Contact chooser with m_answer and m_choice.
class ContactUi : public console_test::RecordingUi {
 public:
  // The choice is written only on IDOK; with any other answer the caller's choice stays untouched.
  // The tables offered are noted either way.
  INT_PTR SaveContact(const std::vector<std::string>& tables, SAVECONTACTCHOICE* choice) override {
    m_offered = tables;
    if (m_answer == IDOK) *choice = m_choice;
    return m_answer;
  }

  INT_PTR m_answer = IDOK;
  // Filled as {TRUE, new name, ""} for a new table and {FALSE, "", existing table} for one that is
  // already there.
  SAVECONTACTCHOICE m_choice;
  std::vector<std::string> m_offered;
};

// The incoming view that notes the name its call has when the row is set.
class NamingView : public console_test::RecordingView {
 public:
  using RecordingView::RecordingView;
  // Copies the texts at the moment the row is set, because the entry changes when the call ends.
  // m_pTapi must be set before the first event arrives, and callIndex must not be negative.
  void SetListItem(int callIndex, BOOL select) override {
    RecordingView::SetListItem(callIndex, select);
    const CALLENTRY& call = m_pTapi->m_Calls[static_cast<std::size_t>(callIndex)];
    m_names.push_back(call.strNumber + " " + call.strName);
  }

  CTAPILine* m_pTapi = nullptr;
  std::vector<std::string> m_names;
};

// Runs a whole document against a scripted service process and phone-book files in a temporary
// folder. SetUp prepares the registry and the service, then makes the document; the helpers fill
// and read the tables through the document's own session.
class CallInfoTest : public ::testing::Test {
 protected:
  // The order matters: the lines read their options when the document is made, so the registry has
  // to be complete before that.
  void SetUp() override {
    console_test::SetOption("Operator Tel", "200");
    const std::string kestrel = console_test::kKestrelInfo;
    console_test::StartScriptedService(m_service, {kestrel + "|Operator|1|200|2|"});
    // Every database source is pointed into the temporary folder, so the tests do not work on an
    // installed phone book.
    const auto folder = testing_support::MakeTempDir("db");
    for (const DBSourceInfo& source : DB_SOURCES)
      ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE,
                                      std::string(CONSOLE_REGISTRY_KEY) + "\\" + source.registryKey,
                                      "DBPath", (folder / source.defaultFile).string()));
    // These codes give the "82-2-" that saved contacts take for office1no.
    SetLocation("82", "2");
    m_ui.m_strings = {
        {IDS_CREATE_TABLE_FAILED, "Failed to create a new phonebook table %s.\nUnable to save."},
        {IDS_SAVE_CONTACT_FAILED, "Failed to save the contact."}};
    SetMainFrame(nullptr);  // the document is made before the main frame
    m_doc = std::make_unique<CCastrelDoc>(m_ui);
    SetMainFrame(&m_windows.frame);
    // The helpers run SQL directly on this session, so a test without it could only crash.
    ASSERT_NE(m_doc->m_pPBookSession, nullptr);
  }
  // Also runs when an assertion in SetUp failed, hence the checks for a missing document and a
  // service that is not running. The lines are shut down before the document goes, and the service
  // stops last.
  void TearDown() override {
    if (m_doc) m_doc->GetTapiLine()->ShutDown(1);
    m_doc.reset();
    if (m_service.IsRunning()) {
      EXPECT_EQ(m_service.Stop(), 0);
    }
  }

  // Rewrites the one location and makes it current, so a second call replaces the codes instead of
  // adding a place. The country must be numeric, or std::stoul throws. A failed assertion leaves
  // only this helper, not the test that called it.
  static void SetLocation(const std::string& country, const std::string& area) {
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, key + "\\Location1", "Name", "Office"));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, key + "\\Location1", "Country",
                                   static_cast<DWORD>(std::stoul(country))));
    ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, key + "\\Location1", "AreaCode", area));
    ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, key, "CurrentID", 1));
  }
  // What the installation does: the table service registers itself.
  static void RegisterTableService() {
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror() explains it, and not later at
    // the first call into the library.
    void* library =
        dlopen((testing_support::LibDir() / "liblarkmoor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
  }
  // A new table through the chooser, as Save Contact makes it.
  std::string NewTable(const std::string& name) {
    // Sets up the chooser's answer for this and later calls, and returns the table's name, or an
    // empty string when none was made.
    m_ui.m_answer = IDOK;
    m_ui.m_choice = {TRUE, name, ""};
    return m_doc->CreatePhoneBookTable();
  }
  // The order of the names matters, as a later table wins when several match. It can be called
  // again to add tables during a test.
  void AddTables(const std::vector<std::string>& names) {
    RegisterTableService();
    for (const std::string& name : names) ASSERT_EQ(NewTable(name), name);
  }
  // A contact row: the columns named in "a, b" take the values in order.
  void AddContact(const std::string& table, const std::string& columns,
                  const std::vector<std::string>& values) {
    // One mark for each value: three values give "?, ?, ?". The number of columns named must equal
    // the number of values.
    std::string marks;
    for (std::size_t i = 0; i < values.size(); ++i) marks += i ? ", ?" : "?";
    const db::Params params(values.begin(), values.end());
    // Table and column names cannot be bound and go into the text; the values are bound, so a name
    // like O'Brien needs no quoting.
    ASSERT_EQ(m_doc->m_pPBookSession->Execute(
                  "INSERT INTO [" + table + "] (" + columns + ") VALUES (" + marks + ")", params),
              S_OK)
        << m_doc->m_pPBookSession->LastError();
  }
  // Every row of the table as "column=value ..." of the columns asked for, in key order.
  std::vector<std::string> Rows(const std::string& table, const std::vector<std::string>& columns) {
    // Builds the column list for the query; the same names label the values, giving rows like
    // "seq=1 name=O'Brien".
    std::string list;
    for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + column;
    std::vector<std::string> rows;
    EXPECT_EQ(m_doc->m_pPBookSession->Select(
                  "SELECT " + list + " FROM [" + table + "] ORDER BY [seq]", 100,
                  [&](const CDBRow& row) {
                    std::string text;
                    for (std::size_t i = 0; i < columns.size(); ++i)
                      text += (i ? " " : "") + columns[i] + "=" + row.Text(i, 250);
                    rows.push_back(text);
                  }),
              0);
    return rows;
  }
  // The name the search gives for the number, "-" when it finds no record.
  std::string Found(const std::string& number, DWORD origin) {
    // The returned position decides, not the name, so a name left behind by a search without a
    // result is not mistaken for a find. A record that is found stays in the document's list.
    std::string name = "-";
    const CALLINFOPOS pos = m_doc->SearchContactRecord(number, origin, &name);
    return pos ? name : "-";
  }
  // The record names its table but has no row yet (m_nSeq is -1), so its first save inserts. The
  // number goes into m_strOffice1No even for an extension; saving sorts that out. m_bSave is left
  // alone, so a test that wants a release to save must set it.
  CALLINFOPOS NewContact(const std::string& table, const std::string& name,
                         const std::string& number) {
    CALLINFOPOS pos = m_doc->AddCallInfoRecord(name);
    m_doc->m_CallInfoList.GetAt(pos)->m_strTableName = table;
    m_doc->m_CallInfoList.GetAt(pos)->m_strOffice1No = number;
    return pos;
  }

  testing_support::ServiceProcess m_service;
  console_test::ConsoleWindows m_windows;
  ContactUi m_ui;
  // Declared last, so it is destroyed before the ui it was made with. A pointer, so that a test
  // can make the document again with other options.
  std::unique_ptr<CCastrelDoc> m_doc;
};

// The text after the first dash, without further dashes, is looked for: "82-2-1234567" gives
// "21234567", which is part of the stored "8221234567".
TEST_F(CallInfoTest, AnExternalNumberIsMatchedOnItsTextAfterTheCountryCodeInEveryMatchColumn) {
  AddTables({"Staff"});
  const char* columns[] = {"office1no_mr", "office2no_mr", "directno_mr", "otherno_mr",
                           "home1no_mr",   "home2no_mr",   "mobile"};
  // Each row carries its column's name as the contact's name, so the name found tells which column
  // matched.
  for (const char* column : columns)
    AddContact("Staff", std::string("name, ") + column, {column, "8221234567"});
  // The number itself is not searched, only its match form.
  AddContact("Staff", "name, office1no", {"plain", "21234567"});

  win::DebugCapture capture;
  std::string name;
  const CALLINFOPOS pos = m_doc->SearchContactRecord("82-2-1234567", 2, &name);
  ASSERT_NE(pos, nullptr);
  // All seven rows match at this point.
  EXPECT_EQ(name, "office1no_mr") << "the first row stands";
  EXPECT_TRUE(capture.Contains("office1no_mr LIKE ?")) << capture.Text();
  EXPECT_TRUE(capture.Contains("SQL Execution Success"));
  EXPECT_TRUE(capture.Contains("the searched db entry no - 1 is matched with cid"));
  // Removing the first row lets the next one show. The loop does the same, so in each pass the row
  // of columns[i] is the first left, and each column is proved by itself.
  ASSERT_EQ(m_doc->m_pPBookSession->Execute("DELETE FROM [Staff] WHERE name = 'office1no_mr'"),
            S_OK);
  for (std::size_t i = 1; i < std::size(columns); ++i) {
    SCOPED_TRACE(columns[i]);
    EXPECT_EQ(Found("82-2-1234567", 4), columns[i]);
    const std::string sql = std::string("DELETE FROM [Staff] WHERE name = '") + columns[i] + "'";
    ASSERT_EQ(m_doc->m_pPBookSession->Execute(sql), S_OK);
  }
  // Only the "plain" row is left, which has the number in office1no but no match form.
  EXPECT_EQ(Found("82-2-1234567", 2), "-");

  // The caller's text is matched literally: a "%" or "_" in it is no wildcard.
  AddContact("Staff", "name, office1no_mr", {"Wild", "8221234567"});
  // As a wildcard pattern, "2%567" would fit the stored 8221234567, and so would "2_234567" below,
  // with the 1 in place of "_". Finding nobody shows that both characters are escaped.
  EXPECT_EQ(Found("82-2%567", 2), "-");
  EXPECT_EQ(Found("82-2_234567", 2), "-");
  EXPECT_EQ(Found("82-", 2), "-") << "an empty match text finds nobody";
  EXPECT_EQ(Found("8221234567", 2), "Wild") << "a number without dashes is matched whole";
}

// Both tables hold extension 2001, so the search has to choose between them.
TEST_F(CallInfoTest, ExtensionsAreFoundByInternalNumberAndTheLastTableThatMatchesWins) {
  AddTables({"Front", "Back"});
  // The spaces around the name are there on purpose: the search gives it back trimmed.
  AddContact("Front", "name, company, title, internalno, rcTel1, rcName1",
             {"  O'Brien ", "Harbor", "Clerk", "1234", "201", "A"});
  AddContact("Back", "name, internalno", {"Back Office", "2001"});
  // Added after the Back row, yet Back still wins: the order of the tables decides, not that of
  // the rows.
  AddContact("Front", "name, internalno", {"Front Desk", "2001"});

  struct Case {
    const char* number;
    DWORD origin;
    const char* name;
  };
  // An extension is found with the external origins 2 and 4 too, though these rows have no match
  // form; origin 0 finds nobody. "123" shows that the number must match in full, not as the start
  // of 1234.
  const Case cases[] = {
      {"1234", 1, "O'Brien"},     {"1234", 3, "O'Brien"}, {"1234", 4, "O'Brien"},
      {"1234", 2, "O'Brien"},     {"1234", 0, "-"},       {"123", 1, "-"},
      {"2001", 1, "Back Office"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " origin " + std::to_string(c.origin));
    EXPECT_EQ(Found(c.number, c.origin), c.name);
  }
  // The searches above left their records in the list, so only the difference counts. Both tables
  // match 2001 and the list still grows by one.
  const std::size_t before = m_doc->m_CallInfoList.GetCount();
  std::string name;
  const CALLINFOPOS pos = m_doc->SearchContactRecord("2001", 1, &name);
  EXPECT_EQ(m_doc->m_CallInfoList.GetCount(), before + 1) << "the earlier table's record is gone";
  const CCallInfoRecord* record = m_doc->m_CallInfoList.GetAt(pos);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_strTableName, "Back");
  EXPECT_EQ(record->m_nSeq, 1);
  // Filling a record from its row is not a change, so releasing it writes nothing back.
  EXPECT_EQ(record->m_bSave, 0);

  // The columns rcTel1 and rcName1 come back as the first place of the chain.
  const CCallInfoRecord* clerk =
      m_doc->m_CallInfoList.GetAt(m_doc->SearchContactRecord("1234", 1, &name));
  ASSERT_NE(clerk, nullptr);
  EXPECT_EQ(clerk->m_strCompany, "Harbor");
  EXPECT_EQ(clerk->m_strTitle, "Clerk");
  EXPECT_EQ(clerk->m_Chain[0].strTel, "201");
  EXPECT_EQ(clerk->m_Chain[0].strName, "A");
  EXPECT_EQ(clerk->m_strTableName, "Front");
}

TEST_F(CallInfoTest, ASearchStopsAtTheFirstFailureAndKeepsWhatItFound) {
  AddTables({"Front"});
  AddContact("Front", "name, internalno", {"Front Desk", "2001"});
  // Set by hand, because the chooser would not offer a missing table. The statement on "Gone"
  // fails, and the record already found in "Front" is still returned.
  m_doc->m_PBookTables = {"Front", "Gone", "Front"};
  win::DebugCapture capture;
  std::string name;
  const CALLINFOPOS pos = m_doc->SearchContactRecord("2001", 1, &name);
  EXPECT_EQ(name, "Front Desk");
  EXPECT_NE(m_doc->m_CallInfoList.GetAt(pos), nullptr);
  EXPECT_TRUE(capture.Contains("[CCastrelDoc::SearchContactRecord] SQL Execution Failed"));
  EXPECT_EQ(m_doc->m_CallInfoList.GetCount(), 1u);

  // No table, or a name that cannot be a table: no statement at all.
  for (const std::list<std::string>& tables :
       {std::list<std::string>{}, std::list<std::string>{"Bad]Name"}}) {
    // A "]" would end the bracketed table name early and turn the rest into SQL, so such a name
    // must never reach a statement.
    m_doc->m_PBookTables = tables;
    // A new capture for each pass, so that statements from the earlier search are not counted.
    win::DebugCapture quiet;
    EXPECT_EQ(Found("2001", 1), "-");
    EXPECT_FALSE(quiet.Contains("SELECT")) << quiet.Text();
  }
}

// m_nSeq decides how a record is written: -1 inserts a row, and the key read back makes later
// saves update that row.
TEST_F(CallInfoTest, ANewContactIsInsertedOnceAndThenUpdatedInPlace) {
  AddTables({"Staff"});
  const std::vector<std::string> columns = {"seq",        "name",         "company", "office1no",
                                            "internalno", "office1no_mr", "rcTel1",  "rcName1"};
  // An external contact without a number takes the location's codes, and no match text.
  CALLINFOPOS pos = NewContact("Staff", "O'Brien", "");
  // Set only to see that a successful save clears it.
  m_doc->m_CallInfoList.GetAt(pos)->m_bSave = 1;
  ASSERT_EQ(m_doc->SaveContactRecord(pos), S_OK);
  const CCallInfoRecord& record = *m_doc->m_CallInfoList.GetAt(pos);
  EXPECT_EQ(record.m_bSave, 0);
  EXPECT_EQ(record.m_nSeq, 1) << "the new row's key is read back";
  EXPECT_EQ(Rows("Staff", columns),
            std::vector<std::string>{"seq=1 name=O'Brien company= office1no=82-2- internalno= "
                                     "office1no_mr= rcTel1= rcName1="});

  // The record now has key 1, so this save must change the row and not add a second. The match
  // form is the number without its dashes, 8221234567.
  m_doc->m_CallInfoList.GetAt(pos)->m_strOffice1No = "82-2-1234567";
  m_doc->m_CallInfoList.GetAt(pos)->m_strCompany = "Harbor";
  // The newest party goes to the first place of the chain and is written as rcTel1 and rcName1.
  m_doc->UpdateTransferChain(pos, "201", "Ann");
  ASSERT_EQ(m_doc->SaveContactRecord(pos), S_OK);
  EXPECT_EQ(Rows("Staff", columns),
            std::vector<std::string>{"seq=1 name=O'Brien company=Harbor office1no=82-2-1234567 "
                                     "internalno= office1no_mr=8221234567 rcTel1=201 rcName1=Ann"});
  EXPECT_EQ(Found("82-2-1234567", 2), "O'Brien") << "found again unchanged";

  // An extension: internalno takes the number, office1no the location.
  CALLINFOPOS ext = NewContact("Staff", "Desk", "2001");
  // "2001" has no dashes, so it is taken as an extension and gets no match text.
  ASSERT_EQ(m_doc->SaveContactRecord(ext), S_OK);
  // The second save goes through the update path, which must keep 2001 in internalno just as the
  // insert did.
  m_doc->m_CallInfoList.GetAt(ext)->m_strName = "Front Desk";
  ASSERT_EQ(m_doc->SaveContactRecord(ext), S_OK);
  const std::vector<std::string> rows = Rows("Staff", columns);
  // One row for each contact; a third would mean that the second save inserted again.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1],
            "seq=2 name=Front Desk company= office1no=82-2- internalno=2001 office1no_mr= rcTel1= "
            "rcName1=");
}

TEST_F(CallInfoTest, ASaveThatCannotBeWrittenSaysSoAndFails) {
  AddTables({"Staff"});
  // Without a record there is nothing the operator could lose, so no message appears.
  EXPECT_EQ(m_doc->SaveContactRecord(nullptr), E_FAIL);
  EXPECT_TRUE(m_ui.m_shown.empty());

  struct Case {
    const char* what;
    const char* table;
    LONG seq;
  };
  // The first three have no key and fail as inserts. The last has key 7 in an empty table: an
  // update that touches no row has to count as a failure, or the edit would be lost without a
  // word.
  const Case cases[] = {
      {"no table", "", -1},
      {"a table that is not there", "Gone", -1},
      {"a name that cannot be a table", "Bad]Name", -1},
      {"a row deleted meanwhile", "Staff", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_ui.m_shown.clear();
    CALLINFOPOS pos = NewContact(c.table, "Ann", "2001");
    m_doc->m_CallInfoList.GetAt(pos)->m_nSeq = c.seq;
    m_doc->m_CallInfoList.GetAt(pos)->m_bSave = 1;
    EXPECT_EQ(m_doc->SaveContactRecord(pos), E_FAIL);
    EXPECT_EQ(m_ui.m_shown, std::vector<std::string>{"box 10128"});
    EXPECT_EQ(m_doc->m_CallInfoList.GetAt(pos)->m_bSave, 1) << "still unsaved";
  }
  // None of the failed saves left a row behind, not even the update of the missing one.
  EXPECT_TRUE(Rows("Staff", {"seq"}).empty());
}

TEST_F(CallInfoTest, ReleasingARecordSavesItsChangeAndDeletesIt) {
  AddTables({"Staff"});
  CALLINFOPOS changed = NewContact("Staff", "Ann", "2001");
  m_doc->m_CallInfoList.GetAt(changed)->m_bSave = 1;
  // Never marked for saving, so its release deletes the record and writes no row, although it
  // names a table.
  CALLINFOPOS unchanged = NewContact("Staff", "Bob", "2002");
  m_doc->ReleaseCallInfo(changed);
  m_doc->ReleaseCallInfo(unchanged);
  m_doc->ReleaseCallInfo(changed);  // already gone
  m_doc->ReleaseCallInfo(nullptr);
  EXPECT_TRUE(m_doc->m_CallInfoList.IsEmpty());
  EXPECT_EQ(Rows("Staff", {"name", "internalno"}),
            std::vector<std::string>{"name=Ann internalno=2001"});
}

// The operator's edit of a caller is not thrown away when its save fails as the call ends: it is
// kept, and saved with a later release once the phone book takes it.
TEST_F(CallInfoTest, AnEditWhoseSaveFailsOnReleaseIsKeptAndSavedLater) {
  AddTables({"Staff"});
  // "Later" does not exist yet, so the save on release fails until the table is made below.
  CALLINFOPOS edited = NewContact("Later", "Ann", "2001");
  m_doc->m_CallInfoList.GetAt(edited)->m_bSave = 1;
  m_doc->ReleaseCallInfo(edited);
  EXPECT_EQ(m_ui.m_shown, std::vector<std::string>{"box 10128"});
  ASSERT_NE(m_doc->m_CallInfoList.GetAt(edited), nullptr) << "what was typed is still there";
  EXPECT_EQ(m_doc->m_CallInfoList.GetAt(edited)->m_strName, "Ann");
  m_ui.m_shown.clear();
  // Exactly one box: the kept record is tried once in this release, not once as kept and again as
  // the one released.
  m_doc->ReleaseCallInfo(edited);  // its call is gone: a second release is no new try
  EXPECT_EQ(m_ui.m_shown, std::vector<std::string>{"box 10128"}) << "the one retry";

  AddTables({"Later"});
  m_ui.m_shown.clear();
  // Bob only triggers the release. His record is unmarked and goes without a row, while Ann's kept
  // edit is now written to the new table and leaves the list.
  m_doc->ReleaseCallInfo(NewContact("Staff", "Bob", "2002"));
  EXPECT_TRUE(m_ui.m_shown.empty());
  EXPECT_TRUE(m_doc->m_CallInfoList.IsEmpty());
  EXPECT_EQ(Rows("Later", {"name", "internalno"}),
            std::vector<std::string>{"name=Ann internalno=2001"});
}

TEST_F(CallInfoTest, TheChooserGivesAnExistingTableOrOneTheTableServiceMade) {
  RegisterTableService();
  // Cancelling gives an empty name; the check on m_shown further down also covers that no message
  // appeared for it.
  m_ui.m_answer = IDCANCEL;
  EXPECT_EQ(m_doc->CreatePhoneBookTable(), "");
  EXPECT_EQ(NewTable("Staff"), "Staff");
  EXPECT_EQ(m_doc->m_PBookTables, std::list<std::string>{"Staff"});
  AddContact("Staff", "name, internalno", {"Ann", "2001"});
  EXPECT_EQ(Found("2001", 1), "Ann") << "the new table is searched";

  // Choosing an existing table returns its name and makes nothing new. The chooser is offered the
  // tables the document knows, including the one just made.
  m_ui.m_choice = {FALSE, "", "Staff"};
  EXPECT_EQ(m_doc->CreatePhoneBookTable(), "Staff");
  EXPECT_EQ(m_ui.m_offered, std::vector<std::string>{"Staff"});
  EXPECT_TRUE(m_ui.m_shown.empty());

  // A name that is taken, and one the database cannot have.
  for (const char* name : {"staff", "Bad]Name"}) {
    // "staff" differs from "Staff" only in case and counts as taken. The message has the refused
    // name in place of %s.
    m_ui.m_shown.clear();
    EXPECT_EQ(NewTable(name), "");
    EXPECT_EQ(m_ui.m_shown, std::vector<std::string>{"box Failed to create a new phonebook table " +
                                                     std::string(name) + ".\nUnable to save."});
  }
  // A failed attempt must not enter the list, or every later search would stop at a table that is
  // not there.
  EXPECT_EQ(m_doc->m_PBookTables, std::list<std::string>{"Staff"});
}

TEST_F(CallInfoTest, WithoutTheTableServiceOrItsDatabaseNoTableIsMade) {
  m_ui.m_shown.clear();
  EXPECT_EQ(NewTable("Staff"), "") << "the service is not registered";
  EXPECT_EQ(m_ui.m_shown.size(), 1u);

  RegisterTableService();
  // The service can be reached now, but the path it would open is blank. The document opened its
  // own session earlier, so only the making of the table is affected.
  ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, std::string(CONSOLE_REGISTRY_KEY) + "\\PBook",
                                  "DBPath", "  "));
  m_ui.m_shown.clear();
  EXPECT_EQ(NewTable("Staff"), "");
  EXPECT_EQ(m_ui.m_shown.size(), 1u);
  EXPECT_TRUE(m_doc->m_PBookTables.empty());
}

TEST_F(CallInfoTest, ACallerInThePhoneBookIsShownWithTheContactsName) {
  AddTables({"Staff"});
  // The caller's leading 0 gives way to the country code: 02071234567 becomes 44-2071234567, and
  // 2071234567 is part of the match form stored here.
  AddContact("Staff", "name, office1no, office1no_mr",
             {"Ann Lee", "44-20-71234567", "442071234567"});
  // The location has to fit the caller, as the country code put before a national number comes
  // from it.
  SetLocation("44", "20");
  ASSERT_TRUE(win::RegWriteDword(HKEY_LOCAL_MACHINE, std::string(ORLEN_DESK_KEY) + "\\PBook",
                                 "External", 1));
  // The lines read their options when made: the document is made again.
  m_doc->GetTapiLine()->ShutDown(1);
  // The old document goes completely before the new one is made, in the order TearDown uses, and
  // the main frame is unset as in SetUp.
  m_doc.reset();
  SetMainFrame(nullptr);
  m_doc = std::make_unique<CCastrelDoc>(m_ui);
  // Taken from the new document; a reference from before the reset would point at lines that are
  // gone.
  CTAPILine& tapi = *m_doc->GetTapiLine();
  NamingView incoming(ConsoleView::Incoming, m_doc.get());
  incoming.m_pTapi = &tapi;
  m_windows.frame.m_views = {&incoming};
  m_windows.frame.m_pActiveView = &incoming;  // the events reach the document through it
  SetMainFrame(&m_windows.frame);
  tapi.m_bCallProcessing = 1;

  // Looked up as 44-2071234567, matched on 2071234567.
  Script("call id=1 line=0 origin=4 trunk=3 caller=02071234567");
  Script("state id=1 state=2");
  // The events come from the service process, so the test dispatches until the row has been set.
  // The assertion also protects front() below, which needs at least one name.
  ASSERT_TRUE(DispatchUntil(tapi, [&] { return !incoming.m_names.empty(); }));
  // The first time the row is set it already has the contact's name, so the lookup comes before
  // the display. The number stays as the caller sent it.
  EXPECT_EQ(incoming.m_names.front(), "02071234567 Ann Lee");
  const CCallInfoRecord* record = m_doc->m_CallInfoList.GetAt(tapi.m_Calls[0].pCallInfo);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_strTableName, "Staff");

  // State 1 ends the call. The entry is free once hCall is 0, and record must not be read from
  // then on.
  Script("state id=1 state=1");
  ASSERT_TRUE(DispatchUntil(tapi, [&] { return tapi.m_Calls[0].hCall == 0; }));
  EXPECT_TRUE(m_doc->m_CallInfoList.IsEmpty()) << "the call's end releases its record";
}

}  // namespace
