/*
 * Creates phone book tables through the COM service and looks at the result through a database
 * session. InstallPhoneBookService registers the service, CreateTable drives one creation through
 * CPbookSrvDriver, and the session then opens the same file by its data source name. Registration
 * has to come before CreateTable; the second test leaves it out and relies on seeing none from the
 * first.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "console/db_session.h"
#include "console/pbook_srv_driver.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace {

// What the installation does: the service registers itself.
HRESULT InstallPhoneBookService() {
  // RTLD_NOW resolves the library's symbols at once, so an unresolved one gives a null handle here
  // instead of a failure in a later call.
  void* library =
      dlopen((testing_support::LibDir() / "liblarkmoor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return E_FAIL;
  auto registerServer = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(library, "DllRegisterServer"));
  return registerServer ? registerServer() : E_FAIL;
}

// One creation as Console makes it: object by ProgID, one call, strings freed, object released.
BOOL CreateTable(const std::string& dbPath, const std::string& table,
                 HRESULT* createError = nullptr) {
  CPbookSrvDriver driver;
  if (!driver.CreateDispatch(PBOOKSRV_PROGID, createError)) return FALSE;
  // The strings are allocated only after the object exists, so the early return above has nothing
  // to free.
  BSTR path = com::AllocBstr(dbPath);
  BSTR name = com::AllocBstr(table);
  const BOOL created = driver.CreateLarkmoor(&path, &name);
  SysFreeString(path);
  SysFreeString(name);
  driver.ReleaseDispatch();
  return created;
}

TEST(PbookSrvDriver, NewTablesAreListedBehindThePhoneBookDataSource) {
  ASSERT_EQ(InstallPhoneBookService(), S_OK);
  const std::string file = db_test::NewDatabase("Pbook.mdb").string();
  ASSERT_TRUE(CDBSession::AddDSN(file, "OrlenDesk Phone Book"));
  // These go into the same file as Staff, so the list read below shows that such names are left
  // out.
  for (const char* hidden : {"__FindResults", "__Private", "__ACCOUNTS"})
    ASSERT_TRUE(CreateTable(file, hidden));

  EXPECT_EQ(CreateTable(file, "Staff"), TRUE);
  EXPECT_EQ(CreateTable(file, "staff"), FALSE) << "a table of that name exists";

  CDBSession session(DBSESSION_PHONEBOOK);
  ASSERT_EQ(session.Open("OrlenDesk Phone Book"), DBOPEN_OK) << session.LastError();
  std::list<std::string> tables;
  ASSERT_EQ(session.ListTables(tables), 0);
  EXPECT_EQ(tables, std::list<std::string>{"Staff"});
  // The doubled quote is SQL's way to write one apostrophe, so the name reads back as O'Brien. No
  // seq is given; the table assigns 1 itself.
  ASSERT_EQ(session.Execute("INSERT INTO [Staff] ([name], company, title, office1no, office1no_mr) "
                            "VALUES ('O''Brien', 'Harbor', 'Clerk', '82-2-1234567', '8221234567')"),
            S_OK)
      << session.LastError();
  std::string found;
  // The digits 21234567 occur in the unpunctuated 8221234567 but not in 82-2-1234567, where a
  // hyphen parts them, so the search has to use office1no_mr.
  EXPECT_EQ(
      session.Select(
          "SELECT [seq], name FROM [Staff] WHERE (office1no_mr LIKE '%21234567%')", 1000,
          [&](const CDBRow& row) { found = std::to_string(row.Long(0)) + " " + row.Text(1, 50); }),
      0);
  EXPECT_EQ(found, "1 O'Brien");
}

TEST(PbookSrvDriver, FailsWhenTheServiceIsNotRegistered) {
  const std::string file = db_test::NewDatabase("Pbook.mdb").string();
  HRESULT error = S_OK;
  EXPECT_EQ(CreateTable(file, "Staff", &error), FALSE);
  EXPECT_EQ(error, CO_E_CLASSSTRING);

  CPbookSrvDriver driver;  // never created: the call has nothing to go to
  com::OwnedBstr path(file), name("Staff");
  EXPECT_EQ(driver.CreateLarkmoor(path.Ref(), name.Ref()), FALSE);
}

}  // namespace
