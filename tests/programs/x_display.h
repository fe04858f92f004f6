#pragma once
// A display of the test's own (Xvfb, which picks a free display number) and the operator's
// keyboard on it (xdotool), for driving a program's windows from outside its process.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace programs_test {

class XDisplay {
 public:
  struct Window {
    std::string id;
    long area = 0;
  };

  // False when Xvfb did not start or name its display within ten seconds.
  bool Start();
  ~XDisplay();  // Xvfb stopped by its id

  // ":N", to set as DISPLAY.
  const std::string& Name() const { return m_name; }
  // xdotool with the arguments on this display.
  Result Xdotool(const std::vector<std::string>& args) const;
  // The visible top-level windows of the process, largest first.
  std::vector<Window> VisibleWindows(pid_t pid) const;
  // Focuses the window (none: where the focus is, as in an open menu) and types the keys
  // (xdotool's names: "alt+t", "Down", "Return").
  bool Keys(const std::string& window, const std::vector<std::string>& keys) const;

 private:
  std::unique_ptr<Process> m_server;
  std::string m_name;
};

}  // namespace programs_test
