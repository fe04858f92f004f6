/*
 * Reads one registry root from its text file and replaces that file when a change succeeds. Read
 * checks the folder, then the opened file, and hands the whole text to RegistryTree::Parse. Update
 * takes the lock, calls Read, lets the caller's function edit the tree in memory and passes the
 * written form to ReplaceFile. Read's refusals come back as Windows error codes, with their
 * reasons sent through Report.
 */
#include "registry_storage.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "fd_io.h"
#include "win/files.h"

namespace win::detail {

namespace {

constexpr std::string_view kFileHeader = "; Harborline registry\n\n";

// Each problem once per process: a reader that polls a damaged file does not flood its output.
void Report(const std::string& problem) {
  // Allocated and not deleted, so a report made during static destruction still finds both.
  static auto* lock = new std::mutex;
  static auto* reported = new std::set<std::string>;
  std::lock_guard guard(*lock);
  if (!reported->insert(problem).second) return;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
  std::fflush(stderr);
}

LONG Refuse(const std::filesystem::path& path, const std::string& why) {
  Report("the registry file " + path.string() + " " + why + "; it is not used");
  return ERROR_ACCESS_DENIED;
}

bool OpenToOthers(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Writes path anew through a temporary file beside it, flushed to disk before the rename.
bool ReplaceFile(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  std::filesystem::path temp = path;
  // Staying in the same folder keeps the rename within one filesystem, as an atomic replace needs.
  // The name is fixed, so writers depend on Update's lock to stay apart, and a leftover must go
  // first because O_EXCL refuses an existing file.
  temp += ".tmp";
  ::unlink(temp.c_str());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (fd.Get() < 0) return false;
  // The mode asked for, whatever the umask.
  const bool written = ::fchmod(fd.Get(), mode) == 0 &&
                       WriteAll(fd.Get(), text.data(), text.size()) && ::fsync(fd.Get()) == 0 &&
                       fd.Close() && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!written) {
    ::unlink(temp.c_str());
    return false;
  }
  // Syncing the folder makes the rename itself last through a crash; a failure is ignored, as the
  // new content is already in place.
  UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() >= 0) ::fsync(folder.Get());
  return true;
}

}  // namespace

RegistryStorage::RegistryStorage(std::filesystem::path file, mode_t mode)
    : m_file(std::move(file)), m_mode(mode) {}

LONG RegistryStorage::Read(RegistryTree* tree) const {
  *tree = RegistryTree();
  const std::filesystem::path folder = m_file.parent_path();
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && OpenToOthers(info)) {
    Report("the registry folder " + folder.string() +
           " is writable by other users; it is not used");
    return ERROR_ACCESS_DENIED;
  }
  UniqueFd fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return ERROR_SUCCESS;
    return Refuse(m_file, std::string("cannot be opened (") + std::strerror(errno) + ")");
  }
  // Checked on the descriptor, not the path, so the answer is about the very file that gets read.
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Refuse(m_file, "is not a plain file");
  if (OpenToOthers(info)) return Refuse(m_file, "is writable by other users");
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return Refuse(m_file, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // Parse stores keys as it goes, so a failure leaves a partial tree that has to be thrown away.
  if (const auto problem = tree->Parse(text)) {
    *tree = RegistryTree();
    Report("the registry file " + m_file.string() + " is damaged at line " +
           std::to_string(problem->line) + ": " + problem->what +
           "; it is neither used nor rewritten until it is repaired");
    return ERROR_BADDB;
  }
  return ERROR_SUCCESS;
}

LONG RegistryStorage::Update(const Change& change) const {
  CreateFolder(m_file.parent_path());
  // The lock needs its own file: rename puts a new inode at m_file, so a lock held there would
  // stay with the replaced one.
  std::filesystem::path lockPath = m_file;
  lockPath += ".lock";
  UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, m_mode));
  if (lock.Get() < 0)
    return Refuse(m_file, std::string("cannot be locked (") + std::strerror(errno) + ")");
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR)
      return Refuse(m_file, std::string("cannot be locked (") + std::strerror(errno) + ")");
  }
  RegistryTree tree;
  // A damaged or refused file ends the call here, before anything could overwrite it; a missing
  // one goes on as an empty tree.
  if (const LONG rc = Read(&tree); rc != ERROR_SUCCESS) return rc;
  bool changed = false;
  const LONG result = change(tree, &changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  std::string out(kFileHeader);
  out += tree.Write("", "");
  return ReplaceFile(m_file, out, m_mode) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace win::detail
