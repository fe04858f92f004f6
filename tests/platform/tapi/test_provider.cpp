// A small telephony provider for the tests: two lines that complete requests from the
// provider's own thread. Tests steer it through lineDevSpecific with a text command:
//   "NOP"            complete at once, writing "DONE" into the block
//   "INCOMING"       a new offering call: LINE_NEWCALL, LINE_CALLSTATE, LINE_CALLINFO,
//   LINE_ADDRESSSTATE "SLOW <ms>"      complete only after <ms>; a shutdown before then fails it
//   with LINEERR_REINIT
//                    and closes the open lines
//   "STALL <ms>"     the next lineGetDevStatus of this line blocks for <ms>, once the file
//                    "stalling" in HARBORLINE_ROOT tells it has begun
//   "CLOSE"          LINE_CLOSE on this line
//   "CREATE"         announce a third line with LINE_CREATE
//   "TWICE"          complete the request two times
//   "DEVSTATE <bits>" LINE_LINEDEVSTATE with those states, then complete
// linePark fills the non-directed address ("7001") only as it completes, 20 ms later.
// lineMakeCall to "FAIL" makes its call and then fails the request; every lineCloseCall is
// recorded in closed-calls.log in HARBORLINE_ROOT.
// Its install and remove dialogs record the process they ran in (tuispi.log in HARBORLINE_ROOT);
// install refuses while the file "refuse-install" exists there. A lineClose once its shutdown has
// begun is recorded in late-calls.log there.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tapi/tspi.h"

namespace {

using Clock = std::chrono::steady_clock;

// A call as the provider knows it, keyed in g_calls by its driver handle. htCall is the service's
// handle and is 0 until the service has supplied one. line is an index into g_lines, not a device
// ID. For a call made with TSPI_lineMakeCall, callerId holds the dialled destination.
struct TestCall {
  HTAPICALL htCall = 0;
  DWORD line = 0;
  DWORD state = 0;
  std::u16string callerId;
};

// One line. Its driver handle is its index in g_lines plus one, so the slot has to keep its place
// while the service holds the handle.
struct TestLine {
  DWORD deviceId = 0;
  HTAPILINE htLine = 0;
  bool open = false;
  DWORD stallMs = 0;
  std::u16string forwardDest;
};

// Released before every callback into the service: the mutex is not recursive, and a callback may
// call straight back into a TSPI function that locks it.
std::mutex g_lock;
std::condition_variable g_wake;
// Sorted by due time, so begin() is the next job. Jobs with equal times keep the order in which
// they were queued.
std::multimap<Clock::time_point, std::function<void()>> g_jobs;
bool g_stop = false;
std::thread g_worker;
ASYNC_COMPLETION g_complete = nullptr;
// Set by TSPI_lineOpen together with the line's open flag. Event tests that flag first, so it does
// not call through this pointer before a line has been opened.
LINEEVENT g_lineEvent = nullptr;
LINEEVENT g_lineCreate = nullptr;
HPROVIDER g_provider = 0;
DWORD g_base = 0;
// Code that outlives a lock keeps an index into this vector, not a pointer, because "CREATE"
// appends to it and may move the elements.
std::vector<TestLine> g_lines;
std::map<HDRVCALL, TestCall> g_calls;
// Starts above 0, which leaves 0 free to mean "no call" in TSPI_lineSetupConference.
HDRVCALL g_nextCall = 100;
// Requests waiting on "SLOW". Whoever takes an ID out of this list, the timed job or the shutdown,
// is the one that completes it, so it is completed once.
std::vector<DRV_REQUESTID> g_slow;

// Queues a job for the worker thread. It takes g_lock itself, so callers must have released it.
// The wake-up is needed even when the worker already waits for another job, since the new one may
// be due sooner.
void Schedule(DWORD delayMs, std::function<void()> job) {
  {
    std::lock_guard l(g_lock);
    g_jobs.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(job));
  }
  g_wake.notify_all();
}

// Runs the jobs one at a time in due order. After each wait it looks at the queue afresh, which
// covers spurious wake-ups and jobs that arrived with an earlier time. g_stop is tested between
// jobs, so a job that has begun runs to its end.
void WorkerLoop() {
  std::unique_lock l(g_lock);
  while (!g_stop) {
    if (g_jobs.empty()) {
      g_wake.wait(l);
      continue;
    }
    auto due = g_jobs.begin()->first;
    if (Clock::now() < due) {
      g_wake.wait_until(l, due);
      continue;
    }
    // Taken out of the queue before the lock is dropped, because other threads may add jobs while
    // this one runs.
    auto job = std::move(g_jobs.begin()->second);
    g_jobs.erase(g_jobs.begin());
    // Jobs call SetState, Event and the service, all of which may need g_lock.
    l.unlock();
    job();
    l.lock();
  }
}

// Takes no lock. The pointer it returns lasts only while g_lines does not grow; an unknown device
// ID gives null.
TestLine* LineByDevice(DWORD dev) {
  for (auto& line : g_lines)
    if (line.deviceId == dev) return &line;
  return nullptr;
}

// Handle 1 is g_lines[0]; 0 and anything above the number of lines give null. Callers hold g_lock
// while they use the pointer.
TestLine* LineByHandle(HDRVLINE hd) {
  return hd >= 1 && hd <= g_lines.size() ? &g_lines[hd - 1] : nullptr;
}

// Sends a message to the service for the line at this index. The service's line handle is copied
// under the lock and the callback made after it. A message for a line that is not open is dropped.
void Event(DWORD line, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
  HTAPILINE ht;
  {
    std::lock_guard l(g_lock);
    if (!g_lines[line].open) return;
    ht = g_lines[line].htLine;
  }
  g_lineEvent(ht, htCall, msg, p1, p2, p3);
}

// Stores the state before announcing it, so a TSPI_lineGetCallStatus made from within the callback
// already sees the new one. A call that was closed in the meantime is skipped, which lets queued
// jobs outlive their call.
void SetState(HDRVCALL hd, DWORD state, DWORD mode) {
  HTAPICALL ht;
  DWORD line;
  {
    std::lock_guard l(g_lock);
    auto it = g_calls.find(hd);
    if (it == g_calls.end()) return;
    it->second.state = state;
    ht = it->second.htCall;
    line = it->second.line;
  }
  Event(line, ht, LINE_CALLSTATE, state, mode, LINEMEDIAMODE_INTERACTIVEVOICE);
}

// Completes a request from the worker thread, then moves the call on.
LONG CompleteLater(DRV_REQUESTID id, HDRVCALL hd, DWORD state, DWORD mode, DWORD delayMs = 0) {
  // The job captures by value because it runs after this function has returned. The request is
  // completed before the call changes state, and a state of 0 means completion alone.
  Schedule(delayMs, [=] {
    g_complete(id, 0);
    if (state) SetState(hd, state, mode);
  });
  // A positive request ID tells the service that the result will come through the completion
  // callback; errors are negative.
  return static_cast<LONG>(id);
}

// Runs on the worker thread, so no other job runs while it waits for the service's handle, up to
// 100 times 10 ms. Without a handle it gives up and sends no state.
void Incoming(DWORD line) {
  HDRVCALL hd;
  {
    std::lock_guard l(g_lock);
    hd = g_nextCall++;
    // Entered before LINE_NEWCALL goes out, so the service can already ask about the call while it
    // handles that message.
    g_calls[hd] = TestCall{0, line, 0, u"Zo\u00EB 555"};
  }
  HTAPICALL ht = 0;
  Event(line, 0, LINE_NEWCALL, hd, reinterpret_cast<DWORD_PTR>(&ht), 0);
  // The service writes its handle back; poll for it as a provider must.
  for (int i = 0; i < 100 && ht == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ht == 0) return;
  {
    std::lock_guard l(g_lock);
    // SetState takes the handle from the table, so it has to be stored before the offering is
    // announced.
    g_calls[hd].htCall = ht;
  }
  SetState(hd, LINECALLSTATE_OFFERING, LINEOFFERINGMODE_ACTIVE);
  // The message only says that the caller ID changed; the text itself is fetched with
  // TSPI_lineGetCallInfo.
  Event(line, ht, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0);
  Event(line, 0, LINE_ADDRESSSTATE, 0, LINEADDRESSSTATE_INUSEONE, 0);
}

// Appends the text with its terminator and records where it went. Offsets are positions in buf, so
// buf must begin with as many bytes as the fixed structure has. A text that would pass total is
// left out, and its size and offset stay as they were.
void AppendWide(std::vector<char>& buf, DWORD total, const std::u16string& text, DWORD* size,
                DWORD* offset) {
  DWORD bytes = static_cast<DWORD>((text.size() + 1) * 2);
  DWORD at = static_cast<DWORD>(buf.size());
  if (at + bytes > total) return;
  buf.resize(at + bytes);
  std::memcpy(buf.data() + at, text.c_str(), bytes);
  *size = bytes;
  *offset = at;
}

// Bytes including the terminator: "7001" takes (4 + 1) * 2 = 10.
DWORD WideSize(const std::u16string& s) { return static_cast<DWORD>((s.size() + 1) * 2); }

// Falls back to the current directory when HARBORLINE_ROOT is not set.
std::filesystem::path RootFile(const char* name) {
  const char* root = std::getenv("HARBORLINE_ROOT");
  return std::filesystem::path(root ? root : ".") / name;
}

void LogDialog(const char* name, DWORD id) {
  std::ofstream(RootFile("tuispi.log"), std::ios::app)
      << name << ' ' << getpid() << ' ' << id << '\n';
}

}  // namespace

extern "C" {

// Logs before it looks for the refusal file, so a refused install is recorded too.
LONG TUISPI_providerInstall(TUISPIDLLCALLBACK, HWND, DWORD dwPermanentProviderID) {
  LogDialog("install", dwPermanentProviderID);
  return std::filesystem::exists(RootFile("refuse-install")) ? LINEERR_OPERATIONFAILED : 0;
}

LONG TUISPI_providerRemove(TUISPIDLLCALLBACK, HWND, DWORD dwPermanentProviderID) {
  LogDialog("remove", dwPermanentProviderID);
  return 0;
}

// The special ID INITIALIZE_NEGOTIATION is accepted without a lookup, as the lines have no device
// IDs before TSPI_providerInit. The answer is the lower of hi and 2.1; a hi below 2.0 is refused.
LONG TSPI_lineNegotiateTSPIVersion(DWORD dwDeviceID, DWORD lo, DWORD hi, LPDWORD lpdwTSPIVersion) {
  if (dwDeviceID != INITIALIZE_NEGOTIATION && !LineByDevice(dwDeviceID)) return LINEERR_BADDEVICEID;
  if (hi < TAPI_VERSION2_0) return LINEERR_INCOMPATIBLEAPIVERSION;
  *lpdwTSPIVersion = std::min(hi, TAPI_VERSION2_1);
  return 0;
}

// Has to run before TSPI_providerInit, which numbers the lines created here.
LONG TSPI_providerEnumDevices(DWORD, LPDWORD lpdwNumLines, LPDWORD lpdwNumPhones,
                              HPROVIDER hProvider, LINEEVENT lpfnLineCreateProc, PHONEEVENT) {
  std::ofstream(RootFile("provider.log"), std::ios::app) << "start\n";
  // A start that hangs, for a minute at most.
  for (int i = 0; i < 1200 && std::filesystem::exists(RootFile("stall-start")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_provider = hProvider;
  g_lineCreate = lpfnLineCreateProc;
  // Replaces the lines of an earlier start, including one added by "CREATE".
  g_lines.assign(2, TestLine{});
  *lpdwNumLines = 2;
  *lpdwNumPhones = 0;
  return 0;
}

// Numbers the lines from the base the service assigned, so base 4 gives devices 4 and 5, and then
// starts the worker.
LONG TSPI_providerInit(DWORD, DWORD, DWORD dwLineDeviceIDBase, DWORD, DWORD_PTR, DWORD_PTR,
                       ASYNC_COMPLETION lpfnCompletionProc, LPDWORD) {
  g_base = dwLineDeviceIDBase;
  g_complete = lpfnCompletionProc;
  for (DWORD i = 0; i < g_lines.size(); ++i) g_lines[i].deviceId = g_base + i;
  // Cleared before the thread starts; left set by an earlier shutdown, it would end the worker at
  // once.
  g_stop = false;
  g_worker = std::thread(WorkerLoop);
  return 0;
}

// Fails the slow requests and closes the open lines first, then stops the worker. g_lock is free
// during the callbacks and the join, since the running job may need it to finish.
LONG TSPI_providerShutdown(DWORD, DWORD) {
  std::ofstream(RootFile("provider.log"), std::ios::app) << "stop\n";
  std::vector<DRV_REQUESTID> pending;
  {
    std::lock_guard l(g_lock);
    g_stop = true;
    // Emptying the list under the lock means a "SLOW" job that comes due now finds its ID gone and
    // does not complete it again.
    pending.swap(g_slow);
  }
  for (auto id : pending) g_complete(id, LINEERR_REINIT);
  for (DWORD i = 0; i < g_lines.size(); ++i) Event(i, 0, LINE_CLOSE, 0, 0, 0);
  g_wake.notify_all();
  // Joining a thread that was never started would throw, hence the test.
  if (g_worker.joinable()) g_worker.join();
  return 0;
}

// The second half of "CREATE": dwTempID is the g_lines index sent with LINE_CREATE, and the slot
// now gets its real device ID, so LineByDevice can find it.
LONG TSPI_providerCreateLineDevice(DWORD_PTR dwTempID, DWORD dwDeviceID) {
  std::lock_guard l(g_lock);
  if (dwTempID >= g_lines.size()) return LINEERR_BADDEVICEID;
  g_lines[dwTempID].deviceId = dwDeviceID;
  return 0;
}

LONG TSPI_lineNegotiateExtVersion(DWORD dwDeviceID, DWORD, DWORD, DWORD, LPDWORD lpdwExtVersion) {
  if (!LineByDevice(dwDeviceID)) return LINEERR_OPERATIONFAILED;
  *lpdwExtVersion = 0x00010001;
  return 0;
}

// The fixed fields are filled in every case, the texts only if the block has room for all of them.
// Too small a block still returns 0, and dwNeededSize tells the caller how much to bring next
// time.
LONG TSPI_lineGetDevCaps(DWORD dwDeviceID, DWORD, DWORD, LPLINEDEVCAPS caps) {
  TestLine* line = LineByDevice(dwDeviceID);
  if (!line) return LINEERR_OPERATIONFAILED;
  const std::u16string provider = u"Test Provider", sw = u"Test Switch";
  std::u16string name =
      u"Test Line " + std::u16string(1, static_cast<char16_t>(u'1' + (dwDeviceID - g_base)));
  caps->dwNeededSize = sizeof(LINEDEVCAPS) + WideSize(provider) + WideSize(sw) + WideSize(name);
  caps->dwUsedSize = sizeof(LINEDEVCAPS);
  caps->dwNumAddresses = 1;
  caps->dwStringFormat = STRINGFORMAT_ASCII;
  caps->dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE;
  if (caps->dwTotalSize < caps->dwNeededSize) return 0;
  // A scratch copy whose blank head only makes the offsets come out right. Just the part after the
  // head is copied back, so the fields already set in caps survive.
  std::vector<char> buf(sizeof(LINEDEVCAPS));
  AppendWide(buf, caps->dwTotalSize, provider, &caps->dwProviderInfoSize,
             &caps->dwProviderInfoOffset);
  AppendWide(buf, caps->dwTotalSize, sw, &caps->dwSwitchInfoSize, &caps->dwSwitchInfoOffset);
  AppendWide(buf, caps->dwTotalSize, name, &caps->dwLineNameSize, &caps->dwLineNameOffset);
  std::memcpy(reinterpret_cast<char*>(caps) + sizeof(LINEDEVCAPS), buf.data() + sizeof(LINEDEVCAPS),
              buf.size() - sizeof(LINEDEVCAPS));
  caps->dwUsedSize = static_cast<DWORD>(buf.size());
  return 0;
}

// Works like TSPI_lineGetDevCaps, with one text and address 0 as the only address. With base 4,
// device 5 has the address "202".
LONG TSPI_lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD, DWORD,
                             LPLINEADDRESSCAPS caps) {
  if (!LineByDevice(dwDeviceID)) return LINEERR_OPERATIONFAILED;
  if (dwAddressID != 0) return LINEERR_INVALADDRESSID;
  std::u16string address =
      u"20" + std::u16string(1, static_cast<char16_t>(u'1' + (dwDeviceID - g_base)));
  caps->dwLineDeviceID = dwDeviceID;
  caps->dwNeededSize = sizeof(LINEADDRESSCAPS) + WideSize(address);
  caps->dwUsedSize = sizeof(LINEADDRESSCAPS);
  if (caps->dwTotalSize < caps->dwNeededSize) return 0;
  std::vector<char> buf(sizeof(LINEADDRESSCAPS));
  AppendWide(buf, caps->dwTotalSize, address, &caps->dwAddressSize, &caps->dwAddressOffset);
  std::memcpy(reinterpret_cast<char*>(caps) + sizeof(LINEADDRESSCAPS),
              buf.data() + sizeof(LINEADDRESSCAPS), buf.size() - sizeof(LINEADDRESSCAPS));
  caps->dwUsedSize = static_cast<DWORD>(buf.size());
  return 0;
}

// Announces the calls the line already has before it returns, as a provider's dispatcher may.
LONG TSPI_lineOpen(DWORD dwDeviceID, HTAPILINE htLine, LPHDRVLINE lphdLine, DWORD,
                   LINEEVENT lpfnEventProc) {
  // Collected under the lock and announced after it, because Event locks g_lock itself.
  std::vector<HDRVCALL> existing;
  DWORD index;
  {
    std::lock_guard l(g_lock);
    TestLine* line = LineByDevice(dwDeviceID);
    if (!line) return LINEERR_RESOURCEUNAVAIL;
    g_lineEvent = lpfnEventProc;
    line->htLine = htLine;
    // Set before the calls are announced, since Event drops messages for a line that is not open.
    line->open = true;
    index = static_cast<DWORD>(line - g_lines.data());
    *lphdLine = index + 1;
    for (auto& [hd, call] : g_calls)
      if (call.line == index) existing.push_back(hd);
  }
  for (HDRVCALL hd : existing) {
    HTAPICALL ht = 0;
    Event(index, 0, LINE_NEWCALL, hd, reinterpret_cast<DWORD_PTR>(&ht), 0);
    DWORD state;
    {
      std::lock_guard l(g_lock);
      // Stored first so that the state message below carries the service's new handle. The state
      // itself is repeated unchanged.
      g_calls[hd].htCall = ht;
      state = g_calls[hd].state;
    }
    SetState(hd, state, 0);
  }
  return 0;
}

// Only stops the line's messages. Its calls stay in g_calls, so a later TSPI_lineOpen announces
// them again.
LONG TSPI_lineClose(HDRVLINE hdLine) {
  std::lock_guard l(g_lock);
  if (g_stop) std::ofstream(RootFile("late-calls.log"), std::ios::app) << "lineClose\n";
  TestLine* line = LineByHandle(hdLine);
  if (!line) return LINEERR_INVALLINEHANDLE;
  line->open = false;
  return 0;
}

// The requested masks are not kept: Event sends its messages whatever was asked for.
LONG TSPI_lineSetStatusMessages(HDRVLINE, DWORD, DWORD) { return 0; }

LONG TSPI_lineGetLineDevStatus(HDRVLINE hdLine, LPLINEDEVSTATUS status) {
  DWORD stall = 0;
  {
    std::lock_guard l(g_lock);
    TestLine* line = LineByHandle(hdLine);
    if (!line) return LINEERR_INVALLINEHANDLE;
    // Takes the delay and resets it in one step, so a "STALL" holds up a single call.
    std::swap(stall, line->stallMs);
  }
  // Sleeps without g_lock, so the worker and requests on other threads carry on meanwhile.
  if (stall) {
    std::ofstream(RootFile("stalling")).put('x');
    std::this_thread::sleep_for(std::chrono::milliseconds(stall));
  }
  status->dwNeededSize = status->dwUsedSize = sizeof(LINEDEVSTATUS);
  status->dwDevStatusFlags = LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE;
  return 0;
}

// The device-specific part is "STATUS"; a forward set with lineForward shows as one entry.
LONG TSPI_lineGetAddressStatus(HDRVLINE hdLine, DWORD, LPLINEADDRESSSTATUS status) {
  std::lock_guard l(g_lock);
  TestLine* line = LineByHandle(hdLine);
  if (!line) return LINEERR_INVALLINEHANDLE;
  const char dev[] = "STATUS";
  // A forward takes one LINEFORWARD entry with its text right behind it; the destination "201"
  // adds 8 bytes to the entry.
  DWORD forward = line->forwardDest.empty()
                      ? 0
                      : static_cast<DWORD>(sizeof(LINEFORWARD) + WideSize(line->forwardDest));
  status->dwNeededSize = sizeof(LINEADDRESSSTATUS) + sizeof dev + forward;
  status->dwUsedSize = sizeof(LINEADDRESSSTATUS);
  if (status->dwTotalSize < status->dwNeededSize) return 0;
  auto* base = reinterpret_cast<char*>(status);
  DWORD at = sizeof(LINEADDRESSSTATUS);
  std::memcpy(base + at, dev, sizeof dev);
  status->dwDevSpecificSize = sizeof dev;
  status->dwDevSpecificOffset = at;
  at += sizeof dev;
  if (forward) {
    // The destination offset counts from the start of the status structure, not from this entry.
    LINEFORWARD entry{LINEFORWARDMODE_UNCOND,
                      0,
                      0,
                      0,
                      WideSize(line->forwardDest),
                      static_cast<DWORD>(at + sizeof(LINEFORWARD))};
    // Copied bytewise because the 7 bytes of "STATUS" before it leave the position unaligned for a
    // LINEFORWARD.
    std::memcpy(base + at, &entry, sizeof entry);
    std::memcpy(base + at + sizeof entry, line->forwardDest.c_str(), entry.dwDestAddressSize);
    status->dwForwardNumEntries = 1;
    status->dwForwardSize = forward;
    status->dwForwardOffset = at;
    at += forward;
  }
  status->dwUsedSize = at;
  return 0;
}

// A block too small for the caller's text gets the fixed fields and the needed size; the caller ID
// flag is set only along with the text.
LONG TSPI_lineGetCallInfo(HDRVCALL hdCall, LPLINECALLINFO info) {
  std::lock_guard l(g_lock);
  auto it = g_calls.find(hdCall);
  if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
  info->dwLineDeviceID = g_lines[it->second.line].deviceId;
  info->dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
  info->dwOrigin = LINECALLORIGIN_EXTERNAL;
  info->dwNeededSize = sizeof(LINECALLINFO) + WideSize(it->second.callerId);
  info->dwUsedSize = sizeof(LINECALLINFO);
  if (info->dwTotalSize < info->dwNeededSize) return 0;
  info->dwCallerIDFlags = LINECALLPARTYID_ADDRESS;
  info->dwCallerIDSize = WideSize(it->second.callerId);
  info->dwCallerIDOffset = sizeof(LINECALLINFO);
  std::memcpy(reinterpret_cast<char*>(info) + sizeof(LINECALLINFO), it->second.callerId.c_str(),
              info->dwCallerIDSize);
  info->dwUsedSize = info->dwNeededSize;
  return 0;
}

LONG TSPI_lineGetCallStatus(HDRVCALL hdCall, LPLINECALLSTATUS status) {
  std::lock_guard l(g_lock);
  auto it = g_calls.find(hdCall);
  if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
  status->dwNeededSize = status->dwUsedSize = sizeof(LINECALLSTATUS);
  status->dwCallState = it->second.state;
  return 0;
}

// Removes the call, after which SetState ignores jobs still queued for it. An unknown handle also
// returns 0 but is logged as such, so closing call 100 twice leaves "100" and then "100 unknown".
LONG TSPI_lineCloseCall(HDRVCALL hdCall) {
  std::lock_guard l(g_lock);
  const bool known = g_calls.erase(hdCall) > 0;
  std::ofstream(RootFile("closed-calls.log"), std::ios::app)
      << hdCall << (known ? "" : " unknown") << '\n';
  return 0;
}

LONG TSPI_lineMakeCall(DRV_REQUESTID id, HDRVLINE hdLine, HTAPICALL htCall, LPHDRVCALL lphdCall,
                       LPCWSTR dest, DWORD, const LINECALLPARAMS*) {
  HDRVCALL hd;
  {
    std::lock_guard l(g_lock);
    TestLine* line = LineByHandle(hdLine);
    if (!line) return LINEERR_INVALLINEHANDLE;
    hd = g_nextCall++;
    // Entered for "FAIL" as well, so that call exists and has a handle although its request fails.
    g_calls[hd] = TestCall{htCall, static_cast<DWORD>(line - g_lines.data()), 0, dest ? dest : u""};
  }
  *lphdCall = hd;
  // The call's handle is already written by now, before the worker can complete the request. The
  // failure sends no call state.
  if (dest && std::u16string_view(dest) == u"FAIL") {
    Schedule(0, [=] { g_complete(id, LINEERR_OPERATIONFAILED); });
    return static_cast<LONG>(id);
  }
  return CompleteLater(id, hd, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
}

// A bad handle is reported at once and gets no completion. The lock is released before
// CompleteLater, which needs it to queue the job.
LONG TSPI_lineAnswer(DRV_REQUESTID id, HDRVCALL hdCall, LPCSTR, DWORD) {
  {
    std::lock_guard l(g_lock);
    if (!g_calls.count(hdCall)) return LINEERR_INVALCALLHANDLE;
  }
  return CompleteLater(id, hdCall, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
}

// The call goes idle but stays in g_calls until TSPI_lineCloseCall, so its state can still be
// read.
LONG TSPI_lineDrop(DRV_REQUESTID id, HDRVCALL hdCall, LPCSTR, DWORD) {
  {
    std::lock_guard l(g_lock);
    if (!g_calls.count(hdCall)) return LINEERR_INVALCALLHANDLE;
  }
  return CompleteLater(id, hdCall, LINECALLSTATE_IDLE, 0);
}

LONG TSPI_lineHold(DRV_REQUESTID id, HDRVCALL hdCall) {
  {
    std::lock_guard l(g_lock);
    if (!g_calls.count(hdCall)) return LINEERR_INVALCALLHANDLE;
  }
  return CompleteLater(id, hdCall, LINECALLSTATE_ONHOLD, 0);
}

// The conference call waits for its parties; the call it started from joins it at once.
LONG TSPI_lineSetupConference(DRV_REQUESTID id, HDRVCALL hdCall, HDRVLINE hdLine,
                              HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                              HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall, DWORD,
                              const LINECALLPARAMS*) {
  HDRVCALL conf, consult;
  {
    std::lock_guard l(g_lock);
    DWORD line;
    // Without a starting call the conference is set up on hdLine; otherwise it takes the line of
    // that call and hdLine is not looked at.
    if (hdCall) {
      auto it = g_calls.find(hdCall);
      if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
      line = it->second.line;
    } else {
      TestLine* tl = LineByHandle(hdLine);
      if (!tl) return LINEERR_INVALLINEHANDLE;
      line = static_cast<DWORD>(tl - g_lines.data());
    }
    conf = g_nextCall++;
    consult = g_nextCall++;
    g_calls[conf] = TestCall{htConfCall, line, 0, u""};
    g_calls[consult] = TestCall{htConsultCall, line, 0, u""};
  }
  *lphdConfCall = conf;
  *lphdConsultCall = consult;
  Schedule(0, [=] {
    g_complete(id, 0);
    // For a conferenced call the mode parameter carries the service's handle of the conference it
    // joined.
    if (hdCall) SetState(hdCall, LINECALLSTATE_CONFERENCED, htConfCall);
    SetState(conf, LINECALLSTATE_ONHOLDPENDCONF, 0);
    SetState(consult, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL);
  });
  return static_cast<LONG>(id);
}

LONG TSPI_lineAddToConference(DRV_REQUESTID id, HDRVCALL hdConfCall, HDRVCALL hdConsultCall) {
  HTAPICALL htConf;
  {
    std::lock_guard l(g_lock);
    if (!g_calls.count(hdConfCall) || !g_calls.count(hdConsultCall)) return LINEERR_INVALCALLHANDLE;
    // Read now, under the lock, for the job to pass on as the conference that the consultation
    // call joins.
    htConf = g_calls[hdConfCall].htCall;
  }
  Schedule(0, [=] {
    g_complete(id, 0);
    SetState(hdConsultCall, LINECALLSTATE_CONFERENCED, htConf);
    SetState(hdConfCall, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  });
  return static_cast<LONG>(id);
}

// Each request replaces the line's forward, and a null or empty list removes it. Only the first
// entry is used.
LONG TSPI_lineForward(DRV_REQUESTID id, HDRVLINE hdLine, DWORD, DWORD, const LINEFORWARDLIST* list,
                      DWORD, HTAPICALL, LPHDRVCALL, const LINECALLPARAMS*) {
  {
    std::lock_guard l(g_lock);
    TestLine* line = LineByHandle(hdLine);
    if (!line) return LINEERR_INVALLINEHANDLE;
    line->forwardDest.clear();
    if (list && list->dwNumEntries > 0) {
      const LINEFORWARD& e = list->ForwardList[0];
      const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(list) +
                                                           e.dwDestAddressOffset);
      // The size is in bytes and may count the terminator: "201" with its zero is 8 bytes, so 4
      // units, and the loop below strips the zero. WideSize adds it back when the forward is
      // reported.
      line->forwardDest.assign(text, e.dwDestAddressSize / 2);
      while (!line->forwardDest.empty() && line->forwardDest.back() == u'\0')
        line->forwardDest.pop_back();
    }
  }
  Schedule(0, [id] { g_complete(id, 0); });
  return static_cast<LONG>(id);
}

LONG TSPI_linePark(DRV_REQUESTID id, HDRVCALL hdCall, DWORD, LPCWSTR, LPVARSTRING lpNonDirAddress) {
  {
    std::lock_guard l(g_lock);
    if (!g_calls.count(hdCall)) return LINEERR_INVALCALLHANDLE;
  }
  // The caller's block is written on the worker thread, so it must stay valid until the request
  // completes. It is filled before g_complete, which tells the service that it may read it.
  Schedule(20, [id, lpNonDirAddress] {
    if (lpNonDirAddress) {
      const std::u16string text = u"7001";
      lpNonDirAddress->dwNeededSize = static_cast<DWORD>(sizeof(VARSTRING) + WideSize(text));
      // If the block is too small only dwNeededSize is set, and the request still completes with
      // 0.
      if (lpNonDirAddress->dwTotalSize >= lpNonDirAddress->dwNeededSize) {
        lpNonDirAddress->dwUsedSize = lpNonDirAddress->dwNeededSize;
        lpNonDirAddress->dwStringFormat = STRINGFORMAT_UNICODE;
        lpNonDirAddress->dwStringSize = WideSize(text);
        lpNonDirAddress->dwStringOffset = sizeof(VARSTRING);
        std::memcpy(reinterpret_cast<char*>(lpNonDirAddress) + sizeof(VARSTRING), text.c_str(),
                    WideSize(text));
      }
    }
    g_complete(id, 0);
  });
  return static_cast<LONG>(id);
}

LONG TSPI_lineDevSpecific(DRV_REQUESTID id, HDRVLINE hdLine, DWORD dwAddressID, HDRVCALL,
                          LPVOID lpParams, DWORD dwSize) {
  if (dwAddressID != 0) return LINEERR_INVALADDRESSID;
  DWORD index;
  {
    std::lock_guard l(g_lock);
    TestLine* line = LineByHandle(hdLine);
    if (!line) return LINEERR_INVALLINEHANDLE;
    index = static_cast<DWORD>(line - g_lines.data());
  }
  // The length is bounded by dwSize, so the command needs no terminator.
  std::string command(static_cast<const char*>(lpParams),
                      strnlen(static_cast<const char*>(lpParams), dwSize));
  DWORD arg = 0;
  // Splits "SLOW 200" into "SLOW" and 200; a command without a space has the argument 0.
  if (auto space = command.find(' '); space != std::string::npos) {
    arg = static_cast<DWORD>(std::stoul(command.substr(space + 1)));
    command.resize(space);
  }
  if (command == "NOP") {
    // Needs five bytes for "DONE" and its zero, so a shorter block is left as it was. The
    // completion below comes before this function has returned the ID.
    if (dwSize >= 5) std::memcpy(lpParams, "DONE", 5);
    g_complete(id, 0);
  } else if (command == "SLOW") {
    {
      std::lock_guard l(g_lock);
      // Listed before the job is queued; otherwise a job due at once could miss its ID and not
      // complete it.
      g_slow.push_back(id);
    }
    Schedule(arg, [id] {
      {
        std::lock_guard l(g_lock);
        // The shutdown has already completed this request with LINEERR_REINIT.
        if (std::erase(g_slow, id) == 0) return;
      }
      g_complete(id, 0);
    });
  } else if (command == "STALL") {
    {
      std::lock_guard l(g_lock);
      // Set before the completion, so a status call made after it is sure to meet the delay.
      g_lines[index].stallMs = arg;
    }
    g_complete(id, 0);
  } else if (command == "INCOMING") {
    Schedule(0, [id, index] {
      // Completed first, since Incoming may wait up to a second for the service.
      g_complete(id, 0);
      Incoming(index);
    });
  } else if (command == "CLOSE") {
    Schedule(0, [id, index] {
      g_complete(id, 0);
      Event(index, 0, LINE_CLOSE, 0, 0, 0);
    });
  } else if (command == "TWICE") {
    Schedule(0, [id] {
      g_complete(id, 0);
      // The second result differs from the first, so a test can tell which one was taken.
      g_complete(id, LINEERR_OPERATIONFAILED);
    });
  } else if (command == "DEVSTATE") {
    Schedule(0, [id, index, arg] {
      // Sent before the completion, so the message has gone out by the time the requester hears
      // back.
      Event(index, 0, LINE_LINEDEVSTATE, arg, 0, 0);
      g_complete(id, 0);
    });
  } else if (command == "CREATE") {
    DWORD temp;
    {
      std::lock_guard l(g_lock);
      temp = static_cast<DWORD>(g_lines.size());
      TestLine created;
      // A stand-by ID until TSPI_providerCreateLineDevice assigns the real one.
      created.deviceId = 0xFFFFFFFF;
      g_lines.push_back(created);
    }
    Schedule(0, [id, temp] {
      g_complete(id, 0);
      // Passes the slot's index as the temporary ID, which the service hands back to
      // TSPI_providerCreateLineDevice.
      g_lineCreate(0, 0, LINE_CREATE, g_provider, temp, 0);
    });
  } else {
    // An unknown command fails at once, with no completion to follow.
    return LINEERR_OPERATIONUNAVAIL;
  }
  return static_cast<LONG>(id);
}

}  // extern "C"
