/*
 * Carries out the uninstall work: the process arguments yield the extension's folder, the folder
 * yields the log file's path, and the ODBC removals run from that log before the telephony
 * provider is removed. An empty folder skips only the ODBC part, while a missing argument skips
 * both.
 */
#include <algorithm>
#include <fstream>
#include <iterator>

#include "note.h"
#include "ravelin/uninstall.h"
#include "uninst/host.h"

namespace ravelin {

std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    // A NUL ends each argument, and min() covers a last one without it. For "a", NUL, "-c", NUL
    // the starts are 0 and 2; then start becomes 5, the size, and no empty argument is added.
    const std::size_t end = std::min(text.find('\0', start), text.size());
    arguments.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return arguments;
}

std::pair<std::string, std::string> SplitPathAtLastSlash(const std::string& path) {
  // A '/' byte never occurs inside a multi-byte UTF-8 character, so a plain search is enough.
  const std::size_t slash = path.rfind('/');
  // A bare "lib.so" gives an empty folder, which Initialize tells apart from a missing argument.
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::optional<std::filesystem::path> GetExtensionFolder(const std::vector<std::string>& arguments) {
  const std::optional<std::string> library = uninst::ExtensionArgument(arguments);
  if (!library) return std::nullopt;
  return std::filesystem::path(SplitPathAtLastSlash(*library).first);
}

int Initialize(const std::vector<std::string>& arguments, HWND hwndOwner) {
  const std::optional<std::filesystem::path> folder = GetExtensionFolder(arguments);
  if (!folder) {
    Note("No -c argument; nothing is removed");
    return 0;
  }
  // Without a folder the log file's place is unknown; the provider is still removed.
  if (folder->empty())
    Note("The -c argument names no folder; no ODBC entry is removed");
  else
    RemoveOdbcEntries(*folder / kLogFileName);
  Note("UninistInitialize");
  RemoveTelephonyProvider(hwndOwner);
  return 0;
}

}  // namespace ravelin
