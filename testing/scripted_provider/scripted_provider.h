// What the scripted provider's two halves share: its lines, its calls, the callbacks of the
// service and the worker that completes requests later.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "tapi/tspi.h"

namespace scripted {

struct Line {
  std::string provider, name, address, switchInfo, options;
  DWORD numAddresses = 1;
  bool hasDevType = false;
  BYTE devType = 0;
  DWORD stringFormat = STRINGFORMAT_UNICODE;
  DWORD extVersion = 0;  // 0: the highest the application asks for
  DWORD deviceId = 0;
  HTAPILINE htLine = 0;
  bool open = false;
  DWORD stallMs = 0;
  std::u16string forwardDest;
  int devCapsReads = 0, addressCapsReads = 0;
  bool Has(const char* option) const;
};

// A call's information as key=value texts (one byte a character); absent keys take the
// defaults of LINECALLINFO as the provider fills it.
struct Call {
  HTAPICALL htCall = 0;
  DWORD line = 0;
  DWORD state = LINECALLSTATE_IDLE;
  DWORD mode = 0;
  std::map<std::string, std::string> fields;
  DWORD Number(const std::string& key, DWORD fallback) const;
  std::string Text(const std::string& key) const;
};

extern std::mutex g_lock;
extern LINEEVENT g_lineEvent;
extern ASYNC_COMPLETION g_complete;
extern LINEEVENT g_lineCreate;
extern HPROVIDER g_provider;
extern std::vector<Line> g_lines;
extern std::map<HDRVCALL, Call> g_calls;
extern bool g_stopping;  // from the start of a shutdown to the next start

std::filesystem::path RootFile(const char* name);

// Call with g_lock held.
Line* LineByHandle(HDRVLINE hdLine);
DWORD IndexOf(const Line* line);

// Sends a line event if the line is open; call without g_lock.
void Event(DWORD line, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3);
// LINE_CALLSTATE for the call, its media mode as the third parameter.
void SetState(HDRVCALL hdCall, DWORD state, DWORD mode);
// LINE_NEWCALL for a call already in g_calls; the service writes back its handle, which
// `wait` polls for as a provider on its own thread must.
HTAPICALL Announce(DWORD line, HDRVCALL hdCall, bool wait);

// Runs the job on the worker thread after delayMs.
void Schedule(DWORD delayMs, std::function<void()> job);
void StartWorker();
void StopWorker();

// Fails with LINEERR_REINIT the slow requests of the steered lines still waiting (at shutdown).
void FailPendingRequests();

}  // namespace scripted
