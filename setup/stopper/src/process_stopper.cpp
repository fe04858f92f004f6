#include "stopper/process_stopper.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "win/debug.h"

namespace stopper {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

// Through the system calls: this C library declares no C linkage for its wrappers.
int OpenProcess(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
bool SendSignal(int pidfd, int signal) {
  return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// The descriptor turns readable once the process has ended.
bool WaitForEnd(int pidfd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ended{pidfd, POLLIN, 0};
    const int ready = poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::optional<pid_t> ProcessId(const std::string& name) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

// A program that was replaced or removed while it runs still counts as the same program.
std::optional<std::filesystem::path> Executable(pid_t pid) {
  std::error_code ec;
  std::string target =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  if (ec || target.empty()) return std::nullopt;
  if (target.ends_with(kDeletedSuffix)) target.resize(target.size() - kDeletedSuffix.size());
  return std::filesystem::path(target);
}

std::optional<uid_t> RealUser(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Uid:")) continue;
    unsigned long uid = 0;
    if (std::sscanf(line.c_str(), "Uid: %lu", &uid) != 1) return std::nullopt;
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

std::optional<ProcessEntry> ReadProcess(pid_t pid) {
  const std::optional<std::filesystem::path> executable = Executable(pid);
  const std::optional<uid_t> uid = RealUser(pid);
  if (!executable || !uid) return std::nullopt;
  return ProcessEntry{pid, *uid, *executable};
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

void Note(const char* format, const std::string& name) {
  char line[100];
  std::snprintf(line, sizeof line, format, name.c_str());
  OutputDebugStringA(line);
}

void NoteNotOpened(const std::string& name) {
  Note("[KillHarborlineApp] Failed to open %s process to kill\n", name);
  Note("[KillHarborlineApp] Failed to kill %s\n", name);
}

}  // namespace

std::vector<ProcessEntry> SnapshotProcesses() {
  std::vector<ProcessEntry> processes;
  std::error_code ec;
  // A failing snapshot ends the walk quietly; what was read until then is still handled.
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::optional<pid_t> pid = ProcessId(it->path().filename().string());
    if (!pid) continue;
    if (std::optional<ProcessEntry> process = ReadProcess(*pid)) processes.push_back(*process);
  }
  return processes;
}

bool IsOnStopList(const ProcessEntry& process, const std::filesystem::path& installFolder,
                  uid_t user) {
  if (process.uid != user || process.executable.parent_path() != installFolder) return false;
  const std::string name = process.executable.filename().string();
  return std::any_of(kStopList.begin(), kStopList.end(),
                     [&](std::string_view listed) { return SameNameIgnoringCase(name, listed); });
}

namespace {

struct AskedProcess {
  std::string name;
  int pidfd;
};

// Opens the process and asks it to end; the descriptor when the request went out.
std::optional<AskedProcess> AskToEnd(const ProcessEntry& process) {
  const std::string name = process.executable.filename().string();
  // The descriptor holds on to this very process: once it is open, its id cannot be handed to
  // another process before a signal goes out. Until then it may have been, so it is read again.
  const int pidfd = OpenProcess(process.pid);
  if (pidfd < 0) {
    NoteNotOpened(name);
    return std::nullopt;
  }
  const std::optional<ProcessEntry> now = ReadProcess(process.pid);
  if (!now || now->uid != process.uid || now->executable != process.executable) {
    close(pidfd);
    NoteNotOpened(name);
    return std::nullopt;
  }
  if (!SendSignal(pidfd, SIGTERM)) {
    close(pidfd);
    Note("[KillHarborlineApp] Failed to kill %s\n", name);
    return std::nullopt;
  }
  return AskedProcess{name, pidfd};
}

}  // namespace

void EndProcesses(const std::vector<ProcessEntry>& processes, std::chrono::milliseconds grace) {
  // All are asked first, so that they write what they hold at the same time.
  std::vector<AskedProcess> asked;
  for (const ProcessEntry& process : processes)
    if (std::optional<AskedProcess> one = AskToEnd(process)) asked.push_back(std::move(*one));
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (const AskedProcess& process : asked) {
    if (WaitForEnd(process.pidfd, deadline))
      Note("[KillHarborlineApp] %s process has ended on request\n", process.name);
    else if (SendSignal(process.pidfd, SIGKILL))
      Note("[KillHarborlineApp] %s process has been killed forcefully\n", process.name);
    else
      Note("[KillHarborlineApp] Failed to kill %s\n", process.name);
    close(process.pidfd);
  }
}

void KillHarborlineApp() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return;
  const uid_t user = getuid();
  std::vector<ProcessEntry> listed;
  for (const ProcessEntry& process : SnapshotProcesses())
    if (process.pid != getpid() && IsOnStopList(process, self.parent_path(), user))
      listed.push_back(process);
  EndProcesses(listed, kGrace);
}

}  // namespace stopper
