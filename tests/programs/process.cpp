/*
 * Starts a child with posix_spawn, its stdout and stderr going to files that can be read while it
 * is still running, and polls until it ends or a deadline passes. The child's fate is held in the
 * pid and the wait status: the status is filled in once the child has been collected, and from
 * then on the pid is no longer waited for. RunProgram joins these steps into one call, while
 * WaitUntil and the file readers let a test watch a long-running child.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "testing/temp_root.h"

extern char** environ;

namespace programs_test {

namespace {

// Works on a copy, so the test's own environment stays as it is. Entries split at the first '=',
// so "A=b=c" gives A the value "b=c"; where changes name a variable twice, the later one wins.
std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) vars[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into texts, which must outlive them and stay unmodified until the spawn. The
// closing null marks the end of the array for the child.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const EnvChanges& env) {
  static std::atomic<int> counter{0};
  // The counter keeps apart two runs of the same program in one test process, as in tapisrv-0.out
  // and tapisrv-1.out.
  const std::string stem = program.filename().string() + "-" + std::to_string(counter++);
  m_out = testing_support::TempRoot() / (stem + ".out");
  m_err = testing_support::TempRoot() / (stem + ".err");
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = ChildEnvironment(env);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(envp);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Its own process group, so that what it starts on demand is not tied to the test's terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // On failure the pid becomes -1, which makes Signal do nothing and Wait return -1 at once.
  if (posix_spawn(&m_pid, argv[0].c_str(), &actions, &attributes, argvPointers.data(),
                  envPointers.data()) != 0)
    m_pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
  // A set status means the child was already collected and its pid may belong to another process,
  // so it must not be killed.
  if (m_pid > 0 && !m_status) {
    kill(m_pid, SIGKILL);
    Wait(5s);
  }
}

void Process::Signal(int signal) const {
  // kill with -1 would signal every process the user may signal.
  if (m_pid > 0) kill(m_pid, signal);
}

bool Process::Running() {
  if (m_pid <= 0 || m_status) return false;
  int status = 0;
  // WNOHANG returns at once; a child that has ended is collected here, which can happen only once,
  // hence the stored status.
  if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
  m_status = status;
  return false;
}

int Process::Wait(std::chrono::milliseconds limit) {
  if (m_pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(m_pid, SIGKILL);
      int status = 0;
      // Blocks until the killed child is collected, so that no zombie remains.
      waitpid(m_pid, &status, 0);
      m_status = status;
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  // The loop ends only after Running has stored a status. An exit with 3 gives 3, an end by
  // SIGTERM (15) gives 143.
  if (WIFEXITED(*m_status)) return WEXITSTATUS(*m_status);
  return WIFSIGNALED(*m_status) ? 128 + WTERMSIG(*m_status) : -1;
}

std::string Process::Out() const { return ReadFile(m_out); }
std::string Process::Err() const { return ReadFile(m_err); }

Result RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const EnvChanges& env, std::chrono::milliseconds limit) {
  Process process(program, args, env);
  Result result;
  result.exitCode = process.Wait(limit);
  result.out = process.Out();
  result.err = process.Err();
  return result;
}

std::filesystem::path Program(const std::string& name) { return testing_support::BinDir() / name; }

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it runs at least once even with a limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, so callers can poll for one not yet
  // written.
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return text.str();
}

std::string ReadFolder(const std::filesystem::path& folder) {
  std::string text;
  std::error_code ec;
  // With ec, a missing folder gives an empty loop instead of an exception. The order of the files
  // is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    text += ReadFile(entry.path());
  return text;
}

}  // namespace programs_test
