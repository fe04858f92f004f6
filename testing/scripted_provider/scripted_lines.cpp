// A provider that offers the lines written in $HARBORLINE_ROOT/scripted-lines.txt, one a line:
//   provider info|line name|number of addresses|address|device type|options
// The device type is the one byte of the address capabilities' device-specific part. Options,
// separated by blanks:
//   open-fails      lineOpen fails with LINEERR_RESOURCEUNAVAIL
//   caps-grow       the first two capability reads ask for 400 bytes more than they were given
//   caps-too-small  the first capability read fails with LINEERR_STRUCTURETOOSMALL
//   caps-endless    every capability read asks for 400 bytes more than it was given
// (the caps options apply to the line and the address capabilities alike). Every capability
// read and open is appended to scripted-lines.log there ("devcaps <device> <total size>",
// "addresscaps <device> <total size>", "open <device>").
//
// Calls: while a line is open the provider follows $HARBORLINE_ROOT/scripted-calls.txt, to which
// a test appends commands, one a line, of words key=value:
//   call id=N line=L [origin=O] [trunk=T] [reason=R] [caller=..] [callername=..] [called=..]
//        [connected=..] [redirecting=..] [redirection=..] [redirect=RESULT] [transfer=RESULT]
//     announces call N on line L (its index in the script) with LINE_NEWCALL; origin, reason
//     and trunk are LINECALLINFO's values (trunk 0xFFFFFFFF when not given); redirect and
//     transfer are what lineRedirect and lineBlindTransfer on it complete with (0 when not given);
//     with redirect-idle=1 the call goes idle before its redirect completes (the caller hung up)
//   info id=N key=value...   changes the call's information and sends LINE_CALLINFO
//   state id=N state=S [mode=M]   sends LINE_CALLSTATE
// Numbers may be decimal or 0x hexadecimal. lineRedirect, lineBlindTransfer, lineDial and the
// closing of a call are logged ("redirect <id> <to>", "blindtransfer <id> <to>",
// "dial <id> <digits>", "closecall <id>").
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tapi/tspi.h"

namespace {

struct ScriptedLine {
  std::string provider, name, address, options;
  DWORD numAddresses = 1;
  BYTE devType = 0;
  int devCapsReads = 0, addressCapsReads = 0;
  bool Has(const char* option) const {
    std::istringstream words(options);
    for (std::string word; words >> word;)
      if (word == option) return true;
    return false;
  }
};

struct ScriptedCall {
  HTAPICALL htCall = 0;
  DWORD line = 0;
  std::map<std::string, std::string> fields;
  DWORD state = LINECALLSTATE_IDLE;
  DWORD Number(const std::string& key, DWORD fallback) const {
    auto it = fields.find(key);
    return it == fields.end() ? fallback
                              : static_cast<DWORD>(std::strtoul(it->second.c_str(), nullptr, 0));
  }
  std::string Text(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  }
};

std::mutex g_lock;
std::vector<ScriptedLine> g_lines;
DWORD g_base = 0;
ASYNC_COMPLETION g_complete = nullptr;
LINEEVENT g_lineEvent = nullptr;
std::map<DWORD, HTAPILINE> g_openLines;  // line index -> htLine
std::map<DWORD, ScriptedCall> g_calls;   // by hdCall
std::jthread g_follower;

std::filesystem::path RootFile(const char* name) {
  const char* root = std::getenv("HARBORLINE_ROOT");
  return std::filesystem::path(root ? root : ".") / name;
}

void Log(const std::string& line) {
  std::ofstream(RootFile("scripted-lines.log"), std::ios::app) << line << "\n";
}

std::vector<ScriptedLine> ReadScript() {
  std::vector<ScriptedLine> lines;
  std::ifstream in(RootFile("scripted-lines.txt"));
  for (std::string text; std::getline(in, text);) {
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream parts(text);
    for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
    fields.resize(6);
    ScriptedLine line;
    line.provider = fields[0];
    line.name = fields[1];
    line.numAddresses = static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 10));
    line.address = fields[3];
    line.devType = static_cast<BYTE>(std::strtoul(fields[4].c_str(), nullptr, 10));
    line.options = fields[5];
    lines.push_back(line);
  }
  return lines;
}

ScriptedLine* ByDevice(DWORD device) {
  return device >= g_base && device - g_base < g_lines.size() ? &g_lines[device - g_base] : nullptr;
}

std::map<std::string, std::string> Words(const std::string& text, std::string* verb) {
  std::map<std::string, std::string> words;
  std::istringstream in(text);
  in >> *verb;
  for (std::string word; in >> word;) {
    const std::size_t eq = word.find('=');
    if (eq != std::string::npos) words[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return words;
}

struct Event {
  HTAPILINE htLine;
  HTAPICALL htCall;
  DWORD msg;
  DWORD_PTR p1, p2;
  DWORD hdCall;  // for LINE_NEWCALL: the call whose htCall the service writes
};

// One command of the calls script; the event to send, outside the lock.
bool Command(const std::string& text, Event* event) {
  std::string verb;
  auto words = Words(text, &verb);
  const DWORD id = static_cast<DWORD>(std::strtoul(words["id"].c_str(), nullptr, 0));
  if (verb == "call") {
    ScriptedCall call;
    call.line = static_cast<DWORD>(std::strtoul(words["line"].c_str(), nullptr, 0));
    call.fields = words;
    auto open = g_openLines.find(call.line);
    if (open == g_openLines.end()) return false;
    g_calls[id] = call;
    *event = {open->second, 0, LINE_NEWCALL, id, 0, id};
    return true;
  }
  auto it = g_calls.find(id);
  if (it == g_calls.end() || !g_openLines.count(it->second.line)) return false;
  ScriptedCall& call = it->second;
  if (verb == "state") {
    call.state = static_cast<DWORD>(std::strtoul(words["state"].c_str(), nullptr, 0));
    *event = {g_openLines[call.line],
              call.htCall,
              LINE_CALLSTATE,
              call.state,
              std::strtoul(words["mode"].c_str(), nullptr, 0),
              0};
    return true;
  }
  if (verb == "info") {
    for (auto& [key, value] : words) call.fields[key] = value;
    *event = {g_openLines[call.line], call.htCall, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0};
    return true;
  }
  return false;
}

// Follows the calls script from where it was last read until asked to stop.
void FollowCalls(std::stop_token stop) {
  std::streamoff offset = 0;
  while (!stop.stop_requested()) {
    std::vector<std::string> commands;
    {
      std::ifstream in(RootFile("scripted-calls.txt"));
      in.seekg(offset);
      std::string text;
      while (in && std::getline(in, text)) {
        if (in.eof()) break;  // a line still being written
        offset = in.tellg();
        commands.push_back(text);
      }
    }
    for (const std::string& text : commands) {
      Event event{};
      LINEEVENT send = nullptr;
      {
        std::lock_guard lock(g_lock);
        if (!Command(text, &event)) continue;
        send = g_lineEvent;
      }
      if (!send) continue;
      if (event.msg == LINE_NEWCALL) {
        HTAPICALL htCall = 0;
        send(event.htLine, 0, LINE_NEWCALL, event.p1, reinterpret_cast<DWORD_PTR>(&htCall), 0);
        std::lock_guard lock(g_lock);
        g_calls[event.hdCall].htCall = htCall;
      } else {
        send(event.htLine, event.htCall, event.msg, event.p1, event.p2, 0);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The structure's variable part as it is built: texts go in as UTF-16 with their zero.
class VariablePart {
 public:
  explicit VariablePart(DWORD fixedSize) : m_fixed(fixedSize) {}
  void AddText(const std::string& text, DWORD* size, DWORD* offset) {
    *offset = Offset();
    for (char c : text) Append({static_cast<BYTE>(c), 0});
    Append({0, 0});
    *size = Offset() - *offset;
  }
  void AddByte(BYTE value, DWORD* size, DWORD* offset) {
    *offset = Offset();
    Append({value});
    *size = 1;
  }
  DWORD Needed() const { return Offset(); }
  // Into the structure when it has room; its sizes are set either way.
  LONG Finish(void* structure, int reads, const ScriptedLine& line) const {
    auto* sizes = static_cast<DWORD*>(structure);  // total, needed, used
    const DWORD total = sizes[0];
    DWORD needed = Needed();
    if (line.Has("caps-too-small") && reads == 1) return LINEERR_STRUCTURETOOSMALL;
    if (line.Has("caps-endless") || (line.Has("caps-grow") && reads <= 2))
      needed = std::max(needed, total + 400);
    sizes[1] = needed;
    if (total < needed) {
      sizes[2] = m_fixed;
      return 0;
    }
    if (!m_bytes.empty())
      std::memcpy(static_cast<BYTE*>(structure) + m_fixed, m_bytes.data(), m_bytes.size());
    sizes[2] = Needed();
    return 0;
  }

 private:
  DWORD Offset() const { return m_fixed + static_cast<DWORD>(m_bytes.size()); }
  void Append(std::initializer_list<BYTE> bytes) { m_bytes.insert(m_bytes.end(), bytes); }

  DWORD m_fixed;
  std::vector<BYTE> m_bytes;
};

// Offsets and sizes are written only when the variable part fits, so a first read into a
// small block leaves them zero.
template <class Caps>
LONG Fill(Caps* caps, VariablePart& part, int reads, const ScriptedLine& line, Caps filled) {
  const DWORD total = caps->dwTotalSize;
  const bool fits = total >= part.Needed();
  if (fits) {
    filled.dwTotalSize = total;
    *caps = filled;
  }
  return part.Finish(caps, reads, line);
}

}  // namespace

extern "C" {

LONG TSPI_lineNegotiateTSPIVersion(DWORD, DWORD, DWORD hi, LPDWORD lpdwTSPIVersion) {
  if (hi < TAPI_VERSION2_0) return LINEERR_INCOMPATIBLEAPIVERSION;
  *lpdwTSPIVersion = TAPI_VERSION2_0;
  return 0;
}

LONG TSPI_providerEnumDevices(DWORD, LPDWORD lpdwNumLines, LPDWORD lpdwNumPhones, HPROVIDER,
                              LINEEVENT, PHONEEVENT) {
  std::lock_guard lock(g_lock);
  g_lines = ReadScript();
  *lpdwNumLines = static_cast<DWORD>(g_lines.size());
  *lpdwNumPhones = 0;
  return 0;
}

LONG TSPI_providerInit(DWORD, DWORD, DWORD dwLineDeviceIDBase, DWORD, DWORD_PTR, DWORD_PTR,
                       ASYNC_COMPLETION lpfnCompletionProc, LPDWORD) {
  std::lock_guard lock(g_lock);
  g_base = dwLineDeviceIDBase;
  g_complete = lpfnCompletionProc;
  return 0;
}

LONG TSPI_providerShutdown(DWORD, DWORD) {
  if (g_follower.joinable()) {
    g_follower.request_stop();
    g_follower.join();
  }
  std::lock_guard lock(g_lock);
  g_openLines.clear();
  g_calls.clear();
  return 0;
}

LONG TSPI_lineNegotiateExtVersion(DWORD dwDeviceID, DWORD, DWORD, DWORD hi,
                                  LPDWORD lpdwExtVersion) {
  std::lock_guard lock(g_lock);
  if (!ByDevice(dwDeviceID)) return LINEERR_BADDEVICEID;
  *lpdwExtVersion = hi;
  return 0;
}

LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD, DWORD, LPLINEDEVCAPS caps) {
  std::lock_guard lock(g_lock);
  ScriptedLine* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  Log("devcaps " + std::to_string(dwDeviceID - g_base) + " " + std::to_string(caps->dwTotalSize));
  LINEDEVCAPS filled{};
  VariablePart part(sizeof(LINEDEVCAPS));
  part.AddText(line->provider, &filled.dwProviderInfoSize, &filled.dwProviderInfoOffset);
  part.AddText(line->name, &filled.dwLineNameSize, &filled.dwLineNameOffset);
  filled.dwStringFormat = STRINGFORMAT_UNICODE;
  filled.dwNumAddresses = line->numAddresses;
  filled.dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
  filled.dwPermanentLineID = dwDeviceID - g_base;
  return Fill(caps, part, ++line->devCapsReads, *line, filled);
}

LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD, DWORD,
                             LPLINEADDRESSCAPS caps) {
  std::lock_guard lock(g_lock);
  ScriptedLine* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  if (dwAddressID >= line->numAddresses) return LINEERR_INVALADDRESSID;
  Log("addresscaps " + std::to_string(dwDeviceID - g_base) + " " +
      std::to_string(caps->dwTotalSize));
  LINEADDRESSCAPS filled{};
  VariablePart part(sizeof(LINEADDRESSCAPS));
  part.AddText(line->address, &filled.dwAddressSize, &filled.dwAddressOffset);
  part.AddByte(line->devType, &filled.dwDevSpecificSize, &filled.dwDevSpecificOffset);
  filled.dwLineDeviceID = dwDeviceID;
  return Fill(caps, part, ++line->addressCapsReads, *line, filled);
}

LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine, DWORD,
                   LINEEVENT lpfnEventProc) {
  std::lock_guard lock(g_lock);
  ScriptedLine* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  Log("open " + std::to_string(dwDeviceID - g_base));
  if (line->Has("open-fails")) return LINEERR_RESOURCEUNAVAIL;
  *lphdLine = dwDeviceID - g_base + 1;
  g_lineEvent = lpfnEventProc;
  g_openLines[dwDeviceID - g_base] = htLine;
  if (!g_follower.joinable()) g_follower = std::jthread(FollowCalls);
  return 0;
}

LONG TSPI_lineClose(HDRVLINE hdLine) {
  std::lock_guard lock(g_lock);
  g_openLines.erase(hdLine - 1);
  return 0;
}

LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LPLINECALLINFO info) {
  std::lock_guard lock(g_lock);
  auto it = g_calls.find(hdCall);
  if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
  const ScriptedCall& call = it->second;
  LINECALLINFO filled{};
  VariablePart part(sizeof(LINECALLINFO));
  struct Party {
    const char* key;
    DWORD *flags, *size, *offset;
    const char* nameKey;
    DWORD *nameSize, *nameOffset;
  };
  const Party parties[] = {
      {"caller", &filled.dwCallerIDFlags, &filled.dwCallerIDSize, &filled.dwCallerIDOffset,
       "callername", &filled.dwCallerIDNameSize, &filled.dwCallerIDNameOffset},
      {"called", &filled.dwCalledIDFlags, &filled.dwCalledIDSize, &filled.dwCalledIDOffset,
       "calledname", &filled.dwCalledIDNameSize, &filled.dwCalledIDNameOffset},
      {"connected", &filled.dwConnectedIDFlags, &filled.dwConnectedIDSize,
       &filled.dwConnectedIDOffset, "connectedname", &filled.dwConnectedIDNameSize,
       &filled.dwConnectedIDNameOffset},
      {"redirecting", &filled.dwRedirectingIDFlags, &filled.dwRedirectingIDSize,
       &filled.dwRedirectingIDOffset, "redirectingname", &filled.dwRedirectingIDNameSize,
       &filled.dwRedirectingIDNameOffset},
      {"redirection", &filled.dwRedirectionIDFlags, &filled.dwRedirectionIDSize,
       &filled.dwRedirectionIDOffset, "redirectionname", &filled.dwRedirectionIDNameSize,
       &filled.dwRedirectionIDNameOffset},
  };
  for (const Party& p : parties) {
    if (call.fields.count(p.key)) {
      *p.flags |= LINECALLPARTYID_ADDRESS;
      part.AddText(call.Text(p.key), p.size, p.offset);
    }
    if (call.fields.count(p.nameKey)) {
      *p.flags |= LINECALLPARTYID_NAME;
      part.AddText(call.Text(p.nameKey), p.nameSize, p.nameOffset);
    }
  }
  filled.dwLineDeviceID = g_base + call.line;
  filled.dwOrigin = call.Number("origin", LINECALLORIGIN_INTERNAL);
  filled.dwReason = call.Number("reason", LINECALLREASON_DIRECT);
  filled.dwTrunk = call.Number("trunk", 0xFFFFFFFF);
  filled.dwCallStates = 0xFFFFFF;
  const DWORD total = info->dwTotalSize;
  if (total < part.Needed()) {
    info->dwNeededSize = part.Needed();
    info->dwUsedSize = sizeof(LINECALLINFO);
    return 0;
  }
  filled.dwTotalSize = total;
  *info = filled;
  static const ScriptedLine kPlain;
  return part.Finish(info, 0, kPlain);
}

LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LPLINECALLSTATUS status) {
  std::lock_guard lock(g_lock);
  auto it = g_calls.find(hdCall);
  if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
  status->dwNeededSize = status->dwUsedSize = sizeof(LINECALLSTATUS);
  status->dwCallState = it->second.state;
  return 0;
}

LONG TSPI_lineCloseCall(HDRVCALL hdCall) {
  std::lock_guard lock(g_lock);
  Log("closecall " + std::to_string(hdCall));
  g_calls.erase(hdCall);
  return 0;
}

LONG TSPI_lineSetAppSpecific(HDRVCALL, DWORD) { return 0; }

}  // extern "C"

namespace {

std::string Narrow(LPCWSTR text) {
  std::string narrow;
  for (; text && *text; ++text) narrow += static_cast<char>(*text);
  return narrow;
}

// Logs the request on the call and completes it with the call's scripted result for it.
LONG CompleteOnCall(DRV_REQUESTID id, HDRVCALL hdCall, const char* name, const std::string& detail,
                    const char* resultKey) {
  LONG result = 0;
  ASYNC_COMPLETION complete = nullptr;
  LINEEVENT send = nullptr;
  std::pair<HTAPILINE, HTAPICALL> idle{};
  {
    std::lock_guard lock(g_lock);
    auto it = g_calls.find(hdCall);
    if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
    Log(std::string(name) + " " + std::to_string(hdCall) + " " + detail);
    result = resultKey ? static_cast<LONG>(it->second.Number(resultKey, 0)) : 0;
    complete = g_complete;
    if (resultKey && it->second.Number(std::string(resultKey) + "-idle", 0) &&
        g_openLines.count(it->second.line)) {
      it->second.state = LINECALLSTATE_IDLE;
      idle = {g_openLines[it->second.line], it->second.htCall};
      send = g_lineEvent;
    }
  }
  if (send) send(idle.first, idle.second, LINE_CALLSTATE, LINECALLSTATE_IDLE, 0, 0);
  if (complete) complete(id, result);
  return static_cast<LONG>(id);
}

}  // namespace

extern "C" {

LONG TSPI_lineRedirect(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress, DWORD) {
  return CompleteOnCall(dwRequestID, hdCall, "redirect", Narrow(lpszDestAddress), "redirect");
}

LONG TSPI_lineBlindTransfer(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress,
                            DWORD) {
  return CompleteOnCall(dwRequestID, hdCall, "blindtransfer", Narrow(lpszDestAddress), "transfer");
}

LONG TSPI_lineDial(DRV_REQUESTID dwRequestID, HDRVCALL hdCall, LPCWSTR lpszDestAddress, DWORD) {
  return CompleteOnCall(dwRequestID, hdCall, "dial", Narrow(lpszDestAddress), nullptr);
}

LONG TSPI_lineSetStatusMessages(HDRVLINE, DWORD, DWORD) { return 0; }

}  // extern "C"
