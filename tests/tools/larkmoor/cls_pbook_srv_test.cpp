/*
 * Exercises the phone book service through COM, mostly late-bound through IDispatch, and then
 * inspects the database file it leaves behind. The fixture gives every test a registered library
 * and a new database; the service is handed a path and a table name, and the columns, table names
 * and raw bytes are read back without going through it. The first tests cover what a created table
 * looks like and what a refusal must leave untouched. The later ones turn to the COM contract:
 * which Invoke calls are turned down, how references are counted and when the library may unload.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/connection.h"
#include "larkmoor/pbook_srv.h"
#include "larkmoor_fixture.h"
#include "testing/db_fixture.h"
#include "testing/temp_root.h"

namespace {

using larkmoor_test::CreateLateBound;
using larkmoor_test::ReadBytes;
using larkmoor_test::ReadColumns;
using larkmoor_test::ReadTableNames;
using larkmoor_test::TableColumn;

// The layout as the phone book's users rely on it: name and width, "L" a Long, "D" a Date.
constexpr const char* kLayout =
    "name:50 company:50 department:50 title:40 office1no:20 office2no:20 directno:20 otherno:20 "
    "internalno:10 primaryoffice:L office1extn:10 office2extn:10 otherextn:10 home1no:20 "
    "home2no:20 "
    "fax1:20 fax2:20 mobile:20 pager:20 hstreet:200 cstreet:200 otherAddr:200 addresstype:L "
    "email1:50 email2:50 webaddress:200 primaryE:L picture:255 rcName1:50 rcTel1:20 rcName2:50 "
    "rcTel2:20 rcName3:50 rcTel3:20 office1no_mr:20 office2no_mr:20 directno_mr:20 otherno_mr:20 "
    "home1no_mr:20 home2no_mr:20 tablename:30 modifiedDate:D modifiedBy:20";

// Expands kLayout into the form ReadColumns returns. "name:50" becomes {"name", "VARCHAR(50)"} and
// "primaryoffice:L" becomes {"primaryoffice", "INTEGER"}. The counter column seq is not part of
// kLayout, so it is put in front by hand. The order matters, because the vectors are compared
// element by element.
std::vector<TableColumn> ExpectedColumns() {
  std::vector<TableColumn> columns = {{"seq", "INTEGER"}};
  std::istringstream items(kLayout);
  for (std::string item; items >> item;) {
    const std::string name = item.substr(0, item.find(':'));
    const std::string kind = item.substr(item.find(':') + 1);
    columns.push_back({name, kind == "L"   ? "INTEGER"
                             : kind == "D" ? "DATETIME"
                                           : "VARCHAR(" + kind + ")"});
  }
  return columns;
}

class ClsPbookSrvTest : public ::testing::Test {
 protected:
  // Registration has to come first, since the tests create the object by its ProgID. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(larkmoor_test::RegisterLarkmoor(), S_OK);
    m_file = db_test::NewDatabase("Pbook.mdb");
  }

  std::filesystem::path m_file;
};

TEST_F(ClsPbookSrvTest, CreatesAnEmptyTableOfThePhoneBookLayout) {
  EXPECT_EQ(CreateLateBound(m_file.string(), "Staff"), VARIANT_TRUE);
  EXPECT_EQ(ReadColumns(m_file, "Staff"), ExpectedColumns());
  EXPECT_EQ(ReadTableNames(m_file), std::vector<std::string>{"Staff"});

  db::Connection connection;
  ASSERT_EQ(connection.OpenFile(m_file), db::S_OK);
  // Starts at -1 so that a query whose callback never runs cannot pass for an empty table.
  int rows = -1;
  ASSERT_EQ(connection.Query("SELECT COUNT(*) FROM [Staff]", {}, {},
                             [&](const db::Row& row) {
                               rows = static_cast<int>(row.Int(0));
                               return true;
                             }),
            db::S_OK);
  EXPECT_EQ(rows, 0);
}

TEST_F(ClsPbookSrvTest, RowsGetTheNextSeqAndTextWidthsHold) {
  ASSERT_EQ(CreateLateBound(m_file.string(), "Staff"), VARIANT_TRUE);
  db::Connection connection;
  ASSERT_EQ(connection.OpenFile(m_file), db::S_OK);
  // seq is left out of both inserts, so the engine has to number the rows itself: Kim gets 1 and
  // Lee gets 2.
  ASSERT_EQ(connection.Execute("INSERT INTO [Staff] ([name]) VALUES ('Kim')"), db::S_OK)
      << connection.LastError();
  ASSERT_EQ(connection.Execute("INSERT INTO [Staff] ([name], company) VALUES ('Lee', '')"),
            db::S_OK);
  std::vector<std::string> seen;
  // Folds each row into one string: the number, then whether company is null or empty, then
  // whether title, modifiedDate and primaryoffice are all null. Kim gives "1 null null". Lee was
  // given an empty company and gives "2 empty null", which shows that empty text is accepted and
  // stays distinct from null, and that omitted columns get no default.
  ASSERT_EQ(
      connection.Query(
          "SELECT [seq], company, title, modifiedDate, primaryoffice FROM [Staff] ORDER BY [seq]",
          {}, {},
          [&](const db::Row& row) {
            seen.push_back(std::to_string(row.Int(0)) + (row.IsNull(1) ? " null" : " empty") +
                           (row.IsNull(2) && row.IsNull(3) && row.IsNull(4) ? " null" : " set"));
            return true;
          }),
      db::S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"1 null null", "2 empty null"}));

  const std::string fifty(50, 'n');
  // Checks both sides of the width: 50 characters fit into name, 51 do not. Execute reports the
  // failure as a negative code.
  EXPECT_EQ(connection.Execute("INSERT INTO [Staff] ([name]) VALUES (?)", {fifty}), db::S_OK);
  EXPECT_LT(connection.Execute("INSERT INTO [Staff] ([name]) VALUES (?)", {fifty + "n"}), 0);
  // internalno is 10 wide, so 11 digits must be refused rather than cut short.
  EXPECT_LT(
      connection.Execute("INSERT INTO [Staff] (internalno) VALUES (?)", {std::string(11, '1')}), 0);
}

TEST_F(ClsPbookSrvTest, EveryFailureIsFalseAndLeavesTheFileAsItWas) {
  ASSERT_EQ(CreateLateBound(m_file.string(), "Staff"), VARIANT_TRUE);
  {
    // The row gives the table content that a silent re-creation would lose. The inner block ends
    // the connection's life before the file's bytes are captured below.
    db::Connection connection;
    ASSERT_EQ(connection.OpenFile(m_file), db::S_OK);
    ASSERT_EQ(connection.Execute("INSERT INTO [Staff] ([name]) VALUES ('Kim')"), db::S_OK);
  }
  const std::filesystem::path notADatabase = testing_support::TempRoot() / "notes.mdb";
  std::ofstream(notADatabase) << "not a database file\n";
  const std::filesystem::path missing = testing_support::TempRoot() / "missing.mdb";

  struct Case {
    const char* why;
    std::string path;
    std::string table;
  };
  // All cases run against a file that already holds "Staff". The name of 65 characters is one past
  // the 64 that Access allows.
  const Case cases[] = {
      {"the table exists", m_file.string(), "Staff"},
      {"the table exists in another case", m_file.string(), "STAFF"},
      {"empty name", m_file.string(), ""},
      {"a bracket ends the quoted name", m_file.string(), "Sta]ff"},
      {"the engine's own table", m_file.string(), "MSysObjects"},
      {"longer than a table name may be", m_file.string(), std::string(65, 't')},
      {"the file does not exist", missing.string(), "Staff"},
      {"not a database", notADatabase.string(), "Staff"},
      {"a folder", testing_support::TempRoot().string(), "Staff"},
      {"empty path", "", "Staff"},
      {"connection-string text in the path", m_file.string() + ";NoCreat=0", "Staff"},
  };
  // Captured after all setup writes, so any later difference comes from a refused call. Comparing
  // bytes also catches changes that the column and table lists would not show.
  const std::string fileBefore = ReadBytes(m_file);
  const std::string notesBefore = ReadBytes(notADatabase);
  for (const Case& c : cases) {
    // CreateLateBound itself expects S_OK, so each case has to come back as a False result and not
    // as a failing HRESULT.
    EXPECT_EQ(CreateLateBound(c.path, c.table), VARIANT_FALSE) << c.why;
    EXPECT_EQ(ReadBytes(m_file), fileBefore) << c.why;
  }
  EXPECT_EQ(ReadBytes(notADatabase), notesBefore);
  // A refused path must not come into being as a new, empty database, neither the missing file nor
  // the name with the text after the semicolon.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(m_file.string() + ";NoCreat=0"));
  EXPECT_EQ(ReadColumns(m_file, "Staff"), ExpectedColumns());
}

TEST_F(ClsPbookSrvTest, QuotesInATableNameAreStoredAsGiven) {
  // Apostrophe, double quotes and an opening bracket are all allowed in a name; the closing
  // bracket is the one refused in the failure cases above.
  const std::string name = "O'Brien \"VIP\" [list";
  EXPECT_EQ(CreateLateBound(m_file.string(), name), VARIANT_TRUE);
  EXPECT_EQ(ReadTableNames(m_file), std::vector<std::string>{name});
  // 44 is seq plus the 43 entries of kLayout.
  EXPECT_EQ(ReadColumns(m_file, name).size(), 44u);
}

TEST_F(ClsPbookSrvTest, BothStringsAreLeftAsTheyWere) {
  for (const char* table : {"Staff", "Staff"}) {  // created, then refused as existing
    com::OwnedBstr path(m_file.string()), name(table);
    // The arguments go by reference, so the callee could swap the strings themselves. The pointer
    // checks catch a replaced string, the text checks one that was overwritten in place.
    const BSTR pathBefore = path.Get(), nameBefore = name.Get();
    HRESULT hr = E_FAIL;
    larkmoor_test::CreateLateBound(path.Ref(), name.Ref(), &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(path.Get(), pathBefore);
    EXPECT_EQ(name.Get(), nameBefore);
    EXPECT_EQ(com::BstrToUtf8(path.Get()), m_file.string());
    EXPECT_EQ(com::BstrToUtf8(name.Get()), table);
  }
}

// Calls Invoke on a fresh object with the given flags and arguments (last first).
HRESULT InvokeWith(DISPID dispid, WORD flags, std::vector<VARIANTARG> args, UINT named = 0,
                   UINT* argError = nullptr) {
  IDispatch* dispatch = larkmoor_test::CreateByProgId();
  if (!dispatch) return E_FAIL;
  // Has room for a single id, so named may be 0 or 1. Id 0 stands for the first declared
  // parameter.
  DISPID namedIds[1] = {0};
  DISPPARAMS params{args.data(), named ? namedIds : nullptr, static_cast<UINT>(args.size()), named};
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      &result, nullptr, argError);
  dispatch->Release();
  return hr;
}

TEST_F(ClsPbookSrvTest, DispatchRefusesWhatTheMethodDoesNotTake) {
  // The variants below only borrow these strings, so both owners must outlive every InvokeWith
  // call. Index 0 holds the table name and index 1 the path, because Invoke takes its arguments
  // last first.
  com::OwnedBstr path(m_file.string()), name("Staff");
  VARIANTARG byReference[2];
  VARIANTARG byValue[2];
  for (int i = 0; i < 2; ++i) {
    VariantInit(&byReference[i]);
    VariantInit(&byValue[i]);
    byReference[i].vt = VT_BSTR | VT_BYREF;
    byValue[i].vt = VT_BSTR;
  }
  byReference[0].pbstrVal = name.Ref();
  byReference[1].pbstrVal = path.Ref();
  byValue[0].bstrVal = name.Get();
  byValue[1].bstrVal = path.Get();

  // Each call departs from the accepted form in one respect: an unknown id, a property read
  // instead of a method call, one argument too few, a named argument, and finally a path passed by
  // value.
  EXPECT_EQ(InvokeWith(0x60030001, DISPATCH_METHOD, {byReference[0], byReference[1]}),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(InvokeWith(0x60030000, DISPATCH_PROPERTYGET, {byReference[0], byReference[1]}),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(InvokeWith(0x60030000, DISPATCH_METHOD, {byReference[1]}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(InvokeWith(0x60030000, DISPATCH_METHOD, {byReference[0], byReference[1]}, 1),
            DISP_E_NONAMEDARGS);
  // Preset to a value that is no valid index here, so the check below proves that Invoke wrote it.
  UINT argError = 9;
  EXPECT_EQ(InvokeWith(0x60030000, DISPATCH_METHOD, {byReference[0], byValue[1]}, 0, &argError),
            DISP_E_TYPEMISMATCH);
  // The index counts in the reversed argument array, so 1 is the path, the argument passed by
  // value.
  EXPECT_EQ(argError, 1u);
  // No refused call may have got as far as creating a table.
  EXPECT_EQ(ReadTableNames(m_file), std::vector<std::string>{});

  IDispatch* dispatch = larkmoor_test::CreateByProgId();
  ASSERT_NE(dispatch, nullptr);
  // Member names are looked up without regard to case, so the lower-case spelling must give the
  // same id.
  OLECHAR lower[] = u"createlarkmoor", other[] = u"DropLarkmoor";
  LPOLESTR names[] = {lower};
  DISPID dispid = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
  EXPECT_EQ(dispid, 0x60030000);
  names[0] = other;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid),
            DISP_E_UNKNOWNNAME);
  // dispid still held the id from the successful lookup, so the failed one has to overwrite it.
  EXPECT_EQ(dispid, DISPID_UNKNOWN);
  dispatch->Release();
}

TEST_F(ClsPbookSrvTest, TheDualInterfaceIsTheSameObject) {
  IDispatch* dispatch = larkmoor_test::CreateByProgId();
  ASSERT_NE(dispatch, nullptr);
  _ClsPbookSrv* service = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID__ClsPbookSrv, reinterpret_cast<void**>(&service)), S_OK);
  // Equal pointers show that the dual interface is the very one handed out as IDispatch, not a
  // separate wrapper.
  EXPECT_EQ(static_cast<IDispatch*>(service), dispatch);
  com::OwnedBstr path(m_file.string()), name("Staff");
  VARIANT_BOOL created = VARIANT_FALSE;
  // Called directly through the interface, the result arrives in an out parameter instead of a
  // VARIANT.
  EXPECT_EQ(service->CreateLarkmoor(path.Ref(), name.Ref(), &created), S_OK);
  EXPECT_EQ(created, VARIANT_TRUE);
  // QueryInterface added the second reference, so the counts run down from 2 to 1 to 0.
  EXPECT_EQ(service->Release(), 1u);
  EXPECT_EQ(dispatch->Release(), 0u);
}

TEST_F(ClsPbookSrvTest, TheLibraryMayUnloadOnceNoObjectIsAlive) {
  auto canUnload =
      reinterpret_cast<LPFNCANUNLOADNOW>(larkmoor_test::ServerExport("DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  // Holds only if the tests run earlier in the same process released every object they created.
  EXPECT_EQ(canUnload(), S_OK);
  IDispatch* dispatch = larkmoor_test::CreateByProgId();
  ASSERT_NE(dispatch, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);
  dispatch->Release();
  EXPECT_EQ(canUnload(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_ClsPbookSrv, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // A server lock must keep the library loaded even though no object is alive. After the unlock
  // S_OK returns while factory is still held, so a reference to the factory alone does not count.
  factory->LockServer(TRUE);
  EXPECT_EQ(canUnload(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(canUnload(), S_OK);
  IUnknown* object = nullptr;
  // Any non-null outer object asks for aggregation, and the factory merely serves as one.
  // IID_IUnknown is the interface COM demands in that case, so the refusal cannot be blamed on the
  // requested interface.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown,
                                    reinterpret_cast<void**>(&object)),
            CLASS_E_NOAGGREGATION);
  factory->Release();
}

}  // namespace
