#pragma once
// KillHarborlineApp: ends every running process of Console and of its sibling programs that
// belongs to this user and runs an executable of this installation's folder. Each is asked first
// (SIGTERM), so that Console writes the call-log rows and window positions it holds; whatever is
// still running after a bounded wait is ended (SIGKILL).
#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

namespace stopper {

// Compared, in this order and without regard to case, with the executable's file name.
inline constexpr std::array<std::string_view, 4> kStopList = {"parlant", "tandem", "console",
                                                              "rejoin"};

struct ProcessEntry {
  pid_t pid;
  uid_t uid;                         // the real user
  std::filesystem::path executable;  // what /proc/PID/exe names, also once it was deleted
};

// The running processes whose executable can be read (those of other users usually cannot).
std::vector<ProcessEntry> SnapshotProcesses();

// True when the process runs one of the stop list's programs from installFolder as user.
bool IsOnStopList(const ProcessEntry& process, const std::filesystem::path& installFolder,
                  uid_t user);

// How long the asked processes have to end before they are forced.
inline constexpr std::chrono::milliseconds kGrace{5000};

// Asks every process to end, waits for them until grace has passed, ends the rest with SIGKILL,
// and writes the debugger line of each outcome.
void EndProcesses(const std::vector<ProcessEntry>& processes, std::chrono::milliseconds grace);

// The whole program: ends every process on the stop list from the folder this program runs from.
void KillHarborlineApp();

}  // namespace stopper
