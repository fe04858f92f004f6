// harborline-lines: lists every line that tapisrv offers, as a TAPI application sees it.
//   harborline-lines                      one line per device: id, name, the kind its provider
//                                         reports, permanent id and provider text
//   harborline-lines --add-provider FILE  adds a provider to tapisrv's list (lineAddProvider),
//                                         unless it is listed already
// Exit code 0 when TAPI answered (also with no lines), 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tapi/tapi.h"

namespace {

void Callback(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

std::string Text(const std::vector<BYTE>& block, DWORD size, DWORD offset, bool wide) {
  if (size == 0 || std::size_t{offset} + size > block.size()) return {};
  std::string text;
  for (DWORD i = 0; i < size; i += wide ? 2 : 1) {
    const char c = static_cast<char>(block[offset + i]);
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

int AddProvider(const char* filename) {
  DWORD id = 0;
  const LONG rc = lineAddProvider(filename, nullptr, &id);
  if (rc == LINEERR_NOMULTIPLEINSTANCE) {
    std::printf("%s is listed already\n", filename);
    return 0;
  }
  if (rc != 0) {
    std::fprintf(stderr, "harborline-lines: lineAddProvider(%s) failed: 0x%08X\n", filename,
                 static_cast<unsigned>(rc));
    return 1;
  }
  std::printf("%s added as provider %u\n", filename, id);
  return 0;
}

int ListLines() {
  HLINEAPP app = 0;
  DWORD devices = 0;
  DWORD version = TAPI_VERSION2_0;
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
  if (const LONG rc = lineInitializeEx(&app, nullptr, Callback, "harborline-lines", &devices,
                                       &version, &params);
      rc != 0) {
    std::fprintf(stderr, "harborline-lines: lineInitializeEx failed: 0x%08X\n",
                 static_cast<unsigned>(rc));
    return 1;
  }
  std::printf("%u line%s\n", devices, devices == 1 ? "" : "s");
  for (DWORD device = 0; device < devices; ++device) {
    DWORD api = 0;
    LINEEXTENSIONID extension{};
    LONG rc = lineNegotiateAPIVersion(app, device, 0x10003, TAPI_VERSION2_0, &api, &extension);
    std::vector<BYTE> block(4096, 0);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(block.data());
    caps->dwTotalSize = static_cast<DWORD>(block.size());
    if (rc == 0) rc = lineGetDevCaps(app, device, api, 0, caps);
    if (rc != 0) {
      std::printf("  %2u  (no capabilities: 0x%08X)\n", device, static_cast<unsigned>(rc));
      continue;
    }
    // The device-specific block is the provider's own bytes; this provider writes UTF-16.
    std::printf("  %2u  %-16s %-9s permanent id %u  %s\n", device,
                Text(block, caps->dwLineNameSize, caps->dwLineNameOffset, false).c_str(),
                Text(block, caps->dwDevSpecificSize, caps->dwDevSpecificOffset, true).c_str(),
                caps->dwPermanentLineID,
                Text(block, caps->dwProviderInfoSize, caps->dwProviderInfoOffset, false).c_str());
  }
  lineShutdown(app);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return ListLines();
  if (argc == 3 && std::strcmp(argv[1], "--add-provider") == 0) return AddProvider(argv[2]);
  std::fprintf(stderr, "usage: harborline-lines [--add-provider FILE]\n");
  return 2;
}
