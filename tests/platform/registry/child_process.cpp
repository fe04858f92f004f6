/*
 * Runs code or a whole program in a child process and gathers its exit code and output. RunProgram
 * puts the input in a file, forks a child that redirects its standard streams to files and
 * executes the program, waits with WaitChild, and then reads the output files. A failed fork
 * passes through as a negative pid, which WaitChild turns into -1.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "testing/temp_root.h"

namespace registry_test {

pid_t ForkChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the parent, which would otherwise
  // run or be flushed twice.
  if (pid == 0) ::_exit(body());
  return pid;
}

int WaitChild(pid_t pid, std::chrono::milliseconds limit) {
  // Zero or a negative pid would make waitpid and kill address a group of processes instead of one
  // child.
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    // WNOHANG returns at once with 0 while the child runs, which leaves room for the deadline
    // check between polls.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input) {
  // Files rather than pipes: nothing can block on a full pipe.
  const std::filesystem::path folder = testing_support::MakeTempDir("run");
  const std::filesystem::path in = folder / "in";
  const std::filesystem::path out = folder / "out";
  const std::filesystem::path err = folder / "err";
  std::ofstream(in, std::ios::binary) << input;
  std::vector<std::string> argvText{program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  const pid_t pid = ForkChild([&] {
    const int inFd = ::open(in.c_str(), O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 means that the redirection failed, and 127 below that execv did not start the program.
    if (inFd < 0 || outFd < 0 || errFd < 0) return 126;
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> argv;
    // The pointers refer to the strings in argvText, which outlive the call; execv needs the
    // closing null.
    for (std::string& arg : argvText) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return 127;
  });
  ProgramResult result;
  result.exitCode = WaitChild(pid, std::chrono::seconds(30));
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace registry_test
