/*
 * Waits for a running Console to go away, then starts the one in this program's folder and follows
 * it until its window appears. Both waits poll for the window and watch a process: the parent in
 * the first, the started child in the second. StartConsole takes any Console window for the new
 * one's, so WaitForConsoleToEnd has to return true before it is called. Both report their outcome
 * through the Log the caller passes in.
 */
#include "sibling.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console/helpers.h"
#include "ui/window.h"
#include "win/paths.h"
#include "windows/app/castrel_app.h"

namespace sibling {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr const char* kConsoleProgram = "console";

std::filesystem::path OwnFolder() {
  std::error_code ec;
  // The link gives the binary's real place whatever the working directory is; the current folder
  // serves only when the link cannot be read.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path(ec) : self.parent_path();
}

// The process that started this one when it is a console program; 0 otherwise.
pid_t ConsoleParent() {
  // If Console ended before this call, getppid names the adopting process, whose executable has
  // another name; the 0 then leaves the window as the only test.
  const pid_t parent = getppid();
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink(
      std::filesystem::path("/proc") / std::to_string(parent) / "exe", ec);
  return !ec && exe.filename() == kConsoleProgram ? parent : 0;
}

bool ConsoleWindowThere() { return FindWindow(CASTREL_WINDOW_CLASS) != nullptr; }

}  // namespace

Log::Log(std::string name) : m_name(std::move(name)) {}

void Log::Write(const std::string& text) const {
  std::error_code ec;
  const auto folder = win::LogFolder();
  std::filesystem::create_directories(folder, ec);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line =
      std::string(stamp) + " [" + std::to_string(getpid()) + "] " + text + "\n";
  // The stream is a temporary, so the line is flushed and the file closed before the next
  // statement.
  std::ofstream(folder / (m_name + ".log"), std::ios::app) << line;
  std::fputs((m_name + ": " + text + "\n").c_str(), stderr);
}

bool WaitForConsoleToEnd(const Log& log) {
  const pid_t parent = ConsoleParent();
  const auto deadline = Clock::now() + kConsoleEndLimit;
  // An orphan is adopted by another process, so a changed parent means Console has ended.
  const auto ended = [parent] {
    return !ConsoleWindowThere() && (parent == 0 || getppid() != parent);
  };
  while (!ended()) {
    if (Clock::now() >= deadline) {
      log.Write("Console is still running after " + std::to_string(kConsoleEndLimit.count()) +
                " seconds; nothing started");
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  log.Write("the previous Console has ended");
  return true;
}

bool StartConsole(const Log& log) {
  const auto folder = OwnFolder();
  const std::string program = (folder / kConsoleProgram).string();
  pid_t pid = 0;
  if (const int error = StartProgramIn(folder.string(), program, &pid); error != 0) {
    log.Write("cannot start " + program + ": " + std::strerror(error));
    return false;
  }
  log.Write("started Console (" + program + "), process " + std::to_string(pid));

  const auto deadline = Clock::now() + kConsoleStartLimit;
  while (!ConsoleWindowThere()) {
    int status = 0;
    // WNOHANG gives 0 while the child runs. Once it has ended, this also reaps it, and status is
    // the raw wait value: exit code 1 is logged as 256.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      log.Write("Console ended before its window came up, status " + std::to_string(status));
      return false;
    }
    // Running out of time only ends the wait; the started process is left running.
    if (Clock::now() >= deadline) {
      log.Write("Console showed no window within " + std::to_string(kConsoleStartLimit.count()) +
                " seconds");
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  log.Write("Console is up");
  return true;
}

}  // namespace sibling
