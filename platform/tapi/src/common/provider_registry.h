#pragma once
// The provider list in the registry (HKLM "...\Telephony\Providers": NumProviders,
// NextProviderID, ProviderID<n> and ProviderFilename<n>) and where a provider's library is found.
// Each reading is one read of the registry; each change is one read-modify-write under its lock,
// so that installs in several processes at once keep every entry.
#include <filesystem>
#include <string>
#include <vector>

#include "win/types.h"

namespace tapi {

inline constexpr const char* kProvidersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Providers";

struct ProviderEntry {
  DWORD dwPermanentProviderID;
  std::string filename;
};

// The listed providers in the order of their numbers; a NumProviders past the entries present
// only finds those. LINEERR_OPERATIONFAILED when the registry cannot be read (the registry
// reports why).
LONG ReadProviderList(std::vector<ProviderEntry>* list);
// Takes the permanent id for a provider about to be added; it is never given out again.
LONG ReserveProviderId(DWORD* permanentId);
// Lists filename with a reserved id; LINEERR_NOMULTIPLEINSTANCE when the same file is listed.
LONG AddProviderEntry(const std::string& filename, DWORD permanentId);
// LINEERR_INVALPARAM when no provider has that id.
LONG RemoveProviderEntry(DWORD permanentId);

// A provider is named by its file name alone: a name with a folder in it is never loaded.
bool IsProviderFileName(const std::string& filename);

// Opens the provider library named filename, looked for only in each folder of
// HARBORLINE_PROVIDER_PATH (colon-separated), then in the program's private library folders
// (win::PrivateLibraryFolders). A provider listed by its Windows file name ("KESTREL.TSP") is the
// library lib<name in lower case>.so ("libkestrel.so"), so programs that look for that name in
// the list still find it. Null with *error saying why when it cannot be loaded; *loadedFrom,
// when given, is the file that was loaded.
void* LoadProviderLibrary(const std::string& filename, std::string* error,
                          std::filesystem::path* loadedFrom = nullptr);

}  // namespace tapi
