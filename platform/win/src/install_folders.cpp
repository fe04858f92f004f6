/*
 * Finds the running program's folder through /proc and looks for private libraries in folders
 * beside it, giving an empty result when nothing is found.
 */
#include "win/install_folders.h"

#include <system_error>

namespace win {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::vector<std::filesystem::path> PrivateLibraryFolders() {
  const std::filesystem::path bin = ProgramFolder();
  if (bin.empty()) return {};
  // For a program in /opt/app/bin the first candidate is /opt/app/lib; the order decides which
  // copy wins.
  return {bin.parent_path() / "lib", bin.parent_path() / HARBORLINE_PRIVATE_LIBDIR};
}

std::filesystem::path FindPrivateLibrary(const std::filesystem::path& fileName) {
  for (const auto& folder : PrivateLibraryFolders()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / fileName, ec)) return folder / fileName;
  }
  return {};
}

}  // namespace win
