/*
 * The first Root() call makes the directory and exports its path; WriteFile goes through Root(),
 * so either may come first.
 */
#include "fuzz_root.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz_support {

namespace {

struct TempRoot {
  std::filesystem::path path;
  TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "harborline-fuzz-XXXXXX");
    // mkdtemp fills in the six X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    setenv("HARBORLINE_ROOT", path.c_str(), 1);
  }
  ~TempRoot() {
    // With an error_code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::filesystem::path& Root() {
  static TempRoot root;
  return root.path;
}

std::filesystem::path WriteFile(const std::filesystem::path& relative, std::string_view bytes) {
  const auto path = Root() / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace fuzz_support
