#include "win/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "win/files.h"

namespace win {

namespace {

std::filesystem::path Harborline() { return "harborline"; }

// An environment folder, when set to an absolute path (relative XDG values are ignored).
std::filesystem::path EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

std::filesystem::path Home() {
  std::filesystem::path home = EnvFolder("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

std::filesystem::path Root() { return EnvFolder("HARBORLINE_ROOT"); }

std::filesystem::path XdgFolder(const char* name, const char* fallbackUnderHome) {
  std::filesystem::path base = EnvFolder(name);
  if (base.empty()) base = Home() / fallbackUnderHome;
  return base / Harborline();
}

// Creates the folder private to this user; refuses one that someone else owns or that is
// not a plain folder, since sockets in it must not be reachable by others.
bool MakePrivateFolder(const std::filesystem::path& path) {
  CreateFolder(path);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return false;
  if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::filesystem::path RootFolder() {
  std::filesystem::path root = Root();
  return root.empty() ? XdgFolder("XDG_DATA_HOME", ".local/share") : root;
}

std::filesystem::path RegistryFolder() { return RootFolder() / "registry"; }

std::filesystem::path UserConfigFolder() {
  return Root().empty() ? XdgFolder("XDG_CONFIG_HOME", ".config") : RegistryFolder();
}

std::filesystem::path LogFolder() { return RootFolder() / "log"; }

std::filesystem::path DataFolder() { return RootFolder() / "data"; }

std::filesystem::path RuntimeFolder() {
  std::filesystem::path folder;
  if (std::filesystem::path root = Root(); !root.empty())
    folder = root / "run";
  else if (std::filesystem::path runtime = EnvFolder("XDG_RUNTIME_DIR"); !runtime.empty())
    folder = runtime / Harborline();
  else
    folder = "/tmp/harborline-" + std::to_string(::getuid());
  return MakePrivateFolder(folder) ? folder : std::filesystem::path();
}

}  // namespace win
