/*
 * Runs an Xvfb server for a test and drives program windows on it through xdotool. Start has to
 * succeed first, because it learns the display name that Xdotool passes as DISPLAY; VisibleWindows
 * and Keys both go through Xdotool. The destructor ends the server and waits for it.
 */
#include "x_display.h"

#include <signal.h>

#include <algorithm>
#include <sstream>

namespace programs_test {

bool XDisplay::Start() {
  // With -displayfd 1, Xvfb writes the number it picked to its standard output, which is what the
  // wait below watches.
  m_server = std::make_unique<Process>(
      "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp", "-screen",
                                                "0", "1280x1024x24"});
  // The number is complete only once its newline has arrived; reading earlier could turn 12 into
  // 1.
  if (!m_server->Started() ||
      !WaitUntil([&] { return m_server->Out().find('\n') != std::string::npos; }))
    return false;
  // Output "99\n" gives ":99".
  m_name = ":" + m_server->Out().substr(0, m_server->Out().find('\n'));
  return true;
}

XDisplay::~XDisplay() {
  if (!m_server) return;
  m_server->Signal(SIGTERM);
  m_server->Wait();
}

Result XDisplay::Xdotool(const std::vector<std::string>& args) const {
  return RunProgram("/usr/bin/xdotool", args, {{"DISPLAY", m_name}});
}

std::vector<XDisplay::Window> XDisplay::VisibleWindows(pid_t pid) const {
  std::vector<Window> windows;
  std::istringstream ids(Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}).out);
  for (std::string id; ids >> id;) {
    // A window for which no size is printed keeps area 0 and so sorts behind those with a size.
    long width = 0, height = 0;
    std::istringstream shell(Xdotool({"getwindowgeometry", "--shell", id}).out);
    for (std::string line; std::getline(shell, line);) {
      if (line.starts_with("WIDTH=")) width = std::stol(line.substr(6));
      if (line.starts_with("HEIGHT=")) height = std::stol(line.substr(7));
    }
    windows.push_back({id, width * height});
  }
  std::sort(windows.begin(), windows.end(),
            [](const Window& a, const Window& b) { return a.area > b.area; });
  return windows;
}

bool XDisplay::Keys(const std::string& window, const std::vector<std::string>& keys) const {
  if (!window.empty() && Xdotool({"windowfocus", "--sync", window}).exitCode != 0) return false;
  std::vector<std::string> args{"key", "--delay", "50"};
  args.insert(args.end(), keys.begin(), keys.end());
  return Xdotool(args).exitCode == 0;
}

}  // namespace programs_test
