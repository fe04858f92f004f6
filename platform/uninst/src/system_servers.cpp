// Apart from the host's other work, so that an extension using ExtensionArgument does not carry
// the COM layer.
#include <cstdio>

#include "com/objbase.h"
#include "com/server_library.h"
#include "uninst/host.h"

namespace uninst {

std::vector<std::string> UnregisterSystemServers() {
  std::vector<std::string> failures;
  for (const char* server : kSystemServers) {
    const HRESULT hr = com::CallServerRegistration(server, true);
    if (SUCCEEDED(hr)) continue;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    failures.push_back(std::string(server) + " was not unregistered from " +
                       com::LibraryFolder().string() + ": " + code);
  }
  return failures;
}

}  // namespace uninst
