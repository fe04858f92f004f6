#pragma once
// A file descriptor that closes itself, and writes that finish or fail whole.
#include <cstddef>

namespace win::detail {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return m_fd; }
  bool Close();  // false when close reports an error (a write may not have reached the file)

 private:
  int m_fd;
};

// Writes all size bytes, going on after interrupted or short writes.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace win::detail
