#include "windows/blf/lamp_trace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The trace file, opened on first use; -1 when no trace was asked for or it cannot be opened.
int TraceFile() {
  static const int fd = [] {
    const char* path = std::getenv(LAMP_TRACE_ENV);
    return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }();
  return fd;
}

}  // namespace

void TraceLampChange(const std::string& number, int state) {
  const int fd = TraceFile();
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int length = std::snprintf(
      line, sizeof line, "%lld %s %d\n",
      static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000, number.c_str(), state);
  // One write a line, so that a reader never sees half of one.
  if (length > 0 && static_cast<std::size_t>(length) < sizeof line) [[maybe_unused]]
    const ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
}
