// The requests of the lines with the option "steered" (the built-in lines have it); other lines
// answer them as a provider without them would. Tests steer these lines through lineDevSpecific
// with a text command:
//   "NOP"            complete at once, writing "DONE" into the block
//   "INCOMING"       a new offering call: LINE_NEWCALL, LINE_CALLSTATE, LINE_CALLINFO,
//                    LINE_ADDRESSSTATE
//   "SLOW <ms>"      complete only after <ms>; a shutdown before then fails it with LINEERR_REINIT
//                    and closes the open lines
//   "STALL <ms>"     the next lineGetDevStatus of this line blocks for <ms>, once the file
//                    "stalling" in HARBORLINE_ROOT tells it has begun
//   "CLOSE"          LINE_CLOSE on this line
//   "CREATE"         announce a third line with LINE_CREATE
//   "TWICE"          complete the request two times
//   "DEVSTATE <bits>" LINE_LINEDEVSTATE with those states, then complete
// Their calls complete lineMakeCall, lineAnswer, lineDrop, lineHold and the conference requests
// from the provider's own thread and move on to the state each asks for. linePark fills the
// non-directed address ("7001") only as it completes, 20 ms later. lineMakeCall to "FAIL" makes
// its call and then fails the request.
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include "scripted_provider.h"

namespace scripted {
namespace {

std::vector<DRV_REQUESTID> g_slow;
HDRVCALL g_nextCall = 100;

DWORD WideSize(const std::u16string& s) { return static_cast<DWORD>((s.size() + 1) * 2); }

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

// A call of a steered line: an external voice call whose caller is the given party.
HDRVCALL NewCall(DWORD line, HTAPICALL htCall, const std::string& caller) {
  const HDRVCALL hd = g_nextCall++;
  Call& call = g_calls[hd];
  call.htCall = htCall;
  call.line = line;
  call.state = 0;
  call.fields = {{"caller", caller},
                 {"media", std::to_string(LINEMEDIAMODE_INTERACTIVEVOICE)},
                 {"origin", std::to_string(LINECALLORIGIN_EXTERNAL)},
                 {"reason", "0"},
                 {"trunk", "0"},
                 {"callstates", "0"}};
  return hd;
}

// The call, when its line is steered.
Call* SteeredCall(HDRVCALL hdCall) {
  auto it = g_calls.find(hdCall);
  if (it == g_calls.end() || !g_lines.at(it->second.line).Has("steered")) return nullptr;
  return &it->second;
}

// A steered line, or the result for a request that is no line's, or one it does not answer.
LONG CheckLine(HDRVLINE hdLine) {
  Line* line = LineByHandle(hdLine);
  if (!line) return LINEERR_INVALLINEHANDLE;
  return line->Has("steered") ? 0 : LINEERR_OPERATIONUNAVAIL;
}

LONG CheckCall(HDRVCALL hdCall) {
  auto it = g_calls.find(hdCall);
  if (it == g_calls.end()) return LINEERR_INVALCALLHANDLE;
  return SteeredCall(hdCall) ? 0 : LINEERR_OPERATIONUNAVAIL;
}

// Completes a request from the worker thread, then moves the call on.
LONG CompleteLater(DRV_REQUESTID id, HDRVCALL hd, DWORD state, DWORD mode, DWORD delayMs = 0) {
  Schedule(delayMs, [=] {
    g_complete(id, 0);
    if (state) SetState(hd, state, mode);
  });
  return static_cast<LONG>(id);
}

void Incoming(DWORD line) {
  HDRVCALL hd;
  {
    std::lock_guard l(g_lock);
    hd = NewCall(line, 0, "Zo\xEB 555");
  }
  HTAPICALL ht = Announce(line, hd, true);
  if (ht == 0) return;
  SetState(hd, LINECALLSTATE_OFFERING, LINEOFFERINGMODE_ACTIVE);
  Event(line, ht, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0);
  Event(line, 0, LINE_ADDRESSSTATE, 0, LINEADDRESSSTATE_INUSEONE, 0);
}

}  // namespace

void FailPendingRequests() {
  std::vector<DRV_REQUESTID> pending;
  {
    std::lock_guard l(g_lock);
    pending.swap(g_slow);
  }
  for (auto id : pending) g_complete(id, LINEERR_REINIT);
}

}  // namespace scripted

using namespace scripted;

extern "C" {

LONG TSPI_lineGetLineDevStatus(HDRVLINE hdLine, LPLINEDEVSTATUS status) {
  DWORD stall = 0;
  {
    std::lock_guard l(g_lock);
    if (LONG r = CheckLine(hdLine)) return r;
    std::swap(stall, LineByHandle(hdLine)->stallMs);
  }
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
  if (LONG r = CheckLine(hdLine)) return r;
  Line* line = LineByHandle(hdLine);
  const char dev[] = "STATUS";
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
    LINEFORWARD entry{LINEFORWARDMODE_UNCOND,
                      0,
                      0,
                      0,
                      WideSize(line->forwardDest),
                      static_cast<DWORD>(at + sizeof(LINEFORWARD))};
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

LONG TSPI_lineMakeCall(DRV_REQUESTID id, HDRVLINE hdLine, HTAPICALL htCall, LPHDRVCALL lphdCall,
                       LPCWSTR dest, DWORD, const LINECALLPARAMS*) {
  HDRVCALL hd;
  {
    std::lock_guard l(g_lock);
    if (LONG r = CheckLine(hdLine)) return r;
    hd = NewCall(IndexOf(LineByHandle(hdLine)), htCall, Narrow(dest ? dest : u""));
  }
  *lphdCall = hd;
  if (dest && std::u16string_view(dest) == u"FAIL") {
    Schedule(0, [=] { g_complete(id, LINEERR_OPERATIONFAILED); });
    return static_cast<LONG>(id);
  }
  return CompleteLater(id, hd, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
}

LONG TSPI_lineAnswer(DRV_REQUESTID id, HDRVCALL hdCall, LPCSTR, DWORD) {
  {
    std::lock_guard l(g_lock);
    if (LONG r = CheckCall(hdCall)) return r;
  }
  return CompleteLater(id, hdCall, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
}

LONG TSPI_lineDrop(DRV_REQUESTID id, HDRVCALL hdCall, LPCSTR, DWORD) {
  {
    std::lock_guard l(g_lock);
    if (LONG r = CheckCall(hdCall)) return r;
  }
  return CompleteLater(id, hdCall, LINECALLSTATE_IDLE, 0);
}

LONG TSPI_lineHold(DRV_REQUESTID id, HDRVCALL hdCall) {
  {
    std::lock_guard l(g_lock);
    if (LONG r = CheckCall(hdCall)) return r;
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
    if (hdCall) {
      if (LONG r = CheckCall(hdCall)) return r;
      line = g_calls[hdCall].line;
    } else {
      if (LONG r = CheckLine(hdLine)) return r;
      line = IndexOf(LineByHandle(hdLine));
    }
    conf = NewCall(line, htConfCall, "");
    consult = NewCall(line, htConsultCall, "");
  }
  *lphdConfCall = conf;
  *lphdConsultCall = consult;
  Schedule(0, [=] {
    g_complete(id, 0);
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
    if (LONG r = CheckCall(hdConfCall)) return r;
    if (LONG r = CheckCall(hdConsultCall)) return r;
    htConf = g_calls[hdConfCall].htCall;
  }
  Schedule(0, [=] {
    g_complete(id, 0);
    SetState(hdConsultCall, LINECALLSTATE_CONFERENCED, htConf);
    SetState(hdConfCall, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
  });
  return static_cast<LONG>(id);
}

LONG TSPI_lineForward(DRV_REQUESTID id, HDRVLINE hdLine, DWORD, DWORD, const LINEFORWARDLIST* list,
                      DWORD, HTAPICALL, LPHDRVCALL, const LINECALLPARAMS*) {
  {
    std::lock_guard l(g_lock);
    if (LONG r = CheckLine(hdLine)) return r;
    Line* line = LineByHandle(hdLine);
    line->forwardDest.clear();
    if (list && list->dwNumEntries > 0) {
      const LINEFORWARD& e = list->ForwardList[0];
      const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(list) +
                                                           e.dwDestAddressOffset);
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
    if (LONG r = CheckCall(hdCall)) return r;
  }
  Schedule(20, [id, lpNonDirAddress] {
    if (lpNonDirAddress) {
      const std::u16string text = u"7001";
      lpNonDirAddress->dwNeededSize = static_cast<DWORD>(sizeof(VARSTRING) + WideSize(text));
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
    if (LONG r = CheckLine(hdLine)) return r;
    index = IndexOf(LineByHandle(hdLine));
  }
  std::string command(static_cast<const char*>(lpParams),
                      strnlen(static_cast<const char*>(lpParams), dwSize));
  DWORD arg = 0;
  if (auto space = command.find(' '); space != std::string::npos) {
    arg = static_cast<DWORD>(std::stoul(command.substr(space + 1)));
    command.resize(space);
  }
  if (command == "NOP") {
    if (dwSize >= 5) std::memcpy(lpParams, "DONE", 5);
    g_complete(id, 0);
  } else if (command == "SLOW") {
    {
      std::lock_guard l(g_lock);
      g_slow.push_back(id);
    }
    Schedule(arg, [id] {
      {
        std::lock_guard l(g_lock);
        if (std::erase(g_slow, id) == 0) return;
      }
      g_complete(id, 0);
    });
  } else if (command == "STALL") {
    {
      std::lock_guard l(g_lock);
      g_lines[index].stallMs = arg;
    }
    g_complete(id, 0);
  } else if (command == "INCOMING") {
    Schedule(0, [id, index] {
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
      g_complete(id, LINEERR_OPERATIONFAILED);
    });
  } else if (command == "DEVSTATE") {
    Schedule(0, [id, index, arg] {
      Event(index, 0, LINE_LINEDEVSTATE, arg, 0, 0);
      g_complete(id, 0);
    });
  } else if (command == "CREATE") {
    DWORD temp;
    {
      std::lock_guard l(g_lock);
      temp = static_cast<DWORD>(g_lines.size());
      Line created = g_lines[index];
      created.deviceId = 0xFFFFFFFF;
      created.open = false;
      created.htLine = 0;
      created.name = "Test Line " + std::to_string(temp + 1);
      created.address = "20" + std::to_string(temp + 1);
      g_lines.push_back(created);
    }
    Schedule(0, [id, temp] {
      g_complete(id, 0);
      g_lineCreate(0, 0, LINE_CREATE, g_provider, temp, 0);
    });
  } else {
    return LINEERR_OPERATIONUNAVAIL;
  }
  return static_cast<LONG>(id);
}

}  // extern "C"
