/*
 * Loads server libraries from one folder and finds their exports. LoadServerExport keeps each
 * dlopen handle in a map for later calls and never closes it, so entry points handed out stay
 * valid. CallServerRegistration uses it to run a library's own registration export.
 */
#include "com/server_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>

#include "com/objbase.h"
#include "win/debug.h"

namespace com {

namespace {

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::filesystem::path LibraryFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Two levels up from the program: /opt/app/bin/tool gives /opt/app/lib.
  return program.parent_path().parent_path() / "lib";
}

HRESULT LoadServerExport(const std::string& fileName, const char* exportName, void** entry) {
  *entry = nullptr;
  if (!IsPlainFileName(fileName)) {
    OutputDebugStringA(
        ("[COM] server library refused, not a file name: " + fileName + "\n").c_str());
    return CO_E_DLLNOTFOUND;
  }
  static std::mutex lock;
  static std::map<std::string, void*> loaded;
  std::lock_guard<std::mutex> guard(lock);
  // A reference to the map's slot, so the handle from dlopen below is stored for the next call.
  void*& library = loaded[fileName];
  if (!library) {
    const std::filesystem::path folder = LibraryFolder();
    if (!folder.empty()) library = dlopen((folder / fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = dlerror();
      OutputDebugStringA(
          ("[COM] cannot load " + fileName + ": " + (reason ? reason : "") + "\n").c_str());
      // The empty slot is removed; a later call tries the load again.
      loaded.erase(fileName);
      return CO_E_DLLNOTFOUND;
    }
  }
  *entry = dlsym(library, exportName);
  return *entry ? S_OK : CO_E_ERRORINDLL;
}

HRESULT CallServerRegistration(const std::string& fileName, bool unregister) {
  void* entry = nullptr;
  const HRESULT hr =
      LoadServerExport(fileName, unregister ? "DllUnregisterServer" : "DllRegisterServer", &entry);
  if (FAILED(hr)) return hr;
  return reinterpret_cast<LPFNREGISTERSERVER>(entry)();
}

}  // namespace com
