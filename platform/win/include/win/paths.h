#pragma once
// Where things live at run time. With HARBORLINE_ROOT set, everything is under it:
//   registry/  (HKLM.reg, HKCU.reg), log/, data/, run/ (sockets, mode 0700)
// Without it, the XDG folders: data and config under the user's home, runtime under
// $XDG_RUNTIME_DIR/harborline (or /tmp/harborline-UID).
#include <filesystem>

namespace win {

std::filesystem::path RootFolder();        // $HARBORLINE_ROOT, or the XDG data folder
std::filesystem::path RegistryFolder();    // where HKLM is kept
std::filesystem::path UserConfigFolder();  // where HKCU is kept
std::filesystem::path LogFolder();         // parent of Console's Log and KESTREL's KSPLog
std::filesystem::path DataFolder();        // databases
std::filesystem::path RuntimeFolder();     // sockets; created with mode 0700 on first use, empty
                                           // when it exists but is not a folder of this user's

}  // namespace win
