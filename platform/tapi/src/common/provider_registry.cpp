/*
 * Keeps the list of providers in the registry and finds and loads their libraries. ListIn turns
 * the key's values into entries and WriteList turns entries back into values. Every change runs as
 * a callback inside UpdateList, which reads the list anew from the values it is given, so a change
 * builds on those and not on a list the caller read earlier. To add a provider, an id is taken
 * with ReserveProviderId first and the entry is written with AddProviderEntry afterwards.
 */
#include "common/provider_registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "tapi/tapi.h"
#include "win/install_folders.h"
#include "win/registry.h"

namespace tapi {

namespace {

constexpr std::string_view kIdPrefix = "ProviderID";
constexpr std::string_view kFilePrefix = "ProviderFilename";
constexpr const char* kNumProviders = "NumProviders";
constexpr const char* kNextProviderId = "NextProviderID";

std::string IdName(std::size_t i) { return std::string(kIdPrefix) + std::to_string(i); }
std::string FileName(std::size_t i) { return std::string(kFilePrefix) + std::to_string(i); }

// The cast to unsigned char matters: tolower is undefined for negative values, which plain char
// can hold.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The entry number of a value named prefix<n>, n written without leading zeros.
std::optional<std::uint64_t> EntryNumber(const std::string& name, std::string_view prefix) {
  // Registry value names ignore case, so both name and prefix are folded before they are compared.
  const std::string folded = Lower(name);
  // The name must be longer than the prefix, which also makes reading *first below valid.
  if (folded.size() <= prefix.size() || !folded.starts_with(Lower(prefix))) return std::nullopt;
  const char* first = folded.data() + prefix.size();
  const char* last = folded.data() + folded.size();
  // "ProviderID0" is accepted and "ProviderID07" is not; IdName would never build the latter, so
  // its value could not be looked up again.
  if (*first == '0' && last - first > 1) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, ec] = std::from_chars(first, last, number);
  // The digits must reach the end of the name and fit 64 bits, so "ProviderID1x" is no entry.
  if (ec != std::errc() || end != last) return std::nullopt;
  return number;
}

// The list as the key's values hold it, found from the values present rather than by counting
// up to NumProviders, which may be anything.
std::vector<ProviderEntry> ListIn(const win::RegValues& values) {
  std::vector<ProviderEntry> list;
  DWORD count = 0;
  if (!values.GetDword(kNumProviders, &count)) return list;
  std::vector<std::uint64_t> numbers;
  for (const win::RegValue& value : values.All()) {
    const auto number = EntryNumber(value.name, kIdPrefix);
    // NumProviders still sets the limit: with a count of 2, numbers 0 and 1 are listed and a
    // leftover 5 is ignored.
    if (number && *number < count) numbers.push_back(*number);
  }
  // Sorted as numbers, so entry 10 comes after entry 2.
  std::sort(numbers.begin(), numbers.end());
  for (const std::uint64_t number : numbers) {
    ProviderEntry e{};
    // An entry needs both its id and its file name; one that lacks either is passed over, and the
    // rest are still listed.
    if (values.GetDword(IdName(number), &e.dwPermanentProviderID) &&
        values.GetString(FileName(number), &e.filename))
      list.push_back(e);
  }
  return list;
}

// Replaces all numbered values and numbers the entries from 0 without gaps. Removing the middle
// one of entries 0, 1 and 2 leaves 0 and 1 and a count of 2. NextProviderID is not touched.
void WriteList(win::RegValues& values, const std::vector<ProviderEntry>& list) {
  std::vector<std::string> stale;
  for (const win::RegValue& value : values.All()) {
    // Names are gathered first and removed afterwards, so the values do not change while they are
    // being walked.
    if (EntryNumber(value.name, kIdPrefix) || EntryNumber(value.name, kFilePrefix))
      stale.push_back(value.name);
  }
  for (const std::string& name : stale) values.Remove(name);
  for (std::size_t i = 0; i < list.size(); ++i) {
    values.SetDword(IdName(i), list[i].dwPermanentProviderID);
    values.SetString(FileName(i), list[i].filename);
  }
  values.SetDword(kNumProviders, static_cast<DWORD>(list.size()));
}

// The registry's own errors (positive) become a TAPI failure; change's results pass through.
LONG UpdateList(const std::function<LONG(win::RegValues&)>& change) {
  const LONG rc = win::RegUpdateValues(HKEY_LOCAL_MACHINE, kProvidersKey, change);
  // TAPI error codes are negative as a LONG, which is what tells them apart from registry errors.
  return rc > 0 ? LINEERR_OPERATIONFAILED : rc;
}

// The library in the first provider folder that holds it; empty when none does.
std::filesystem::path FindProviderLibrary(const std::string& listed) {
  std::string filename = listed;
  const std::string lower = Lower(listed);
  // "Foo.TSP" is looked up as "libfoo.so", in lower case; any other name is used exactly as
  // listed.
  if (lower.size() > 4 && lower.ends_with(".tsp"))
    filename = "lib" + lower.substr(0, lower.size() - 4) + ".so";
  std::vector<std::filesystem::path> folders;
  // Folders from the environment, separated by colons, are searched before the installed ones.
  if (const char* env = std::getenv("HARBORLINE_PROVIDER_PATH")) {
    std::stringstream parts(env);
    std::string dir;
    while (std::getline(parts, dir, ':'))
      if (!dir.empty()) folders.emplace_back(dir);
  }
  for (auto& folder : win::PrivateLibraryFolders()) folders.push_back(std::move(folder));
  for (const auto& dir : folders) {
    std::error_code ec;
    // With an error_code, a folder that cannot be examined counts as not holding the file, where
    // the other overload would throw.
    if (!dir.empty() && std::filesystem::is_regular_file(dir / filename, ec)) return dir / filename;
  }
  return {};
}

}  // namespace

LONG ReadProviderList(std::vector<ProviderEntry>* list) {
  win::RegValues values;
  const LONG rc = win::RegReadValues(HKEY_LOCAL_MACHINE, kProvidersKey, &values);
  // A missing key is not a failure: it means that no provider is listed yet.
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    list->clear();
    return LINEERR_OPERATIONFAILED;
  }
  *list = ListIn(values);
  return 0;
}

// Gives out an id above the stored counter and every listed id, and moves the counter on at once.
// With 3 stored and ids 2 and 7 listed, the result is 8 and 9 is stored. An id whose installation
// is then abandoned is not given out again.
LONG ReserveProviderId(DWORD* permanentId) {
  return UpdateList([&](win::RegValues& values) -> LONG {
    DWORD stored = 1;
    values.GetDword(kNextProviderId, &stored);
    // Held in 64 bits so that adding 1 to the largest DWORD cannot wrap to 0.
    std::uint64_t next = std::max<DWORD>(stored, 1);
    for (const auto& e : ListIn(values))
      next = std::max<std::uint64_t>(next, std::uint64_t{e.dwPermanentProviderID} + 1);
    if (next >= 0xFFFFFFFFu) return LINEERR_OPERATIONFAILED;  // every id has been given out
    values.SetDword(kNextProviderId, static_cast<DWORD>(next + 1));
    *permanentId = static_cast<DWORD>(next);
    return 0;
  });
}

LONG AddProviderEntry(const std::string& filename, DWORD permanentId) {
  return UpdateList([&](win::RegValues& values) -> LONG {
    auto list = ListIn(values);
    // lineAddProvider checks this too, but its dialog runs in between, and another process may
    // have added the same file by then.
    for (const auto& e : list)
      if (e.filename == filename) return LINEERR_NOMULTIPLEINSTANCE;
    list.push_back({permanentId, filename});
    WriteList(values, list);
    DWORD next = 0;
    // Keeps the counter above the id just listed. After ReserveProviderId it already is, and
    // nothing changes.
    if (!values.GetDword(kNextProviderId, &next) || next <= permanentId)
      values.SetDword(kNextProviderId, permanentId + 1);
    return 0;
  });
}

LONG RemoveProviderEntry(DWORD permanentId) {
  return UpdateList([&](win::RegValues& values) -> LONG {
    auto list = ListIn(values);
    const std::size_t oldCount = list.size();
    std::erase_if(list,
                  [&](const ProviderEntry& e) { return e.dwPermanentProviderID == permanentId; });
    // An unchanged count means that no entry had the id, so the list is not rewritten.
    if (list.size() == oldCount) return LINEERR_INVALPARAM;
    WriteList(values, list);
    return 0;
  });
}

bool IsProviderFileName(const std::string& filename) {
  return !filename.empty() && filename != "." && filename != ".." &&
         filename.find('/') == std::string::npos;
}

void* LoadProviderLibrary(const std::string& filename, std::string* error,
                          std::filesystem::path* loadedFrom) {
  // The name gets joined to each folder, and a path starting with a slash would replace the folder
  // altogether.
  if (!IsProviderFileName(filename)) {
    *error = "a provider is named by its file name alone, without a folder";
    return nullptr;
  }
  const std::filesystem::path path = FindProviderLibrary(filename);
  if (path.empty()) {
    *error = "not found in the provider folders";
    return nullptr;
  }
  // RTLD_NOW makes unresolved symbols fail here, where dlerror can explain them, and not at a
  // later call. RTLD_LOCAL keeps the provider's symbols from serving libraries loaded afterwards.
  // The caller owns the handle and closes it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) *error = dlerror();
  if (handle && loadedFrom) *loadedFrom = path;
  return handle;
}

}  // namespace tapi
