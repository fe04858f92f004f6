#pragma once
// Larkmoor as its callers reach it: registered by its own DllRegisterServer, created by ProgID
// and called through IDispatch. The tables it makes are read back with the sqlite3 library, so
// the checks do not go through the layers under test.
#include <filesystem>
#include <string>
#include <vector>

#include "com/oleauto.h"

namespace larkmoor_test {

// Looks the export up in the built liblarkmoor.so.
void* ServerExport(const char* name);
HRESULT RegisterLarkmoor();
HRESULT UnregisterLarkmoor();

// The object's IDispatch, created by ProgID through the registry; null on failure.
IDispatch* CreateByProgId(HRESULT* hr = nullptr);

// CreateLarkmoor called late-bound, looked up by name. *hr gets the Invoke result.
VARIANT_BOOL CreateLateBound(BSTR* path, BSTR* table, HRESULT* hr);
VARIANT_BOOL CreateLateBound(const std::string& path, const std::string& table);

struct TableColumn {
  std::string name;
  std::string type;  // as declared in the file
  friend bool operator==(const TableColumn&, const TableColumn&) = default;
};
std::vector<TableColumn> ReadColumns(const std::filesystem::path& file, const std::string& table);
std::vector<std::string> ReadTableNames(const std::filesystem::path& file);
std::string ReadBytes(const std::filesystem::path& file);

}  // namespace larkmoor_test
