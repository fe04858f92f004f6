// Arbitrary text as the machine root's registry file, read through the registry calls: opened,
// its keys and values listed, exported again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_root.h"
#include "win/registry.h"

// Writes each input of up to 65536 bytes to the file before the first registry call, then drops
// what the calls return, since only a crash or hang matters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  fuzz_support::WriteFile("registry/HKLM.reg",
                          std::string_view(reinterpret_cast<const char*>(data), size));
  std::string text;
  (void)win::RegExportText(HKEY_LOCAL_MACHINE, "", &text);
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[256];
    BYTE value[256];
    for (DWORD i = 0; i < 64; ++i) {
      // The call overwrites both sizes with the lengths it found, so they are reset each turn;
      // after a 5-character name the next would be offered only 5 characters.
      DWORD nameSize = sizeof name, valueSize = sizeof value, type = 0;
      if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, value, &valueSize) !=
          ERROR_SUCCESS) {
        // Besides the end of the list, an entry too big for its 256-byte buffer also stops here.
        break;
      }
    }
    for (DWORD i = 0; i < 64; ++i) {
      DWORD nameSize = sizeof name;
      if (RegEnumKeyEx(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
    }
    RegCloseKey(key);
  }
  return 0;
}
