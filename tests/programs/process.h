#pragma once
// The system's programs run as a user runs them: each in its own process, its output in files of
// the test's root, waited for within a bound and killed past it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace programs_test {

using namespace std::chrono_literals;

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

class Process {
 public:
  Process(const std::filesystem::path& program, const std::vector<std::string>& args,
          const EnvChanges& env = {});
  ~Process();  // kills a child still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  void Signal(int signal) const;
  // The exit code, 128 + the signal for a child a signal ended; -1 when it did not end within
  // limit (it is killed then).
  int Wait(std::chrono::milliseconds limit = 10s);
  bool Running();
  std::string Out() const;
  std::string Err() const;

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
  std::filesystem::path m_out;
  std::filesystem::path m_err;
};

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end.
Result RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const EnvChanges& env = {}, std::chrono::milliseconds limit = 10s);

// A program of the system in the build's bin/.
std::filesystem::path Program(const std::string& name);

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
std::string ReadFile(const std::filesystem::path& file);
// Every file of the folder, one after another.
std::string ReadFolder(const std::filesystem::path& folder);

}  // namespace programs_test
