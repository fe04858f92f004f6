/*
 * Spawns the exchange and tapisrv as child processes and ends them with SIGTERM, then SIGKILL if
 * they overrun their time. The exchange talks through pipes: a reader thread sorts its output into
 * answers and payloads under m_lock, and Command and WaitForReceived sleep on m_arrived until the
 * reader wakes them. For tapisrv, a socket file signals readiness and the log files are searched
 * after it ends.
 */
#include "testing/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "testing/temp_root.h"
#include "win/paths.h"

extern char** environ;

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// Waits up to limit for the child to end; its wait status, or -1 while it still runs.
int WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs. It is asked before the deadline is
    // checked, so even a zero limit gives one look.
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

void StopChild(pid_t pid) {
  // kill takes 0 and negative numbers as process groups or as every process it may signal, so an
  // unset pid must not reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitForEnd(pid, 3s) != -1) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

ExchangeProcess::~ExchangeProcess() { Stop(); }

bool ExchangeProcess::Start(const std::filesystem::path& devices, bool commands) {
  return StartWith({"--devices", devices.string()}, commands);
}

bool ExchangeProcess::StartWith(const std::vector<std::string>& options, bool commands) {
  int fds[2];
  int input[2] = {-1, -1};
  if (pipe(fds) != 0) return false;
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and never see it end. The dup2 below gives the child a standard input without that flag.
  if (commands && pipe2(input, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (commands) posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  std::vector<std::string> words{(testing_support::BinDir() / "harborline-exchange").string()};
  words.insert(words.end(), options.begin(), options.end());
  if (commands) words.push_back("--commands");
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or the reader would never see the end of the
  // output.
  close(fds[1]);
  if (commands) {
    close(input[0]);
    m_commands = input[1];
  }
  if (rc != 0) {
    m_pid = -1;
    close(fds[0]);
    return false;
  }
  // The first line is the port; the reader thread takes the rest.
  FILE* out = fdopen(fds[0], "r");
  char first[32] = {};
  // A false return from here on leaves m_pid set, so Stop or the destructor still ends the child.
  if (out == nullptr || std::fgets(first, sizeof first, out) == nullptr) return false;
  const unsigned long port = std::strtoul(first, nullptr, 10);
  // strtoul gives 0 for text that is no number, so this rejects such a line as well.
  if (port == 0 || port > 65535) return false;
  m_port = static_cast<std::uint16_t>(port);
  {
    std::lock_guard guard(m_lock);
    // Reset before the reader exists, so that waits after a restart do not take the previous run's
    // end for this one's.
    m_ended = false;
  }
  // The thread owns the stream from here and closes it when the output ends.
  m_reader = std::thread([this, out] {
    char line[4096];
    while (std::fgets(line, sizeof line, out) != nullptr) {
      std::string text(line);
      if (text.rfind("ok", 0) == 0 || text.rfind("error: ", 0) == 0) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::lock_guard guard(m_lock);
        // The 7 is the length of "error: ", so "error: busy" is stored as "busy", and "ok" as an
        // empty text.
        m_answers.push_back(text == "ok" ? std::string() : text.substr(7));
        m_arrived.notify_all();
        continue;
      }
      if (text.rfind("recv", 0) != 0) continue;
      Bytes payload;
      // The bytes follow as hexadecimal words: "recv 0a ff" becomes the two bytes 0x0a and 0xff.
      std::istringstream hex(text.substr(4));
      unsigned byte = 0;
      while (hex >> std::hex >> byte) payload.push_back(static_cast<std::uint8_t>(byte));
      std::lock_guard guard(m_lock);
      m_received.push_back(std::move(payload));
      m_arrived.notify_all();
    }
    std::fclose(out);
    std::lock_guard guard(m_lock);
    m_ended = true;
    m_arrived.notify_all();
  });
  return true;
}

std::string ExchangeProcess::Command(const std::string& line, std::chrono::milliseconds limit) {
  if (m_commands < 0) return "no command input";
  const std::string text = line + "\n";
  if (write(m_commands, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return "command not written";
  }
  std::unique_lock guard(m_lock);
  // The end of the output wakes the wait too. An answer that arrived before that end is still
  // returned.
  if (!m_arrived.wait_for(guard, limit, [this] { return !m_answers.empty() || m_ended; }) ||
      m_answers.empty())
    return "no answer";
  std::string answer = std::move(m_answers.front());
  m_answers.erase(m_answers.begin());
  return answer;
}

// The order matters: the reader leaves its loop when the child's end of the pipe closes, so
// joining it before the child has ended could block. What was received stays readable afterwards,
// and a second call finds nothing left to do.
void ExchangeProcess::Stop() {
  if (m_commands >= 0) close(m_commands);
  m_commands = -1;
  if (m_pid > 0) StopChild(m_pid);
  m_pid = -1;
  if (m_reader.joinable()) m_reader.join();
}

std::vector<Bytes> ExchangeProcess::Received() const {
  std::lock_guard guard(m_lock);
  return m_received;
}

bool ExchangeProcess::WaitForReceived(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock guard(m_lock);
  // The count is tested again because the wait also succeeds when the output ended with too few
  // payloads.
  return m_arrived.wait_for(guard, limit, [&] { return m_received.size() >= count || m_ended; }) &&
         m_received.size() >= count;
}

bool ServiceProcess::Start() {
  std::string program = (testing_support::BinDir() / "tapisrv").string();
  char* argv[] = {program.data(), nullptr};
  if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    m_pid = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!std::filesystem::exists(win::RuntimeFolder() / "tapisrv.sock")) {
    // On a timeout the process may still be running; m_pid stays set so that Stop can end it.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int ServiceProcess::Stop() {
  if (m_pid <= 0) return -1;
  const pid_t pid = m_pid;
  // Cleared first, so a later call, such as the destructor's, does not signal a pid that has been
  // reaped.
  m_pid = -1;
  kill(pid, SIGTERM);
  int status = WaitForEnd(pid, 10s);
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Read after the process has ended, when it can add no more lines.
  for (const std::string& line : InvalidCallStateLines()) ADD_FAILURE() << "tapisrv: " << line;
  // A status of -1 means it was killed above; death by any other signal fails WIFEXITED and gives
  // -1 as well.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> InvalidCallStateLines() {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code a missing log folder yields an empty range instead of an exception, and so
  // no lines.
  for (const auto& file : std::filesystem::directory_iterator(win::LogFolder() / "tapisrv", ec)) {
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);)
      if (line.find("ERROR: invalid call state") != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace testing_support
