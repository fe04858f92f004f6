#include "registry_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fd_io.h"
#include "win/registry.h"

namespace win::detail {

namespace {

constexpr std::string_view kFileHeader = "; Harborline registry\n\n";

// The whole file; an empty text when it does not exist, nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got == 0) return text;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Writes path anew through a temporary file beside it, flushed to disk before the rename.
bool ReplaceFile(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  ::unlink(temp.c_str());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.Get() < 0) return false;
  const bool written = WriteAll(fd.Get(), text.data(), text.size()) && ::fsync(fd.Get()) == 0 && fd.Close() &&
                       ::rename(temp.c_str(), path.c_str()) == 0;
  if (!written) {
    ::unlink(temp.c_str());
    return false;
  }
  UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) ::fsync(folder.Get());
  return true;
}

}  // namespace

RegistryStorage::RegistryStorage(std::filesystem::path file, mode_t mode)
    : m_file(std::move(file)), m_mode(mode) {}

RegistryTree RegistryStorage::Read() const {
  RegistryTree tree;
  if (const auto text = ReadWholeFile(m_file)) tree.Parse(*text);
  return tree;
}

LONG RegistryStorage::Update(const Change& change) const {
  std::error_code ec;
  std::filesystem::create_directories(m_file.parent_path(), ec);
  std::filesystem::path lockPath = m_file;
  lockPath += ".lock";
  UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, m_mode));
  if (lock.Get() < 0) return ERROR_ACCESS_DENIED;
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ERROR_ACCESS_DENIED;
  }
  const auto text = ReadWholeFile(m_file);
  if (!text) return ERROR_ACCESS_DENIED;
  RegistryTree tree;
  if (!tree.Parse(*text)) {
    // Lines that could not be read are dropped by the rewrite; keep the file as it was aside.
    std::filesystem::path aside = m_file;
    aside += ".bad";
    if (!ReplaceFile(aside, *text, m_mode)) return ERROR_ACCESS_DENIED;
  }
  bool changed = false;
  const LONG result = change(tree, &changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  std::string out(kFileHeader);
  out += tree.Write("", "");
  return ReplaceFile(m_file, out, m_mode) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace win::detail
