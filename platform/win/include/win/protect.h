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

std::vector<BYTE> ProtectSecret(std::string_view secret);
// nullopt when the blob was not made with this machine's key or was altered.
std::optional<std::string> UnprotectSecret(const std::vector<BYTE>& blob);

}  // namespace win
