#include "common/provider_registry.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "tapi/tapi.h"
#include "win/install_folders.h"
#include "win/registry.h"

namespace tapi {

namespace {

std::string IdName(DWORD i) { return "ProviderID" + std::to_string(i); }
std::string FileName(DWORD i) { return "ProviderFilename" + std::to_string(i); }

void WriteList(const std::vector<ProviderEntry>& list, DWORD oldCount) {
  for (DWORD i = 0; i < list.size(); ++i) {
    win::RegWriteDword(HKEY_LOCAL_MACHINE, kProvidersKey, IdName(i), list[i].dwPermanentProviderID);
    win::RegWriteString(HKEY_LOCAL_MACHINE, kProvidersKey, FileName(i), list[i].filename);
  }
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProvidersKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    for (DWORD i = static_cast<DWORD>(list.size()); i < oldCount; ++i) {
      RegDeleteValue(key, IdName(i).c_str());
      RegDeleteValue(key, FileName(i).c_str());
    }
    RegCloseKey(key);
  }
  win::RegWriteDword(HKEY_LOCAL_MACHINE, kProvidersKey, "NumProviders",
                     static_cast<DWORD>(list.size()));
}

}  // namespace

std::vector<ProviderEntry> ReadProviderList() {
  std::vector<ProviderEntry> list;
  DWORD count = 0;
  if (!win::RegReadDword(HKEY_LOCAL_MACHINE, kProvidersKey, "NumProviders", &count)) return list;
  for (DWORD i = 0; i < count; ++i) {
    ProviderEntry e{};
    if (win::RegReadDword(HKEY_LOCAL_MACHINE, kProvidersKey, IdName(i), &e.dwPermanentProviderID) &&
        win::RegReadString(HKEY_LOCAL_MACHINE, kProvidersKey, FileName(i), &e.filename))
      list.push_back(e);
  }
  return list;
}

DWORD NextProviderId() {
  DWORD next = 1;
  win::RegReadDword(HKEY_LOCAL_MACHINE, kProvidersKey, "NextProviderID", &next);
  for (const auto& e : ReadProviderList())
    if (e.dwPermanentProviderID >= next) next = e.dwPermanentProviderID + 1;
  return next;
}

LONG AddProviderEntry(const std::string& filename, DWORD* permanentId) {
  auto list = ReadProviderList();
  for (const auto& e : list)
    if (e.filename == filename) return LINEERR_NOMULTIPLEINSTANCE;
  DWORD next = NextProviderId();
  DWORD oldCount = static_cast<DWORD>(list.size());
  list.push_back({next, filename});
  WriteList(list, oldCount);
  win::RegWriteDword(HKEY_LOCAL_MACHINE, kProvidersKey, "NextProviderID", next + 1);
  if (permanentId) *permanentId = next;
  return 0;
}

LONG RemoveProviderEntry(DWORD permanentId) {
  auto list = ReadProviderList();
  DWORD oldCount = static_cast<DWORD>(list.size());
  std::erase_if(list, [&](const ProviderEntry& e) { return e.dwPermanentProviderID == permanentId; });
  if (list.size() == oldCount) return LINEERR_INVALPARAM;
  WriteList(list, oldCount);
  return 0;
}

std::filesystem::path ResolveProviderLibrary(const std::string& listed) {
  if (listed.find('/') != std::string::npos) return listed;
  std::string filename = listed;
  std::string lower = listed;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.size() > 4 && lower.ends_with(".tsp")) filename = "lib" + lower.substr(0, lower.size() - 4) + ".so";
  std::vector<std::filesystem::path> folders;
  if (const char* env = std::getenv("HARBORLINE_PROVIDER_PATH")) {
    std::stringstream parts(env);
    std::string dir;
    while (std::getline(parts, dir, ':'))
      if (!dir.empty()) folders.emplace_back(dir);
  }
  for (auto& folder : win::PrivateLibraryFolders()) folders.push_back(std::move(folder));
  for (const auto& dir : folders) {
    std::error_code ec;
    if (!dir.empty() && std::filesystem::exists(dir / filename, ec)) return dir / filename;
  }
  return filename;
}

}  // namespace tapi
