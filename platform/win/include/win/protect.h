#pragma once
// "Protected form" for secrets kept in settings (the option password, the station passcode):
// libsodium secretbox under a key file in the registry folder, readable by its owner only.
// Protected blobs are stored as REG_BINARY; a secret never goes to a log or the debug sink.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace win {

// Empty when the key file cannot be used (open to other users, damaged, not creatable).
std::vector<BYTE> ProtectSecret(std::string_view secret);
// nullopt when the blob was not made with this machine's key, was altered, or the key file
// cannot be used.
std::optional<std::string> UnprotectSecret(const std::vector<BYTE>& blob);

}  // namespace win
