// The provider list of libtapi. The list lives in the registry; installing, configuring and
// removing a provider run its TUISPI_ dialogs here, in the application's process. tapisrv loads
// the listed providers when it starts.
#include <dlfcn.h>

#include <cstring>

#include "common/provider_registry.h"
#include "tapi/tspi.h"

namespace {

// The provider's dialogs have no service side to talk to.
LONG UIDLLCallback(DWORD_PTR, DWORD, LPVOID, DWORD) { return LINEERR_OPERATIONUNAVAIL; }

using TuiFunction = LONG (*)(TUISPIDLLCALLBACK, HWND, DWORD);

// Runs one TUISPI_ export of the provider library; a provider without it needs no dialog.
LONG RunDialog(const std::string& filename, const char* name, HWND owner, DWORD permanentId) {
  auto path = tapi::ResolveProviderLibrary(filename);
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return LINEERR_NODRIVER;
  auto fn = reinterpret_cast<TuiFunction>(dlsym(lib, name));
  LONG result = fn ? fn(UIDLLCallback, owner, permanentId) : 0;
  dlclose(lib);
  return result;
}

const tapi::ProviderEntry* FindEntry(const std::vector<tapi::ProviderEntry>& list, DWORD id) {
  for (const auto& e : list)
    if (e.dwPermanentProviderID == id) return &e;
  return nullptr;
}

}  // namespace

extern "C" {

LONG lineGetProviderList(DWORD dwAPIVersion, LPLINEPROVIDERLIST lpProviderList) {
  if (!lpProviderList) return LINEERR_INVALPOINTER;
  if (dwAPIVersion < TAPI_VERSION1_4 || dwAPIVersion > TAPI_CURRENT_VERSION) return LINEERR_INCOMPATIBLEAPIVERSION;
  DWORD total = lpProviderList->dwTotalSize;
  if (total < sizeof(LINEPROVIDERLIST)) return LINEERR_STRUCTURETOOSMALL;
  auto list = tapi::ReadProviderList();
  DWORD entries = static_cast<DWORD>(list.size() * sizeof(LINEPROVIDERENTRY));
  DWORD needed = sizeof(LINEPROVIDERLIST) + entries;
  for (const auto& e : list) needed += static_cast<DWORD>(e.filename.size() + 1);
  auto* base = reinterpret_cast<char*>(lpProviderList);
  std::memset(base + 4, 0, total - 4);
  lpProviderList->dwNeededSize = needed;
  lpProviderList->dwUsedSize = sizeof(LINEPROVIDERLIST);
  if (total < needed) return 0;
  lpProviderList->dwNumProviders = static_cast<DWORD>(list.size());
  lpProviderList->dwProviderListSize = entries;
  lpProviderList->dwProviderListOffset = sizeof(LINEPROVIDERLIST);
  DWORD text = sizeof(LINEPROVIDERLIST) + entries;
  for (std::size_t i = 0; i < list.size(); ++i) {
    LINEPROVIDERENTRY entry{list[i].dwPermanentProviderID, static_cast<DWORD>(list[i].filename.size() + 1), text};
    std::memcpy(base + sizeof(LINEPROVIDERLIST) + i * sizeof entry, &entry, sizeof entry);
    std::memcpy(base + text, list[i].filename.c_str(), entry.dwProviderFilenameSize);
    text += entry.dwProviderFilenameSize;
  }
  lpProviderList->dwUsedSize = needed;
  return 0;
}

LONG lineAddProvider(LPCSTR lpszProviderFilename, HWND hwndOwner, LPDWORD lpdwPermanentProviderID) {
  if (!lpszProviderFilename || !lpdwPermanentProviderID) return LINEERR_INVALPOINTER;
  std::string filename = lpszProviderFilename;
  if (filename.empty()) return LINEERR_INVALPARAM;
  for (const auto& e : tapi::ReadProviderList())
    if (e.filename == filename) return LINEERR_NOMULTIPLEINSTANCE;
  if (LONG r = RunDialog(filename, "TUISPI_providerInstall", hwndOwner, tapi::NextProviderId())) return r;
  return tapi::AddProviderEntry(filename, lpdwPermanentProviderID);
}

LONG lineRemoveProvider(DWORD dwPermanentProviderID, HWND hwndOwner) {
  auto list = tapi::ReadProviderList();
  const auto* entry = FindEntry(list, dwPermanentProviderID);
  if (!entry) return LINEERR_INVALPARAM;
  LONG r = RunDialog(entry->filename, "TUISPI_providerRemove", hwndOwner, dwPermanentProviderID);
  if (r != 0 && r != LINEERR_NODRIVER) return r;
  return tapi::RemoveProviderEntry(dwPermanentProviderID);
}

LONG lineConfigProvider(HWND hwndOwner, DWORD dwPermanentProviderID) {
  auto list = tapi::ReadProviderList();
  const auto* entry = FindEntry(list, dwPermanentProviderID);
  if (!entry) return LINEERR_INVALPARAM;
  return RunDialog(entry->filename, "TUISPI_providerConfig", hwndOwner, dwPermanentProviderID);
}

}  // extern "C"
