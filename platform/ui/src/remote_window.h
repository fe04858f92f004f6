#pragma once
// Windows findable from other processes: each class with a top-level window answers on a
// local socket in the runtime folder. Only the owner's user may connect; a remote process can
// find the window, bring it forward and deliver the messages the window accepts.
#include <optional>
#include <string>

#include "window_table.h"

namespace ui::detail {

// Starts answering for the class; false when another live process already answers for it.
bool ListenForClass(const std::string& className);
// Stops answering once no top-level window of the class is left.
void StopListeningIfUnused(const std::string& className);

// A handle to the first top-level window of the class in another process; null when none.
HWND FindRemoteWindow(const std::string& className);

// One request to a remote window ("POST", "SEND", "SHOW", "ICONIC", "POPUP", "FOREGROUND"
// with their numbers); the reply line, or nullopt when the process did not answer in time.
std::optional<std::string> CallRemote(const RemoteWindow& remote, const std::string& request);

}  // namespace ui::detail
