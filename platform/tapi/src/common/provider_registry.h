#pragma once
// The provider list in the registry (HKLM "...\Telephony\Providers": NumProviders,
// NextProviderID, ProviderID<n> and ProviderFilename<n>) and where a provider's library is found.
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

std::vector<ProviderEntry> ReadProviderList();
// The permanent id the next added provider gets.
DWORD NextProviderId();
// LINEERR_NOMULTIPLEINSTANCE when the same file is listed already.
LONG AddProviderEntry(const std::string& filename, DWORD* permanentId);
// LINEERR_INVALPARAM when no provider has that id.
LONG RemoveProviderEntry(DWORD permanentId);

// A name with a slash is a path; a bare file name is looked for in each folder of
// HARBORLINE_PROVIDER_PATH (colon-separated), then in the program's private library folders
// (win::PrivateLibraryFolders); otherwise it is left to the dynamic loader. A provider listed by
// its Windows file name ("KESTREL.TSP") is the library lib<name in lower case>.so
// ("libkestrel.so"), so programs that look for that name in the list still find it.
std::filesystem::path ResolveProviderLibrary(const std::string& filename);

}  // namespace tapi
