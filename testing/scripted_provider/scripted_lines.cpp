// A telephony provider for tests. Its lines are those written in
// $HARBORLINE_ROOT/scripted-lines.txt, one a line:
//   provider info|line name|number of addresses|address|device type|options
// or, when there is no such file, two built-in lines ("Test Line 1" and "Test Line 2" of
// "Test Provider", addresses "201" and "202") that tests steer through lineDevSpecific (see
// steered_requests.cpp). A script's lines negotiate TSPI 2.0 and any extension version, the
// built-in ones TSPI 2.1 and extension version 1.1.
// The device type is the one byte of the address capabilities' device-specific part. Options,
// separated by blanks:
//   open-fails      lineOpen fails with LINEERR_RESOURCEUNAVAIL
//   caps-grow       the first two capability reads ask for 400 bytes more than they were given
//   caps-too-small  the first capability read fails with LINEERR_STRUCTURETOOSMALL
//   caps-endless    every capability read asks for 400 bytes more than it was given
//   steered         the line answers the requests of the built-in lines (they have it)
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
//   devspecific id=N value=V   sends LINE_DEVSPECIFIC about the call, V its first parameter
//   state id=N state=S [mode=M]   sends LINE_CALLSTATE; without a mode, the plain one of the
//     state (ACTIVE when offered or connected, NORMAL for dial tone and disconnection, UNKNOWN
//     when busy or for special information, 0 for a state without modes)
// Numbers may be decimal or 0x hexadecimal. lineRedirect, lineBlindTransfer, lineDial and the
// closing of a call are logged ("redirect <id> <to>", "blindtransfer <id> <to>",
// "dial <id> <digits>", "closecall <id>").
//
// The provider's starts and stops are appended to provider.log ("start", "stop"); a start waits,
// a minute at most, while the file "stall-start" exists. Its install and remove dialogs record
// the process they ran in (tuispi.log); install refuses while the file "refuse-install" exists.
// A lineClose once its shutdown has begun is recorded in late-calls.log, every lineCloseCall in
// closed-calls.log (with "unknown" for a call it did not have). All these files are in
// HARBORLINE_ROOT.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include "scripted_provider.h"

namespace scripted {

std::mutex g_lock;
LINEEVENT g_lineEvent = nullptr;
ASYNC_COMPLETION g_complete = nullptr;
LINEEVENT g_lineCreate = nullptr;
HPROVIDER g_provider = 0;
std::vector<Line> g_lines;
std::map<HDRVCALL, Call> g_calls;
bool g_stopping = false;

bool Line::Has(const char* option) const {
  std::istringstream words(options);
  for (std::string word; words >> word;)
    if (word == option) return true;
  return false;
}

DWORD Call::Number(const std::string& key, DWORD fallback) const {
  auto it = fields.find(key);
  return it == fields.end() ? fallback
                            : static_cast<DWORD>(std::strtoul(it->second.c_str(), nullptr, 0));
}

std::string Call::Text(const std::string& key) const {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

std::filesystem::path RootFile(const char* name) {
  const char* root = std::getenv("HARBORLINE_ROOT");
  return std::filesystem::path(root ? root : ".") / name;
}

Line* LineByHandle(HDRVLINE hdLine) {
  return hdLine >= 1 && hdLine <= g_lines.size() ? &g_lines[hdLine - 1] : nullptr;
}

DWORD IndexOf(const Line* line) { return static_cast<DWORD>(line - g_lines.data()); }

void Event(DWORD line, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
  HTAPILINE ht;
  LINEEVENT send;
  {
    std::lock_guard l(g_lock);
    if (line >= g_lines.size() || !g_lines[line].open) return;
    ht = g_lines[line].htLine;
    send = g_lineEvent;
  }
  send(ht, htCall, msg, p1, p2, p3);
}

void SetState(HDRVCALL hdCall, DWORD state, DWORD mode) {
  HTAPICALL ht;
  DWORD line, media;
  {
    std::lock_guard l(g_lock);
    auto it = g_calls.find(hdCall);
    if (it == g_calls.end()) return;
    it->second.state = state;
    it->second.mode = mode;
    ht = it->second.htCall;
    line = it->second.line;
    media = it->second.Number("media", 0);
  }
  Event(line, ht, LINE_CALLSTATE, state, mode, media);
}

HTAPICALL Announce(DWORD line, HDRVCALL hdCall, bool wait) {
  HTAPICALL ht = 0;
  Event(line, 0, LINE_NEWCALL, hdCall, reinterpret_cast<DWORD_PTR>(&ht), 0);
  for (int i = 0; wait && i < 100 && ht == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::lock_guard l(g_lock);
  if (auto it = g_calls.find(hdCall); it != g_calls.end()) it->second.htCall = ht;
  return ht;
}

namespace {

using Clock = std::chrono::steady_clock;

DWORD g_base = 0;
std::jthread g_follower;
std::condition_variable g_wake;
std::multimap<Clock::time_point, std::function<void()>> g_jobs;
bool g_stopWorker = false;
std::thread g_worker;

void WorkerLoop() {
  std::unique_lock l(g_lock);
  while (!g_stopWorker) {
    if (g_jobs.empty()) {
      g_wake.wait(l);
      continue;
    }
    auto due = g_jobs.begin()->first;
    if (Clock::now() < due) {
      g_wake.wait_until(l, due);
      continue;
    }
    auto job = std::move(g_jobs.begin()->second);
    g_jobs.erase(g_jobs.begin());
    l.unlock();
    job();
    l.lock();
  }
}

void Log(const std::string& line) {
  std::ofstream(RootFile("scripted-lines.log"), std::ios::app) << line << "\n";
}

bool HasScript() { return std::filesystem::exists(RootFile("scripted-lines.txt")); }

std::vector<Line> ReadScript() {
  std::vector<Line> lines;
  std::ifstream in(RootFile("scripted-lines.txt"));
  for (std::string text; std::getline(in, text);) {
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream parts(text);
    for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
    fields.resize(6);
    Line line;
    line.provider = fields[0];
    line.name = fields[1];
    line.numAddresses = static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 10));
    line.address = fields[3];
    line.hasDevType = true;
    line.devType = static_cast<BYTE>(std::strtoul(fields[4].c_str(), nullptr, 10));
    line.options = fields[5];
    lines.push_back(line);
  }
  return lines;
}

std::vector<Line> BuiltInLines() {
  std::vector<Line> lines(2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line& line = lines[i];
    line.provider = "Test Provider";
    line.switchInfo = "Test Switch";
    line.name = "Test Line " + std::to_string(i + 1);
    line.address = "20" + std::to_string(i + 1);
    line.stringFormat = STRINGFORMAT_ASCII;
    line.extVersion = 0x00010001;
    line.options = "steered";
  }
  return lines;
}

Line* ByDevice(DWORD device) {
  for (auto& line : g_lines)
    if (line.deviceId == device) return &line;
  return nullptr;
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

bool LineOpen(DWORD line) { return line < g_lines.size() && g_lines[line].open; }

DWORD PlainMode(DWORD state) {
  switch (state) {
    case LINECALLSTATE_OFFERING: return LINEOFFERINGMODE_ACTIVE;
    case LINECALLSTATE_CONNECTED: return LINECONNECTEDMODE_ACTIVE;
    case LINECALLSTATE_DIALTONE: return LINEDIALTONEMODE_NORMAL;
    case LINECALLSTATE_DISCONNECTED: return LINEDISCONNECTMODE_NORMAL;
    case LINECALLSTATE_BUSY: return LINEBUSYMODE_UNKNOWN;
    case LINECALLSTATE_SPECIALINFO: return LINESPECIALINFO_UNKNOWN;
    default: return 0;
  }
}

// One command of the calls script.
void Command(const std::string& text) {
  std::string verb;
  auto words = Words(text, &verb);
  const DWORD id = static_cast<DWORD>(std::strtoul(words["id"].c_str(), nullptr, 0));
  std::unique_lock lock(g_lock);
  if (verb == "call") {
    Call call;
    call.line = static_cast<DWORD>(std::strtoul(words["line"].c_str(), nullptr, 0));
    call.fields = words;
    if (!LineOpen(call.line)) return;
    g_calls[id] = call;
    lock.unlock();
    Announce(call.line, id, false);
    return;
  }
  auto it = g_calls.find(id);
  if (it == g_calls.end() || !LineOpen(it->second.line)) return;
  Call& call = it->second;
  if (verb == "state") {
    const auto state = static_cast<DWORD>(std::strtoul(words["state"].c_str(), nullptr, 0));
    const DWORD mode = words.count("mode")
                           ? static_cast<DWORD>(std::strtoul(words["mode"].c_str(), nullptr, 0))
                           : PlainMode(state);
    lock.unlock();
    SetState(id, state, mode);
  } else if (verb == "devspecific") {
    const auto value = static_cast<DWORD>(std::strtoul(words["value"].c_str(), nullptr, 0));
    const DWORD line = call.line;
    const HTAPICALL ht = call.htCall;
    lock.unlock();
    Event(line, ht, LINE_DEVSPECIFIC, value, 0, 0);
  } else if (verb == "info") {
    for (auto& [key, value] : words) call.fields[key] = value;
    const DWORD line = call.line;
    const HTAPICALL ht = call.htCall;
    lock.unlock();
    Event(line, ht, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0);
  }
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
    for (const std::string& text : commands) Command(text);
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
  LONG Finish(void* structure, int reads, const Line& line) const {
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
LONG Fill(Caps* caps, VariablePart& part, int reads, const Line& line, Caps filled) {
  const DWORD total = caps->dwTotalSize;
  const bool fits = total >= part.Needed();
  if (fits) {
    filled.dwTotalSize = total;
    *caps = filled;
  }
  return part.Finish(caps, reads, line);
}

void LogDialog(const char* name, DWORD id) {
  std::ofstream(RootFile("tuispi.log"), std::ios::app)
      << name << ' ' << getpid() << ' ' << id << '\n';
}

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
  bool idle = false;
  DWORD line = 0;
  HTAPICALL ht = 0;
  {
    std::lock_guard lock(g_lock);
    auto it = g_calls.find(hdCall);
    if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
    Log(std::string(name) + " " + std::to_string(hdCall) + " " + detail);
    result = resultKey ? static_cast<LONG>(it->second.Number(resultKey, 0)) : 0;
    complete = g_complete;
    if (resultKey && it->second.Number(std::string(resultKey) + "-idle", 0) &&
        LineOpen(it->second.line)) {
      it->second.state = LINECALLSTATE_IDLE;
      it->second.mode = 0;
      idle = true;
      line = it->second.line;
      ht = it->second.htCall;
    }
  }
  if (idle) Event(line, ht, LINE_CALLSTATE, LINECALLSTATE_IDLE, 0, 0);
  if (complete) complete(id, result);
  return static_cast<LONG>(id);
}

}  // namespace

void Schedule(DWORD delayMs, std::function<void()> job) {
  {
    std::lock_guard l(g_lock);
    g_jobs.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(job));
  }
  g_wake.notify_all();
}

void StartWorker() {
  g_stopWorker = false;
  g_worker = std::thread(WorkerLoop);
}

void StopWorker() {
  {
    std::lock_guard l(g_lock);
    g_stopWorker = true;
  }
  g_wake.notify_all();
  if (g_worker.joinable()) g_worker.join();
}

}  // namespace scripted

using namespace scripted;

extern "C" {

LONG TUISPI_providerInstall(TUISPIDLLCALLBACK, HWND, DWORD dwPermanentProviderID) {
  LogDialog("install", dwPermanentProviderID);
  return std::filesystem::exists(RootFile("refuse-install")) ? LINEERR_OPERATIONFAILED : 0;
}

LONG TUISPI_providerRemove(TUISPIDLLCALLBACK, HWND, DWORD dwPermanentProviderID) {
  LogDialog("remove", dwPermanentProviderID);
  return 0;
}

LONG TSPI_lineNegotiateTSPIVersion(DWORD dwDeviceID, DWORD, DWORD hi, LPDWORD lpdwTSPIVersion) {
  {
    std::lock_guard lock(g_lock);
    if (dwDeviceID != INITIALIZE_NEGOTIATION && !ByDevice(dwDeviceID)) return LINEERR_BADDEVICEID;
  }
  if (hi < TAPI_VERSION2_0) return LINEERR_INCOMPATIBLEAPIVERSION;
  *lpdwTSPIVersion = std::min(hi, HasScript() ? TAPI_VERSION2_0 : TAPI_VERSION2_1);
  return 0;
}

LONG TSPI_providerEnumDevices(DWORD, LPDWORD lpdwNumLines, LPDWORD lpdwNumPhones,
                              HPROVIDER hProvider, LINEEVENT lpfnLineCreateProc, PHONEEVENT) {
  std::ofstream(RootFile("provider.log"), std::ios::app) << "start\n";
  // A start that hangs, for a minute at most.
  for (int i = 0; i < 1200 && std::filesystem::exists(RootFile("stall-start")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard lock(g_lock);
  g_provider = hProvider;
  g_lineCreate = lpfnLineCreateProc;
  g_lines = HasScript() ? ReadScript() : BuiltInLines();
  *lpdwNumLines = static_cast<DWORD>(g_lines.size());
  *lpdwNumPhones = 0;
  return 0;
}

LONG TSPI_providerInit(DWORD, DWORD, DWORD dwLineDeviceIDBase, DWORD, DWORD_PTR, DWORD_PTR,
                       ASYNC_COMPLETION lpfnCompletionProc, LPDWORD) {
  {
    std::lock_guard lock(g_lock);
    g_base = dwLineDeviceIDBase;
    g_complete = lpfnCompletionProc;
    for (DWORD i = 0; i < g_lines.size(); ++i) g_lines[i].deviceId = g_base + i;
    g_stopping = false;
  }
  StartWorker();
  return 0;
}

LONG TSPI_providerShutdown(DWORD, DWORD) {
  std::ofstream(RootFile("provider.log"), std::ios::app) << "stop\n";
  if (g_follower.joinable()) {
    g_follower.request_stop();
    g_follower.join();
  }
  DWORD lines;
  {
    std::lock_guard lock(g_lock);
    g_stopping = true;
    lines = static_cast<DWORD>(g_lines.size());
  }
  FailPendingRequests();
  for (DWORD i = 0; i < lines; ++i) Event(i, 0, LINE_CLOSE, 0, 0, 0);
  StopWorker();
  std::lock_guard lock(g_lock);
  g_calls.clear();
  return 0;
}

LONG TSPI_providerCreateLineDevice(DWORD_PTR dwTempID, DWORD dwDeviceID) {
  std::lock_guard l(g_lock);
  if (dwTempID >= g_lines.size()) return LINEERR_BADDEVICEID;
  g_lines[dwTempID].deviceId = dwDeviceID;
  return 0;
}

LONG TSPI_lineNegotiateExtVersion(DWORD dwDeviceID, DWORD, DWORD, DWORD hi,
                                  LPDWORD lpdwExtVersion) {
  std::lock_guard lock(g_lock);
  Line* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  *lpdwExtVersion = line->extVersion ? line->extVersion : hi;
  return 0;
}

LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD, DWORD, LPLINEDEVCAPS caps) {
  std::lock_guard lock(g_lock);
  Line* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  Log("devcaps " + std::to_string(dwDeviceID - g_base) + " " + std::to_string(caps->dwTotalSize));
  LINEDEVCAPS filled{};
  VariablePart part(sizeof(LINEDEVCAPS));
  part.AddText(line->provider, &filled.dwProviderInfoSize, &filled.dwProviderInfoOffset);
  if (!line->switchInfo.empty())
    part.AddText(line->switchInfo, &filled.dwSwitchInfoSize, &filled.dwSwitchInfoOffset);
  part.AddText(line->name, &filled.dwLineNameSize, &filled.dwLineNameOffset);
  filled.dwStringFormat = line->stringFormat;
  filled.dwNumAddresses = line->numAddresses;
  filled.dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
  filled.dwPermanentLineID = dwDeviceID - g_base;
  return Fill(caps, part, ++line->devCapsReads, *line, filled);
}

LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD, DWORD,
                             LPLINEADDRESSCAPS caps) {
  std::lock_guard lock(g_lock);
  Line* line = ByDevice(dwDeviceID);
  if (!line) return LINEERR_BADDEVICEID;
  if (dwAddressID >= line->numAddresses) return LINEERR_INVALADDRESSID;
  Log("addresscaps " + std::to_string(dwDeviceID - g_base) + " " +
      std::to_string(caps->dwTotalSize));
  LINEADDRESSCAPS filled{};
  VariablePart part(sizeof(LINEADDRESSCAPS));
  part.AddText(line->address, &filled.dwAddressSize, &filled.dwAddressOffset);
  if (line->hasDevType)
    part.AddByte(line->devType, &filled.dwDevSpecificSize, &filled.dwDevSpecificOffset);
  filled.dwLineDeviceID = dwDeviceID;
  return Fill(caps, part, ++line->addressCapsReads, *line, filled);
}

// Announces the calls the line already has before it returns, as a provider's dispatcher may.
LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine, DWORD,
                   LINEEVENT lpfnEventProc) {
  std::vector<HDRVCALL> existing;
  DWORD index;
  {
    std::lock_guard lock(g_lock);
    Line* line = ByDevice(dwDeviceID);
    if (!line) return LINEERR_BADDEVICEID;
    Log("open " + std::to_string(dwDeviceID - g_base));
    if (line->Has("open-fails")) return LINEERR_RESOURCEUNAVAIL;
    index = IndexOf(line);
    *lphdLine = index + 1;
    g_lineEvent = lpfnEventProc;
    line->htLine = htLine;
    line->open = true;
    for (auto& [hd, call] : g_calls)
      if (call.line == index) existing.push_back(hd);
    if (!g_follower.joinable()) g_follower = std::jthread(FollowCalls);
  }
  for (HDRVCALL hd : existing) {
    Announce(index, hd, false);
    DWORD state, mode;
    {
      std::lock_guard lock(g_lock);
      state = g_calls[hd].state;
      mode = g_calls[hd].mode;
    }
    SetState(hd, state, mode);
  }
  return 0;
}

LONG TSPI_lineClose(HDRVLINE hdLine) {
  std::lock_guard lock(g_lock);
  if (g_stopping) std::ofstream(RootFile("late-calls.log"), std::ios::app) << "lineClose\n";
  Line* line = LineByHandle(hdLine);
  if (!line) return LINEERR_INVALLINEHANDLE;
  line->open = false;
  return 0;
}

LONG TSPI_lineSetStatusMessages(HDRVLINE, DWORD, DWORD) { return 0; }

LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LPLINECALLINFO info) {
  std::lock_guard lock(g_lock);
  auto it = g_calls.find(hdCall);
  if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
  const Call& call = it->second;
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
  filled.dwLineDeviceID = g_lines[call.line].deviceId;
  filled.dwMediaMode = call.Number("media", 0);
  filled.dwOrigin = call.Number("origin", LINECALLORIGIN_INTERNAL);
  filled.dwReason = call.Number("reason", LINECALLREASON_DIRECT);
  filled.dwTrunk = call.Number("trunk", 0xFFFFFFFF);
  filled.dwCallStates = call.Number("callstates", 0xFFFFFF);
  const DWORD total = info->dwTotalSize;
  if (total < part.Needed()) {
    info->dwNeededSize = part.Needed();
    info->dwUsedSize = sizeof(LINECALLINFO);
    return 0;
  }
  filled.dwTotalSize = total;
  *info = filled;
  static const Line kPlain;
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
  const bool known = g_calls.erase(hdCall) > 0;
  std::ofstream(RootFile("closed-calls.log"), std::ios::app)
      << hdCall << (known ? "" : " unknown") << '\n';
  return 0;
}

LONG TSPI_lineSetAppSpecific(HDRVCALL, DWORD) { return 0; }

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

}  // extern "C"
