#pragma once
// Handles of windows: numbers that are never reused, so a stale handle is recognised. A handle
// names either a window of this process or a window of another process behind its class's
// socket.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/window.h"

namespace ui::detail {

struct RemoteWindow {
  std::string socketPath;
  std::uint64_t remoteId = 0;  // the window's handle number in its own process
};

HWND AddLocalWindow(CWnd* window);
HWND AddRemoteWindow(const RemoteWindow& remote);
void RemoveWindow(HWND hwnd);
CWnd* LocalWindow(HWND hwnd);
std::optional<RemoteWindow> RemoteWindowOf(HWND hwnd);

std::uint64_t HandleNumber(HWND hwnd);
HWND HandleFromNumber(std::uint64_t number);

// Windows of this process without owner, of that class, oldest first.
std::vector<CWnd*> TopLevelWindowsOfClass(const std::string& className);

}  // namespace ui::detail
