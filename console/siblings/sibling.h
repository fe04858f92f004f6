#pragma once
// What relaunch and rejoin share: both bring Console up again after the old one has closed.
// They run from Console's install folder (Console starts them there) and start the console
// program beside themselves; each writes what it does to its own log under the root.
#include <chrono>
#include <string>

namespace sibling {

// How long a sibling waits for the old Console to end, and for the new one's window.
inline constexpr std::chrono::seconds kConsoleEndLimit{60};
inline constexpr std::chrono::seconds kConsoleStartLimit{60};

// "<name>.log" in the root's log folder; each line stamped with the local time and process id.
class Log {
 public:
  explicit Log(std::string name);
  void Write(const std::string& text) const;

 private:
  std::string m_name;
};

// Waits until no Console window is left and, when Console started this program, until that
// process has ended. False when Console was still there after kConsoleEndLimit.
bool WaitForConsoleToEnd(const Log& log);

// Starts the console program beside this one, in its folder, and waits until its window is
// there. False when it did not start, ended, or showed no window within kConsoleStartLimit.
bool StartConsole(const Log& log);

}  // namespace sibling
