#pragma once
// A temporary HARBORLINE_ROOT for one fuzzing run, made on first use and removed at exit.
#include <filesystem>
#include <string_view>

namespace fuzz_support {

const std::filesystem::path& Root();
// Writes bytes to a file under the root, replacing it.
std::filesystem::path WriteFile(const std::filesystem::path& relative, std::string_view bytes);

}  // namespace fuzz_support
