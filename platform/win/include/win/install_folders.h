#pragma once
// Where the running program's own libraries are: the provider and uninstall extension
// libraries sit in lib/ beside bin/ in the build tree, and in the installation's private library
// folder (HARBORLINE_PRIVATE_LIBDIR below the prefix, such as lib/x86_64-linux-gnu/harborline)
// once installed. Both are found from the program's own path, so an installation works under
// any prefix.
#include <filesystem>
#include <vector>

namespace win {

// The program's folder (bin/); empty when it cannot be told.
std::filesystem::path ProgramFolder();
// lib/ beside bin/, then the installed private library folder; empty without a program folder.
std::vector<std::filesystem::path> PrivateLibraryFolders();
// The first of those folders that holds the file; empty when none does.
std::filesystem::path FindPrivateLibrary(const std::filesystem::path& fileName);

}  // namespace win
