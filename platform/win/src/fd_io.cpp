/*
 * Closes a descriptor at the end of its owner's life, and repeats writes until the whole buffer is
 * out or an error ends them.
 */
#include "fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace win::detail {

UniqueFd::~UniqueFd() {
  if (m_fd >= 0) ::close(m_fd);
}

bool UniqueFd::Close() {
  const int fd = m_fd;
  // Cleared first, so the destructor cannot close the number again.
  m_fd = -1;
  return fd >= 0 && ::close(fd) == 0;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace win::detail
