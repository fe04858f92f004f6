// harborline-lines: lists every line that tapisrv offers, as a TAPI application sees it.
//   harborline-lines                      one line per device: id, name, the kind its provider
//                                         reports, permanent id and provider text
//   harborline-lines --add-provider FILE  adds a provider to tapisrv's list (lineAddProvider),
//                                         unless it is listed already
// Exit code 0 when TAPI answered (also with no lines), 1 otherwise, 2 for a command line it does
// not take.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_names.h"
#include "tapi/tapi.h"
#include "win/paths.h"
#include "win/program_options.h"

namespace {

constexpr win::ProgramUsage kProgram{
    "harborline-lines",
    "Usage: harborline-lines [--add-provider FILE]\n"
    "Lists every line tapisrv offers, as a TAPI application sees it; with --add-provider, adds\n"
    "the provider FILE (\"KESTREL.TSP\", or a library's path) to tapisrv's provider list.\n"};

// What the failure of a call means, for the user who reads it.
std::string Explain(const char* call, LONG rc) {
  std::string text = std::string(call) + " failed: " + tapi::DescribeLineError(rc);
  if (rc == LINEERR_NODRIVER) text += ": the provider's library was not found or cannot be loaded";
  if (rc == LINEERR_NOMULTIPLEINSTANCE) text += ": the provider is listed already";
  return text;
}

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
    std::fprintf(stderr, "harborline-lines: %s\n",
                 Explain(("lineAddProvider(" + std::string(filename) + ")").c_str(), rc).c_str());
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
    std::fprintf(stderr, "harborline-lines: %s\n", Explain("lineInitializeEx", rc).c_str());
    return 1;
  }
  std::printf("%u line%s\n", devices, devices == 1 ? "" : "s");
  if (devices == 0)
    std::fprintf(stderr, "harborline-lines: no lines; tapisrv's log in %s says why\n",
                 (win::LogFolder() / "tapisrv").c_str());
  for (DWORD device = 0; device < devices; ++device) {
    DWORD api = 0;
    LINEEXTENSIONID extension{};
    LONG rc = lineNegotiateAPIVersion(app, device, 0x10003, TAPI_VERSION2_0, &api, &extension);
    std::vector<BYTE> block(4096, 0);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(block.data());
    caps->dwTotalSize = static_cast<DWORD>(block.size());
    if (rc == 0) rc = lineGetDevCaps(app, device, api, 0, caps);
    if (rc != 0) {
      std::printf("  %2u  (no capabilities: %s)\n", device, tapi::DescribeLineError(rc).c_str());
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
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  if (argc == 1) return ListLines();
  if (std::strcmp(argv[1], "--add-provider") != 0)
    return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[1]);
  if (argc == 2) return win::RefuseArguments(kProgram, "--add-provider needs a file name");
  if (argc > 3) return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[3]);
  return AddProvider(argv[2]);
}
