// harborline-lines: lists every line that tapisrv offers, as a TAPI application sees it.
//   harborline-lines                      one line per device: id, name, the kind its provider
//                                         reports, permanent id and provider text
//   harborline-lines --add-provider FILE  adds a provider to tapisrv's list (lineAddProvider),
//                                         unless it is listed already
//   harborline-lines --watch SECONDS      opens every line and prints each call as it arrives,
//                                         changes and ends, for that long
// Exit code 0 when TAPI answered (also with no lines), 1 otherwise, 2 for a command line it does
// not take.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lines/call_text.h"
#include "tapi/error_names.h"
#include "tapi/tapi.h"
#include "win/paths.h"
#include "win/program_options.h"

namespace {

// Runs one of three modes that main picks from the argument count and the first argument. The list
// and the watch both start TAPI through Initialize, agree a version for each device and let TAPI
// fill a byte block, out of which Text cuts the strings; adding a provider needs no such session.
// In a watch, Watch and WatchCallback share the global maps: Watch records the names of the lines
// it opened, the callback numbers the calls and queues the ended ones, and Watch's loop releases
// those after each dispatch.
constexpr win::ProgramUsage kProgram{
    "harborline-lines",
    "Usage: harborline-lines [--add-provider FILE | --watch SECONDS]\n"
    "Lists every line tapisrv offers, as a TAPI application sees it; with --add-provider, adds\n"
    "the provider FILE (\"KESTREL.TSP\") to tapisrv's provider list; with --watch, opens every\n"
    "line and prints each call as it arrives, changes and ends, for that many seconds.\n"};

// What the failure of a call means, for the user who reads it.
std::string Explain(const char* call, LONG rc) {
  std::string text = std::string(call) + " failed: " + tapi::DescribeLineError(rc);
  if (rc == LINEERR_NODRIVER) text += ": the provider's library was not found or cannot be loaded";
  if (rc == LINEERR_NOMULTIPLEINSTANCE) text += ": the provider is listed already";
  return text;
}

// ListLines opens no line and so has no call events to handle; this only fills the callback
// argument of Initialize.
void Callback(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Cuts one string out of a TAPI structure, whose offsets count from the start of the block. With
// wide it keeps the low byte of each two-byte unit, which is the character itself for ASCII: the
// bytes 41 00 42 00 00 00 give "AB", as the zero at index 4 ends the loop.
std::string Text(const std::vector<BYTE>& block, DWORD size, DWORD offset, bool wide) {
  // Size 0 marks an absent field, and Parties passes 0, 0 where there is no name to show. The sum
  // is taken in size_t because in 32 bits a large offset could wrap round to a small number and
  // pass the check.
  if (size == 0 || std::size_t{offset} + size > block.size()) return {};
  std::string text;
  for (DWORD i = 0; i < size; i += wide ? 2 : 1) {
    const char c = static_cast<char>(block[offset + i]);
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

// Initialises TAPI for this application with callback; false (and a message) when it fails.
bool Initialize(LINECALLBACK callback, HLINEAPP* app, DWORD* devices) {
  // Read and written by lineInitializeEx: it takes the highest version this program supports and
  // gives back the one TAPI supports.
  DWORD version = TAPI_VERSION2_0;
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  // With this option TAPI reports events by calling the callback, not through an event handle or a
  // completion port.
  params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
  const LONG rc =
      lineInitializeEx(app, nullptr, callback, "harborline-lines", devices, &version, &params);
  if (rc == 0) return true;
  std::fprintf(stderr, "harborline-lines: %s\n", Explain("lineInitializeEx", rc).c_str());
  return false;
}

// What the watch knows: each open line's name and a number for each call it was told of.
std::map<DWORD, std::string> gLineNames;
// Call handle to device and call number. Entries stay after the call has ended; if TAPI gives the
// same handle value to a new call, LINE_APPNEWCALL overwrites the entry with a fresh number.
std::map<HCALL, std::pair<DWORD, int>> gCalls;
// The last call number given out on each device; a missing entry starts at 0, so the first call is
// 1.
std::map<DWORD, int> gCallCount;
// Calls that went idle, kept here by the callback until Watch deallocates them.
std::vector<HCALL> gEnded;

// All three kinds of forwarding share one word; a reason outside the table gives "-".
const char* ReasonName(DWORD reason) {
  static const std::pair<DWORD, const char*> kNames[] = {
      {LINECALLREASON_DIRECT, "direct"},         {LINECALLREASON_FWDBUSY, "forwarded"},
      {LINECALLREASON_FWDNOANSWER, "forwarded"}, {LINECALLREASON_FWDUNCOND, "forwarded"},
      {LINECALLREASON_PICKUP, "picked up"},      {LINECALLREASON_UNPARK, "unparked"},
      {LINECALLREASON_REDIRECT, "redirected"},   {LINECALLREASON_CALLCOMPLETION, "callback"},
      {LINECALLREASON_TRANSFER, "transferred"},  {LINECALLREASON_REMINDER, "recall"},
      {LINECALLREASON_PARKED, "parked"},         {LINECALLREASON_CAMPEDON, "camped on"}};
  for (const auto& [value, name] : kNames) {
    if (value == reason) return name;
  }
  return "-";
}

// The parties of a call as one text: "caller 201 Ann, called 200, connected 200, transferred".
std::string Parties(HCALL call) {
  std::vector<BYTE> block(4096, 0);
  auto* info = reinterpret_cast<LINECALLINFO*>(block.data());
  info->dwTotalSize = static_cast<DWORD>(block.size());
  if (lineGetCallInfo(call, info) != 0) return "(no call information)";
  std::string text;
  // Adds one party, with a comma only if another came before it. A party without a number is left
  // out together with its name.
  const auto add = [&](const char* label, DWORD size, DWORD offset, DWORD nameSize,
                       DWORD nameOffset) {
    const std::string number = Text(block, size, offset, false);
    if (number.empty()) return;
    text += text.empty() ? "" : ", ";
    text += std::string(label) + " " + number;
    const std::string name = Text(block, nameSize, nameOffset, false);
    if (!name.empty()) text += " \"" + name + "\"";
  };
  add("caller", info->dwCallerIDSize, info->dwCallerIDOffset, info->dwCallerIDNameSize,
      info->dwCallerIDNameOffset);
  add("called", info->dwCalledIDSize, info->dwCalledIDOffset, 0, 0);
  add("connected", info->dwConnectedIDSize, info->dwConnectedIDOffset, info->dwConnectedIDNameSize,
      info->dwConnectedIDNameOffset);
  add("via", info->dwRedirectingIDSize, info->dwRedirectingIDOffset, 0, 0);
  text += std::string(", ") + ReasonName(info->dwReason);
  if (info->dwOrigin == LINECALLORIGIN_EXTERNAL) text += ", external";
  // TAPI uses 0xFFFFFFFF for an unknown trunk, so trunk 0 is still printed as a real one.
  if (info->dwTrunk != 0xFFFFFFFFu) text += ", trunk " + std::to_string(info->dwTrunk);
  return text;
}

// The instance is the device id that Watch gave to lineOpen. What hDevice holds depends on the
// message: the line for LINE_APPNEWCALL, whose call handle comes in p2, but the call itself for
// the state and info messages.
void WatchCallback(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2,
                   DWORD_PTR) {
  const auto device = static_cast<DWORD>(instance);
  if (msg == LINE_APPNEWCALL) {
    gCalls[static_cast<HCALL>(p2)] = {device, ++gCallCount[device]};
    return;
  }
  if (msg != LINE_CALLSTATE && msg != LINE_CALLINFO) return;
  const auto call = static_cast<HCALL>(hDevice);
  // A call whose first message is not LINE_APPNEWCALL gets its number here.
  if (!gCalls.count(call)) gCalls[call] = {device, ++gCallCount[device]};
  const auto [line, number] = gCalls[call];
  const char* name = gLineNames[line].c_str();
  if (msg == LINE_CALLSTATE && p1 == LINECALLSTATE_IDLE) {
    std::printf("%s: call %d ended\n", name, number);
    gEnded.push_back(call);
  } else if (msg == LINE_CALLSTATE) {
    std::printf("%s: call %d %s: %s\n", name, number, lines::CallStateName(static_cast<DWORD>(p1)),
                Parties(call).c_str());
  } else {
    std::printf("%s: call %d now %s\n", name, number, Parties(call).c_str());
  }
  // Output to a pipe or file is buffered in blocks, so without the flush a reader would see events
  // late.
  std::fflush(stdout);
}

int Watch(long seconds) {
  HLINEAPP app = 0;
  DWORD devices = 0;
  if (!Initialize(WatchCallback, &app, &devices)) return 1;
  for (DWORD device = 0; device < devices; ++device) {
    DWORD api = 0;
    LINEEXTENSIONID extension{};
    std::vector<BYTE> block(4096, 0);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(block.data());
    caps->dwTotalSize = static_cast<DWORD>(block.size());
    HLINE line = 0;
    // The order matters: the version agreed in api is an argument of the next two calls. The first
    // failure skips the device, which then has no name entry and is not counted as watched. Owner
    // privilege is asked for so that TAPI hands this program the new calls on the line.
    if (lineNegotiateAPIVersion(app, device, 0x10003, TAPI_VERSION2_0, &api, &extension) != 0 ||
        lineGetDevCaps(app, device, api, 0, caps) != 0 ||
        lineOpen(app, device, &line, api, 0, device, LINECALLPRIVILEGE_OWNER,
                 LINEMEDIAMODE_INTERACTIVEVOICE, nullptr) != 0) {
      continue;
    }
    gLineNames[device] = Text(block, caps->dwLineNameSize, caps->dwLineNameOffset, false);
  }
  std::printf("watching %zu lines for %ld s\n", gLineNames.size(), seconds);
  std::fflush(stdout);
  // The steady clock keeps the length of the watch right when the system time is changed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    lineWaitForEvents(app, 100);
    lineDispatchEvents(app);
    // A call that is over is let go, as an application does.
    for (HCALL call : gEnded) lineDeallocateCall(call);
    // Without this the next round would deallocate the same handles again.
    gEnded.clear();
  }
  // Also closes the lines opened above, which is why their handles are not kept.
  lineShutdown(app);
  return 0;
}

int AddProvider(const char* filename) {
  DWORD id = 0;
  const LONG rc = lineAddProvider(filename, nullptr, &id);
  // A provider that is listed already counts as success, so the command can be repeated and still
  // exits with 0.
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
  if (!Initialize(Callback, &app, &devices)) return 1;
  std::printf("%u line%s\n", devices, devices == 1 ? "" : "s");
  // Having no lines is not a failure: the hint goes to standard error and the exit code stays 0.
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
    // Runs only with an agreed version, so rc holds the first failure of the two calls, and the
    // row below reports it in place of the details.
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
  if (argc == 3 && std::strcmp(argv[1], "--add-provider") == 0) return AddProvider(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--watch") == 0) {
    char* end = nullptr;
    const long seconds = std::strtol(argv[2], &end, 10);
    // The whole argument must be a positive number: "10s" leaves end at the "s", and an empty
    // argument gives 0, so both are refused.
    if (*end == '\0' && seconds > 0) return Watch(seconds);
    return win::RefuseArguments(kProgram,
                                std::string("--watch needs a number of seconds, not ") + argv[2]);
  }
  if (std::strcmp(argv[1], "--add-provider") == 0 && argc == 2)
    return win::RefuseArguments(kProgram, "--add-provider needs a file name");
  if (std::strcmp(argv[1], "--watch") == 0 && argc == 2)
    return win::RefuseArguments(kProgram, "--watch needs a number of seconds");
  // With more than three entries in argv the first surplus one is named: for "--watch 5 x" that is
  // argv[3], "x". Otherwise it is the first argument.
  return win::RefuseArguments(kProgram, std::string("unknown argument ") + argv[argc > 3 ? 3 : 1]);
}
