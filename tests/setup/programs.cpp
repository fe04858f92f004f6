/*
 * Starts programs with posix_spawn and collects how they ended. Spawn returns the new process id
 * or -1, and WaitFor polls that id up to a limit. RunProgram makes a complete run of the two,
 * while Child keeps the id and notes in m_reaped that the status has been collected. After that
 * the system may give the id to another process, so it must not be signalled or waited for again.
 */
#include "programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "testing/temp_root.h"

extern char** environ;

namespace setup_test {

namespace {

pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& out, const std::filesystem::path& err) {
  std::vector<std::string> text{program.string()};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of text, so text must not change from here on.
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its standard input gets end of file at once instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Polls for the child's end until limit; true with its status when it ended.
bool WaitFor(pid_t pid, std::chrono::milliseconds limit, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Gives 0 while the child runs. It comes before the deadline check, so a limit of 0 still
    // polls once, as Running needs.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ProgramResult RunProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& args) {
  // Files rather than pipes: nothing can block on a full pipe.
  const std::filesystem::path folder = testing_support::MakeTempDir("run");
  ProgramResult result;
  const pid_t pid = Spawn(program, args, folder / "out", folder / "err");
  if (pid < 0) return result;
  int status = 0;
  if (WaitFor(pid, std::chrono::seconds(30), status)) {
    // A program ended by a signal leaves exitCode at -1, like one that overran the bound.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  } else {
    kill(pid, SIGKILL);
    // Collects the killed child so that no zombie is left.
    waitpid(pid, &status, 0);
  }
  result.out = ReadFile(folder / "out");
  result.err = ReadFile(folder / "err");
  return result;
}

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& args) {
  m_pid = Spawn(program, args, "/dev/null", "/dev/null");
}

Child::~Child() {
  if (m_pid <= 0 || m_reaped) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, &m_status, 0);
}

std::optional<int> Child::WaitForSignal(std::chrono::milliseconds limit) {
  if (m_pid <= 0) return std::nullopt;
  if (!m_reaped) m_reaped = WaitFor(m_pid, limit, m_status);
  // An ordinary exit gives no value either. m_status is kept, so asking again later gives the same
  // answer.
  if (!m_reaped || !WIFSIGNALED(m_status)) return std::nullopt;
  return WTERMSIG(m_status);
}

bool Child::Running() {
  if (m_pid <= 0 || m_reaped) return false;
  m_reaped = WaitFor(m_pid, std::chrono::milliseconds(0), m_status);
  return !m_reaped;
}

}  // namespace setup_test
