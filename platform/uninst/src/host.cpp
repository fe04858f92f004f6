#include "uninst/host.h"

#include <dlfcn.h>

#include <memory>
#include <string_view>

namespace uninst {

namespace {

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};

}  // namespace

std::optional<std::string> ExtensionArgument(const std::vector<std::string>& arguments) {
  // Whole arguments only: a "-c" inside a folder name ("/opt/my-company/...") is not the option.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string_view text = arguments[i];
    if (!text.starts_with("-c")) continue;
    text.remove_prefix(2);
    if (text.starts_with('"')) text.remove_prefix(1);
    if (text.ends_with('"')) text.remove_suffix(1);
    return std::string(text);
  }
  return std::nullopt;
}

bool RunExtension(const std::filesystem::path& library, HWND owner, std::string& error) {
  // Never unmapped: the extension keeps objects meant to live as long as the process (its
  // debug-output sink) reachable only from its own data.
  std::unique_ptr<void, LibraryCloser> handle(
      dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!handle) {
    const char* reason = dlerror();
    error = reason ? reason : "cannot load " + library.string();
    return false;
  }
  auto initialize = reinterpret_cast<UninstInitializeProc>(dlsym(handle.get(), "UninstInitialize"));
  auto uninitialize =
      reinterpret_cast<UninstUnInitializeProc>(dlsym(handle.get(), "UninstUnInitialize"));
  if (!initialize || !uninitialize) {
    error = library.string() + " is not an uninstall extension";
    return false;
  }
  initialize(owner);
  uninitialize();
  return true;
}

}  // namespace uninst
