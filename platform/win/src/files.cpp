/*
 * Wraps POSIX and std::filesystem calls so that failures come back as false, an empty optional or
 * a zero length instead of exceptions. The append file owns one descriptor: opening again closes
 * the previous one, and writes fail while none is open.
 */
#include "win/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace win {

bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool FolderExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::optional<std::int64_t> FileModificationTime(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Nanoseconds since the epoch, so files changed within the same second can still be ordered.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

bool CreateFolder(const std::filesystem::path& path) {
  // Every folder made here is the user's own (registry, logs, sockets), whatever the umask.
  std::filesystem::path partial;
  // For "/a/b" this tries "/", "/a" and "/a/b". A folder that already exists makes mkdir fail and
  // so keeps its mode; the check at the end decides the result, which makes an existing folder a
  // success.
  for (const auto& name : path) {
    partial /= name;
    if (::mkdir(partial.c_str(), 0700) == 0) ::chmod(partial.c_str(), 0700);
  }
  return FolderExists(path);
}

bool DeleteFileAt(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

std::optional<std::uint64_t> FileLength(const std::filesystem::path& path) {
  struct stat info {};
  // A directory has a size too, but it is reported as no file.
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Open(const std::filesystem::path& path, bool truncate) {
  Close();
  // O_APPEND puts each write at the current end of the file, even when another writer has made it
  // longer.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  do {
    m_fd = ::open(path.c_str(), flags, 0644);
  } while (m_fd < 0 && errno == EINTR);
  return m_fd >= 0;
}

bool AppendFile::WriteLine(std::string_view line) {
  // One write per line, so lines from several writers of one file never interleave.
  std::string buffer;
  buffer.reserve(line.size() + 2);
  buffer.append(line);
  buffer.append("\r\n");
  return Write(buffer);
}

// Goes on after a short write with the bytes still left. False can therefore mean that the first
// part is already in the file.
bool AppendFile::Write(std::string_view bytes) {
  if (m_fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::uint64_t AppendFile::Length() const {
  struct stat info {};
  if (m_fd < 0 || ::fstat(m_fd, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

void AppendFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

}  // namespace win
