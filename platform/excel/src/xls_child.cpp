/*
 * Runs the .xls reader as a separate process with limits on its time and memory, and collects what
 * it writes. The file's bytes go into an anonymous memory file that becomes the child's standard
 * input, and a pipe brings its standard output back. The parent reads until the pipe closes, the
 * deadline passes or the answer grows too large, then reaps the child and turns its exit status
 * into a Status.
 */
#include "xls_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "under_asan.h"
#include "win/install_folders.h"

namespace excel {

namespace {

constexpr const char* kProgramName = "harborline-xlsread";

// Owns one descriptor and closes it on every way out of a function. Copying is forbidden because
// two owners would close the same number twice, and -1 means nothing is held.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  void Reset() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 also counts as failure, since retrying without progress could go on forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The reader's exit status; one still running at the deadline is killed first (it may have
// closed its output and gone on).
template <class TimePoint>
int WaitFor(pid_t pid, TimePoint deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (TimePoint::clock::now() >= deadline) break;
    usleep(2000);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // The -2 tells the caller that the deadline ended the child. A child that exited just before the
  // kill keeps its real status.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? -2 : status;
}

}  // namespace

std::filesystem::path XlsReaderProgram() {
  // The named path is not tested here; if it cannot be run, execv fails and the caller sees exit
  // status 127.
  if (const char* named = std::getenv("HARBORLINE_XLSREAD"); named != nullptr && *named != '\0') {
    return named;
  }
  const std::filesystem::path folder = win::ProgramFolder();
  if (folder.empty()) return {};
  for (const auto& candidate :
       {folder / kProgramName, folder.parent_path() / "bin" / kProgramName}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Result<std::string> RunXlsReader(std::string_view file, const ReadLimits& limits) {
  const std::string program = XlsReaderProgram().string();
  if (program.empty()) return {Status::ReaderFailed, {}};

  // A memory file takes the whole input before the child starts, so the parent never has to write
  // and read at once. The child shares the file offset, hence the seek back to the start.
  Fd input(memfd_create("xls", MFD_CLOEXEC));
  if (input.Get() < 0 || !WriteAll(input.Get(), file) || lseek(input.Get(), 0, SEEK_SET) != 0) {
    return {Status::ReaderFailed, {}};
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {Status::ReaderFailed, {}};
  Fd readEnd(ends[0]), writeEnd(ends[1]);

  // Everything the child needs is made before fork: it only calls what is safe after one.
  std::vector<char> path(program.begin(), program.end());
  path.push_back('\0');
  char* argv[] = {path.data(), nullptr};
  const rlim_t seconds = limits.xlsReaderSeconds;
  // At the soft limit the kernel sends SIGXCPU, and a second later SIGKILL: 10 seconds give limits
  // of 10 and 11. The deadline below covers a child that waits without using the processor.
  const rlimit cpu{seconds, seconds + 1};
  const rlimit memory{limits.xlsReaderMemory, limits.xlsReaderMemory};
  const rlimit noCore{0, 0};

  const pid_t pid = fork();
  if (pid < 0) return {Status::ReaderFailed, {}};
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so descriptors 0 and 1 survive execv.
    if (dup2(input.Get(), 0) < 0 || dup2(writeEnd.Get(), 1) < 0) _exit(127);
    // Closes whatever else the program had open, so the reader does not inherit it.
    close_range(3, ~0u, 0);
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_CORE, &noCore);
#if !defined(HARBORLINE_UNDER_ASAN)
    // The address sanitizer reserves far more address space than any limit would allow.
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memory;
#endif
    execv(path.data(), argv);
    // _exit skips the exit handlers and stream buffers copied from the parent. Status 127 is read
    // below as a failure to start.
    _exit(127);
  }
  // As long as the parent held a write end, the pipe would never report its end and the loop would
  // run to the deadline.
  writeEnd.Reset();
  input.Reset();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(limits.xlsReaderSeconds);
  std::string reply;
  Status failure = Status::Ok;
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      failure = Status::Damaged;
      break;
    }
    pollfd waitFor{readEnd.Get(), POLLIN, 0};
    const int ready = poll(&waitFor, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      failure = Status::ReaderFailed;
      break;
    }
    // Nothing arrived in time; the next round computes the remaining time again and ends the loop.
    if (ready == 0) continue;
    const ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader closed its end
    // Tested before appending, so the reply itself never exceeds the limit.
    if (reply.size() + static_cast<std::size_t>(n) > limits.xlsReaderMemory) {
      failure = Status::TooLarge;
      break;
    }
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  // Without this, a reader blocked on a full pipe would hold up WaitFor until the deadline.
  if (failure != Status::Ok) kill(pid, SIGKILL);
  const int status = WaitFor(pid, deadline);
  if (failure != Status::Ok) return {failure, {}};
  // This must precede the test for negative values, which would report the timeout as
  // ReaderFailed.
  if (status == -2) return {Status::Damaged, {}};  // out of time
  if (status < 0) return {Status::ReaderFailed, {}};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return {Status::ReaderFailed, {}};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {Status::Damaged, {}};
  return {Status::Ok, std::move(reply)};
}

}  // namespace excel
