#pragma once
// The uninstaller host. Its command line names the extension library with "-c" immediately
// followed by the library's full path, possibly in double quotes; the extension reads the same
// argument to find its own folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tapi/tapi.h"

namespace uninst {

// The exports of an uninstall extension, called with the C calling convention.
using UninstInitializeProc = int (*)(HWND hwndOwner);
using UninstUnInitializeProc = int (*)();

// The text after "-c" of the first argument that begins with "-c" (arguments[0], the program,
// is not looked at), without a double quote right after "-c" and one that ends the text. Empty
// when no argument begins with "-c".
std::optional<std::string> ExtensionArgument(const std::vector<std::string>& arguments);

// Loads the library, calls UninstInitialize(owner) and then UninstUnInitialize, and unloads it.
// False, with the reason in error, when the library or one of its exports cannot be found.
bool RunExtension(const std::filesystem::path& library, HWND owner, std::string& error);

// The system's in-process servers, which Console registers at its first start for each user.
inline constexpr const char* kSystemServers[] = {"liblarkmoor.so"};

// Runs DllUnregisterServer of each of kSystemServers; a text for each that failed, saying why.
std::vector<std::string> UnregisterSystemServers();

}  // namespace uninst
