// KESTREL's registration, removed through the telephony library's provider list. The library is
// looked up at run time: first beside this library (the installation's own), then by the loader.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "library.h"
#include "note.h"
#include "ravelin/uninstall.h"

namespace ravelin {

namespace {

constexpr DWORD kProviderListVersion = 0x00020000;
// A list that keeps growing between two calls is given up on rather than asked for forever.
constexpr int kMaxListAttempts = 8;

// The address of this function lets dladdr name the file that contains it, and canonical resolves
// links, so the folder searched is that of the real file. If a step fails, or the library found
// there does not load, the plain name goes to the loader.
Library LoadTelephonyLibrary() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&LoadTelephonyLibrary), &self) && self.dli_fname) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::canonical(self.dli_fname, ec);
    if (!ec) {
      const std::filesystem::path beside = here.parent_path() / kTelephonyLibrary;
      if (std::filesystem::exists(beside, ec))
        if (Library library = LoadLibrary(beside.c_str())) return library;
    }
  }
  return LoadLibrary(kTelephonyLibrary);
}

// Both separators are accepted, so a Windows path and a Unix path are each cut to the file name.
// The four-iterator equal also compares lengths, so a name that merely begins like the wanted one
// does not match.
bool IsKestrel(std::string_view fileName) {
  const std::size_t separator = fileName.find_last_of("\\/");
  if (separator != std::string_view::npos) fileName.remove_prefix(separator + 1);
  const std::string_view wanted = kProviderFileName;
  return std::equal(
      fileName.begin(), fileName.end(), wanted.begin(), wanted.end(),
      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// The provider list, grown until it fits; its used part is returned in used.
LONG ReadProviderList(const TelephonyFunctions& telephony, std::vector<DWORD>& buffer,
                      std::size_t& used) {
  std::size_t size = sizeof(LINEPROVIDERLIST);
  for (int attempt = 0; attempt < kMaxListAttempts; ++attempt) {
    try {
      // DWORD elements give the list the alignment it needs. The byte size is rounded up: 13 bytes
      // take (13 + 3) / 4 = 4 elements. Each attempt starts again from zeros.
      buffer.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    } catch (const std::bad_alloc&) {
      // An allocation failure becomes an error code, so the caller handles it like a failed list
      // call.
      return LINEERR_NOMEM;
    }
    auto* list = reinterpret_cast<LINEPROVIDERLIST*>(buffer.data());
    list->dwTotalSize = static_cast<DWORD>(size);
    if (const LONG result = telephony.lineGetProviderList(kProviderListVersion, list))
      return result;
    // A list that does not fit reports the size it needs: if 200 bytes are wanted, the next
    // attempt offers 200.
    if (list->dwNeededSize <= list->dwTotalSize) {
      // Limited to the size offered, because the caller checks offsets against used before it
      // reads from the buffer.
      used = std::min<std::size_t>(list->dwUsedSize, size);
      return 0;
    }
    size = list->dwNeededSize;
  }
  return LINEERR_OPERATIONFAILED;
}

}  // namespace

// Returns 0 when the provider was removed or was not registered, otherwise an error code. Only the
// first matching entry is removed.
LONG RemoveTelephonyProvider(HWND hwndOwner, const TelephonyFunctions& telephony) {
  if (!telephony.lineGetProviderList) return LINEERR_OPERATIONFAILED;
  std::vector<DWORD> buffer;
  std::size_t used = 0;
  if (const LONG result = ReadProviderList(telephony, buffer, used)) {
    Note("Cannot read the telephony provider list (error " + std::to_string(result) + ")");
    return result;
  }
  const auto* bytes = reinterpret_cast<const char*>(buffer.data());
  const auto* list = reinterpret_cast<const LINEPROVIDERLIST*>(bytes);
  for (DWORD i = 0; i < list->dwNumProviders; ++i) {
    // Computed in std::size_t, so on a 64-bit platform adding two DWORD values cannot wrap round
    // and slip under the limit.
    const std::size_t at = std::size_t{list->dwProviderListOffset} + i * sizeof(LINEPROVIDERENTRY);
    // Later entries lie still further on, so the walk ends here. A file name outside the used part
    // concerns just its own entry, and the walk goes on.
    if (at + sizeof(LINEPROVIDERENTRY) > used) break;
    LINEPROVIDERENTRY entry;
    // Copied out because the offset comes from the list and need not be aligned for the structure.
    std::memcpy(&entry, bytes + at, sizeof entry);
    if (std::size_t{entry.dwProviderFilenameOffset} + entry.dwProviderFilenameSize > used) continue;
    const char* text = bytes + entry.dwProviderFilenameOffset;
    // The length ends at the first NUL or at the stated size, so a name without a terminator is
    // read correctly too.
    const std::string fileName(text, strnlen(text, entry.dwProviderFilenameSize));
    if (!IsKestrel(fileName)) continue;
    // Tested only once a match is found, so a list without the provider still gives 0 when this
    // function is absent.
    if (!telephony.lineRemoveProvider) return LINEERR_OPERATIONFAILED;
    const LONG result = telephony.lineRemoveProvider(entry.dwPermanentProviderID, hwndOwner);
    if (result != 0)
      Note("Unable to uninstall the TSP");
    else
      Note("Removed the TSP " + fileName + " (provider " +
           std::to_string(entry.dwPermanentProviderID) + ")");
    return result;
  }
  Note(std::string("No TSP ") + kProviderFileName + " is registered");
  return 0;
}

LONG RemoveTelephonyProvider(HWND hwndOwner) {
  // Held until the call below has returned, since both function pointers lead into it. A name that
  // dlsym does not find gives a null pointer, which the other overload tests before use.
  const Library library = LoadTelephonyLibrary();
  if (!library) {
    Note(std::string("Cannot load the telephony library ") + kTelephonyLibrary +
         "; the TSP is not removed");
    return LINEERR_OPERATIONFAILED;
  }
  TelephonyFunctions telephony{reinterpret_cast<decltype(TelephonyFunctions::lineGetProviderList)>(
                                   dlsym(library.get(), "lineGetProviderList")),
                               reinterpret_cast<decltype(TelephonyFunctions::lineRemoveProvider)>(
                                   dlsym(library.get(), "lineRemoveProvider"))};
  return RemoveTelephonyProvider(hwndOwner, telephony);
}

}  // namespace ravelin
