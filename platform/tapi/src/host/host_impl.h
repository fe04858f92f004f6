#pragma once
// The host core's state behind TapiHost: the handle tables, the running providers, the pending
// requests and the deferred work, under one lock. Its parts are defined by concern:
// handle_tables.cpp, provider_lifetime.cpp, provider_events.cpp, deferred_work.cpp,
// synchronous_requests.cpp and asynchronous_requests.cpp.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/struct_text.h"
#include "host/provider_library.h"
#include "tapi/host.h"
#include "win/text.h"

namespace tapi {

constexpr DWORD kLowestVersion = TAPI_VERSION1_0;
constexpr DWORD kHighestVersion = TAPI_VERSION2_1;

inline std::u16string Wide(const std::string& ansi) { return win::AnsiToUtf16(ansi); }

// A caller's structure as the buffer handed to the provider: the caller's size, zero-filled,
// with dwTotalSize set; refused when smaller than the fixed part.
LONG PrepareOut(std::string& buf, std::size_t fixedSize);

struct TapiHost::Impl {
  struct App {
    EventSink sink;
    std::set<HLINE> lines;
  };
  struct Line {
    HLINEAPP app;
    DWORD device;
    DWORD_PTR instance;
    DWORD privileges;
    DWORD lineStates = 0;
    DWORD addressStates = 0;
  };
  struct Device {
    std::shared_ptr<ProviderLibrary> provider;
    DWORD tspiVersion = 0;
    HDRVLINE hdLine = 0;
    bool open = false;
    bool closing = false;  // open at the provider with no line left: TSPI_lineClose is due
    std::vector<HLINE> lines;
  };
  struct Call {
    DWORD device;
    HDRVCALL hdCall = 0;
    std::map<HLINE, HCALL> handles;
    HTAPICALL conference = 0;  // the conference call this call is part of
  };
  struct CallHandle {
    HTAPICALL htCall;
    HLINE line;
    DWORD privilege;
    bool announced = false;
  };
  struct Pending {
    HLINEAPP app;
    bool returned = false;
    bool completed = false;
    LONG result = 0;
    std::vector<HTAPICALL> newCalls;
    std::shared_ptr<std::string> params;  // a buffer the provider may use until the reply
    std::function<void()> onSuccess;      // host bookkeeping run under the lock
    bool returnsParams = false;  // a successful reply carries the buffer (linePark's address)
  };

  mutable std::mutex lock;
  std::vector<std::shared_ptr<ProviderLibrary>> providers;
  std::vector<Device> devices;
  std::map<HLINEAPP, App> apps;
  std::map<HLINE, Line> lines;
  std::map<HTAPICALL, Call> calls;
  // The host's call for each of a device's driver calls, so a LINE_NEWCALL needs no scan.
  std::map<std::pair<DWORD, HDRVCALL>, HTAPICALL> callsByDriver;
  std::map<HCALL, CallHandle> callHandles;
  std::map<DRV_REQUESTID, Pending> pending;
  DWORD nextHandle = 0x10000;
  DWORD nextRequest = 1;
  bool stopped = false;  // the providers were shut down: what they report goes nowhere
  // A provider closed lines since the start (its link failed): the last application's departure
  // stops the providers without the grace, so that the next start makes a new link.
  bool linesClosedByProvider = false;
  // Counts provider starts and stops, so that deferred work of one is dropped in the next.
  unsigned generation = 0;

  // Provider starts and stops, and the applications whose arrival or departure causes them, one
  // at a time.
  std::mutex lifeLock;
  bool running = false;  // the listed providers were started
  bool closed = false;   // the host was shut down for good
  // The last application's departure stops the providers only after the grace, so that a
  // quick re-initialisation keeps them (and their links); the stopper thread waits for it.
  std::chrono::milliseconds stopGrace{0};
  std::optional<std::chrono::steady_clock::time_point> stopAt;
  std::condition_variable stopChanged;  // with lifeLock
  std::thread stopper;

  // Work that must not run inside a provider callback (closing a line the provider closed,
  // numbering a new line).
  std::mutex workLock;
  std::condition_variable workReady;
  std::deque<std::function<void()>> work;
  bool workStop = false;
  std::thread worker;

  // What a request needs about an application's line or call, copied so that the provider
  // is called without the lock.
  struct LineRef {
    std::shared_ptr<ProviderLibrary> provider;
    HDRVLINE hdLine;
    DWORD device;
    HLINEAPP app;
    DWORD opens;  // lines of all applications open on the device
  };
  struct CallRef {
    std::shared_ptr<ProviderLibrary> provider;
    HDRVCALL hdCall;
    HDRVLINE hdLine;
    HTAPICALL htCall;
    HLINE line;
    DWORD device;
    HLINEAPP app;
    DWORD privilege;  // of this application's handle
  };

  // Opens and closes at the provider run one at a time, so that a close that is due never
  // overtakes the next open of the same device.
  std::mutex openLock;

  // deferred_work.cpp
  Impl();
  ~Impl();
  void Defer(std::function<void()> job);

  // handle_tables.cpp; with the lock held unless said otherwise.
  DWORD NewHandle() { return nextHandle++; }
  DRV_REQUESTID NewRequest();
  void Post(HLINEAPP app, const HostEvent& e);
  // The provider of a device an application asks about; takes the lock.
  LONG DeviceOf(HLINEAPP app, DWORD dev, std::shared_ptr<ProviderLibrary>* provider);
  Device* FindDevice(DWORD dev);
  // The look-ups of a line or a call by its handle; they take the lock, so the caller must not
  // hold it.
  std::optional<LineRef> FindLine(HLINE h);
  std::optional<CallRef> FindCall(HCALL h);
  // A new call of the host on a device, with a handle for one application line.
  HTAPICALL CreateCall(DWORD device, HLINE line, DWORD privilege);
  void DropCall(HTAPICALL ht);
  // Takes a call out of the driver index, unless a newer call of that driver handle holds it.
  void Unindex(HTAPICALL ht, const Call& c);
  // Forgets a call (not its handles).
  std::map<HTAPICALL, Call>::iterator EraseCall(std::map<HTAPICALL, Call>::iterator it);
  // Stores the provider's handle of a call that still exists.
  void SetDriverCall(HTAPICALL ht, HDRVCALL hd);
  HCALL HandleFor(HTAPICALL ht, HLINE line);
  // Forgets an application line and its call handles; when it was the last line on its
  // device, the device is due to be closed at the provider (CloseDevice).
  DWORD ReleaseLine(HLINE line);

  // provider_lifetime.cpp; with lifeLock held.
  void StartProviders();
  void StopProviders();
  // Stops the providers once the grace after the last application has passed (the stopper
  // thread; takes lifeLock).
  void StopAfterGrace();
  unsigned Generation() {
    std::lock_guard l(lock);
    return generation;
  }

  // provider_events.cpp. The provider callbacks pass what they get on to the host of the
  // process (they carry no context).
  static std::atomic<Impl*> current;
  static void LineEventProc(HTAPILINE htLine, HTAPICALL htCall, DWORD msg, DWORD_PTR p1,
                            DWORD_PTR p2, DWORD_PTR p3);
  static void LineCreateProc(HTAPILINE, HTAPICALL, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                             DWORD_PTR);
  static void PhoneCreateProc(HTAPIPHONE, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
  static void CompletionProc(DRV_REQUESTID id, LONG result);
  void OnLineCreate(DWORD_PTR hProvider, DWORD_PTR tempId);
  void OnLineEvent(HTAPILINE htLine, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                   DWORD_PTR p3);
  void OnCallEvent(DWORD dev, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                   DWORD_PTR p3);

  // synchronous_requests.cpp
  // Wraps a provider query that fills a caller's structure.
  template <class Fill>
  LONG Query(std::string& buf, std::size_t fixedSize, std::optional<TextStruct> texts, Fill&& fill);
  // With openLock held.
  void CloseDevice(DWORD dev);
  void CloseDevices(const std::vector<DWORD>& devs);

  // asynchronous_requests.cpp
  // Starts an asynchronous request: the provider is called without the lock; the completion
  // may arrive before the provider returns, and is then held until it has.
  template <class Request>
  LONG RunAsync(HLINEAPP app, std::vector<HTAPICALL> newCalls, Request&& call,
                std::shared_ptr<std::string> params = {}, std::function<void()> onSuccess = {},
                bool returnsParams = false);
  // A request that makes one new call on the device, whose hdCall the provider writes.
  template <class Request>
  LONG RunCreatingCall(HLINEAPP app, DWORD device, HLINE line, Request&& call);
  // An asynchronous request on one call that makes no new call.
  template <class Request>
  LONG RunOnCall(HCALL h, Request&& call);
  void OnCompletion(DRV_REQUESTID id, LONG result);
  // Sends the reply of a request that returned and completed; with the lock held.
  void Finish(DRV_REQUESTID id);
};

}  // namespace tapi
