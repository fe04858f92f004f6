/*
 * Loads the built library, registers it and calls its service the way a late-bound client would,
 * then reads the resulting files back with sqlite3. Registration calls the library's own exports,
 * and creation afterwards goes from ProgID to class id to object, so RegisterLarkmoor has to run
 * before anything can be created. The helpers use gtest checks themselves, so a failure inside one
 * marks the calling test as failed.
 */
#include "larkmoor_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "larkmoor/pbook_srv.h"
#include "testing/temp_root.h"

namespace larkmoor_test {

namespace {

// Runs a query and hands each row's text columns to onRow.
void ForEachRow(const std::filesystem::path& file, const std::string& sql,
                const std::function<void(sqlite3_stmt*)>& onRow) {
  sqlite3* db = nullptr;
  // Opened read-only, so reading can neither create a missing file nor alter one whose bytes a
  // test compares. A failed ASSERT leaves just this function; the caller then returns an empty
  // list and the test is marked failed.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  while (sqlite3_step(statement) == SQLITE_ROW) onRow(statement);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// sqlite3 gives a null pointer for NULL, which becomes empty text here, so the two cannot be told
// apart.
std::string Column(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

void* ServerExport(const char* name) {
  const std::filesystem::path library = testing_support::LibDir() / LARKMOOR_LIBRARY;
  // The handle is never closed, which keeps the returned function pointer valid for the rest of
  // the process.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << dlerror();
  return handle ? dlsym(handle, name) : nullptr;
}

HRESULT RegisterLarkmoor() {
  auto entry = reinterpret_cast<LPFNREGISTERSERVER>(ServerExport("DllRegisterServer"));
  return entry ? entry() : E_FAIL;
}

HRESULT UnregisterLarkmoor() {
  auto entry = reinterpret_cast<LPFNREGISTERSERVER>(ServerExport("DllUnregisterServer"));
  return entry ? entry() : E_FAIL;
}

IDispatch* CreateByProgId(HRESULT* hr) {
  HRESULT ignored = S_OK;
  // Lets the steps below write to one place whether or not the caller wants the code. If either
  // step fails, dispatch stays null and result holds that step's error.
  HRESULT& result = hr ? *hr : ignored;
  CLSID clsid{};
  IDispatch* dispatch = nullptr;
  result = CLSIDFromProgID(u"LarkmoorDLL.ClsPbookSrv", &clsid);
  if (SUCCEEDED(result))
    result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&dispatch));
  return dispatch;
}

VARIANT_BOOL CreateLateBound(BSTR* path, BSTR* table, HRESULT* hr) {
  *hr = E_FAIL;
  IDispatch* dispatch = CreateByProgId(hr);
  if (!dispatch) return VARIANT_FALSE;
  OLECHAR name[] = u"CreateLarkmoor";
  LPOLESTR names[] = {name};
  DISPID dispid = DISPID_UNKNOWN;
  *hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  // Tests that call Invoke directly use this same number, so the name has to keep resolving to it.
  EXPECT_EQ(dispid, 0x60030000);
  VARIANTARG args[2];  // last argument first
  // Both arguments go by reference, since the service answers a by-value string with a type
  // mismatch.
  for (VARIANTARG& arg : args) {
    VariantInit(&arg);
    arg.vt = VT_BSTR | VT_BYREF;
  }
  args[0].pbstrVal = table;
  args[1].pbstrVal = path;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  // Without an id there is nothing to call; result then stays VT_EMPTY, as the check below
  // expects.
  if (SUCCEEDED(*hr))
    *hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                           nullptr, nullptr);
  dispatch->Release();
  EXPECT_EQ(result.vt, SUCCEEDED(*hr) ? VT_BOOL : VT_EMPTY);
  return result.boolVal;
}

VARIANT_BOOL CreateLateBound(const std::string& path, const std::string& table) {
  com::OwnedBstr pathText(path), tableText(table);
  HRESULT hr = E_FAIL;
  const VARIANT_BOOL created = CreateLateBound(pathText.Ref(), tableText.Ref(), &hr);
  EXPECT_EQ(hr, S_OK) << "the service reports every failure through its result";
  return created;
}

std::vector<TableColumn> ReadColumns(const std::filesystem::path& file, const std::string& table) {
  std::vector<TableColumn> columns;
  std::string quoted;
  // Doubles apostrophes for the SQL literal, so O'Brien is passed as 'O''Brien'.
  for (char c : table) quoted += c == '\'' ? "''" : std::string(1, c);
  ForEachRow(file, "SELECT name, type FROM pragma_table_info('" + quoted + "')",
             [&](sqlite3_stmt* row) {
               columns.push_back({Column(row, 0), Column(row, 1)});
             });
  return columns;
}

std::vector<std::string> ReadTableNames(const std::filesystem::path& file) {
  std::vector<std::string> names;
  // Leaves out sqlite's internal tables, such as sqlite_sequence, and sorts the names so that
  // tests can compare whole lists.
  ForEachRow(file,
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
             "ORDER BY name",
             [&](sqlite3_stmt* row) { names.push_back(Column(row, 0)); });
  return names;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace larkmoor_test
