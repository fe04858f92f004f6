#pragma once
// Child processes for the registry tests, each waited for within a bound and killed past it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace registry_test {

// Runs body in a forked child, which exits with body's result.
pid_t ForkChild(const std::function<int()>& body);

// The child's exit code; -1 when it did not exit normally within limit (it is killed then).
int WaitChild(pid_t pid, std::chrono::milliseconds limit);

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs program with args and the given standard input, in this process's environment.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input = "");

}  // namespace registry_test
