#pragma once
// Programs the setup tests start: each is waited for within a bound and stopped by its id.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace setup_test {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit by itself within the bound
  std::string out;
  std::string err;
};

// Runs program to its end (at most 30 s) in this process's environment.
ProgramResult RunProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& args);

// A program left running; SIGKILLed and reaped when destroyed if still there.
class Child {
 public:
  Child(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return m_pid; }
  // The signal that ended it, when it ended within limit; it is reaped then.
  std::optional<int> WaitForSignal(std::chrono::milliseconds limit);
  // True while it has not ended.
  bool Running();

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
};

}  // namespace setup_test
