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

// A provider library opened for its TUISPI_ dialogs, closed again when done.
class DialogLibrary {
 public:
  explicit DialogLibrary(const std::string& filename) {
    std::string error;
    m_lib = tapi::LoadProviderLibrary(filename, &error);
  }
  ~DialogLibrary() {
    if (m_lib) dlclose(m_lib);
  }
  DialogLibrary(const DialogLibrary&) = delete;
  DialogLibrary& operator=(const DialogLibrary&) = delete;

  // Runs one TUISPI_ export; a provider without it needs no dialog.
  LONG Run(const char* name, HWND owner, DWORD permanentId) const {
    if (!m_lib) return LINEERR_NODRIVER;
    auto fn = reinterpret_cast<TuiFunction>(dlsym(m_lib, name));
    return fn ? fn(UIDLLCallback, owner, permanentId) : 0;
  }
  bool Loaded() const { return m_lib != nullptr; }

 private:
  void* m_lib = nullptr;
};

// The listed entry with that id, or LINEERR_INVALPARAM.
LONG FindEntry(DWORD id, tapi::ProviderEntry* out) {
  std::vector<tapi::ProviderEntry> list;
  if (LONG r = tapi::ReadProviderList(&list)) return r;
  for (const auto& e : list) {
    if (e.dwPermanentProviderID == id) {
      *out = e;
      return 0;
    }
  }
  return LINEERR_INVALPARAM;
}

}  // namespace

extern "C" {

LONG lineGetProviderList(DWORD dwAPIVersion, LPLINEPROVIDERLIST lpProviderList) {
  if (!lpProviderList) return LINEERR_INVALPOINTER;
  if (dwAPIVersion < TAPI_VERSION1_4 || dwAPIVersion > TAPI_CURRENT_VERSION)
    return LINEERR_INCOMPATIBLEAPIVERSION;
  DWORD total = lpProviderList->dwTotalSize;
  if (total < sizeof(LINEPROVIDERLIST)) return LINEERR_STRUCTURETOOSMALL;
  std::vector<tapi::ProviderEntry> list;
  if (LONG r = tapi::ReadProviderList(&list)) return r;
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
    LINEPROVIDERENTRY entry{list[i].dwPermanentProviderID,
                            static_cast<DWORD>(list[i].filename.size() + 1), text};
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
  if (!tapi::IsProviderFileName(filename)) return LINEERR_INVALPARAM;
  std::vector<tapi::ProviderEntry> list;
  if (LONG r = tapi::ReadProviderList(&list)) return r;
  for (const auto& e : list)
    if (e.filename == filename) return LINEERR_NOMULTIPLEINSTANCE;
  DialogLibrary library(filename);
  if (!library.Loaded()) return LINEERR_NODRIVER;
  // The id is taken before the dialog so that the dialog is told the id the entry gets, even
  // when other processes add providers meanwhile.
  DWORD id = 0;
  if (LONG r = tapi::ReserveProviderId(&id)) return r;
  if (LONG r = library.Run("TUISPI_providerInstall", hwndOwner, id)) return r;
  if (LONG r = tapi::AddProviderEntry(filename, id)) return r;
  *lpdwPermanentProviderID = id;
  return 0;
}

LONG lineRemoveProvider(DWORD dwPermanentProviderID, HWND hwndOwner) {
  tapi::ProviderEntry entry;
  if (LONG r = FindEntry(dwPermanentProviderID, &entry)) return r;
  // An entry whose library cannot be loaded can still be taken off the list.
  LONG r =
      DialogLibrary(entry.filename).Run("TUISPI_providerRemove", hwndOwner, dwPermanentProviderID);
  if (r != 0 && r != LINEERR_NODRIVER) return r;
  return tapi::RemoveProviderEntry(dwPermanentProviderID);
}

LONG lineConfigProvider(HWND hwndOwner, DWORD dwPermanentProviderID) {
  tapi::ProviderEntry entry;
  if (LONG r = FindEntry(dwPermanentProviderID, &entry)) return r;
  return DialogLibrary(entry.filename)
      .Run("TUISPI_providerConfig", hwndOwner, dwPermanentProviderID);
}

}  // extern "C"
