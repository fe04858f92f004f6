/*
 * Stands between applications and telephony providers: it loads the listed providers, passes
 * requests to their TSPI functions and turns their callbacks into events for each application's
 * sink. The first application starts the providers and the last one to leave stops them. An
 * application opens lines, gets handles for the calls on them, and receives the outcome of
 * asynchronous requests as LINE_REPLY. The tables in Impl are shared by request threads, provider
 * callbacks and the worker thread, and are guarded by lock. Locks are taken in the order lifeLock,
 * openLock, lock; providers are called without lock, while sinks are called with it held.
 */
#include "tapi/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/provider_registry.h"
#include "common/struct_text.h"
#include "host/provider_library.h"
#include "tapi/error_names.h"
#include "win/debug.h"
#include "win/text.h"

namespace tapi {

namespace {

// The range offered to providers when they start. kHighestVersion also caps what an application
// can negotiate for a line.
constexpr DWORD kLowestVersion = TAPI_VERSION1_0;
constexpr DWORD kHighestVersion = TAPI_VERSION2_1;

// The provider callbacks carry no pointer to the host, so they find it here. There is thus room
// for one TapiHost at a time; the pointer is null before it is built and after it is destroyed,
// and callbacks then do nothing.
std::atomic<TapiHost::Impl*> g_host{nullptr};

void LineEventProc(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR);
void LineCreateProc(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR);
// Enumeration takes a callback for new phones as well. Phones are not handled here, so it does
// nothing.
void PhoneCreateProc(HTAPIPHONE, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
void CompletionProc(DRV_REQUESTID, LONG);

// What tapisrv tells the user about its providers goes to the debugger output with its name;
// tapisrv writes those lines to its log.
void Report(const std::string& text) { OutputDebugStringA(("tapisrv: " + text + "\n").c_str()); }

void ReportFailure(const ProviderEntry& entry, const char* function, LONG rc) {
  Report("provider " + entry.filename + ": " + function + " failed with " + DescribeLineError(rc) +
         "; it is not used");
}

std::u16string Wide(const std::string& ansi) { return win::AnsiToUtf16(ansi); }

// A caller's structure as the buffer handed to the provider: the caller's size, zero-filled,
// with dwTotalSize set; refused when smaller than the fixed part.
LONG PrepareOut(std::string& buf, std::size_t fixedSize) {
  DWORD total = static_cast<DWORD>(buf.size());
  if (total < fixedSize) return LINEERR_STRUCTURETOOSMALL;
  // Zeroing keeps whatever the caller had in the buffer from being taken for the provider's answer
  // where the provider writes nothing.
  std::fill(buf.begin(), buf.end(), '\0');
  // dwTotalSize is the first DWORD of these structures: a buffer of 200 bytes gets 200 in its
  // first four bytes. The size test above makes sure that there is room for it.
  std::memcpy(buf.data(), &total, 4);
  return 0;
}

// Fills a LINECALLLIST with the handles, as far as they fit.
void FillCallList(std::string& buf, const std::vector<HCALL>& calls) {
  DWORD needed = static_cast<DWORD>(sizeof(LINECALLLIST) + calls.size() * sizeof(HCALL));
  auto* list = reinterpret_cast<LINECALLLIST*>(buf.data());
  list->dwNeededSize = needed;
  if (buf.size() < needed) {
    list->dwUsedSize = sizeof(LINECALLLIST);
    return;
  }
  list->dwUsedSize = needed;
  list->dwCallsNumEntries = static_cast<DWORD>(calls.size());
  list->dwCallsSize = static_cast<DWORD>(calls.size() * sizeof(HCALL));
  list->dwCallsOffset = sizeof(LINECALLLIST);
  if (!calls.empty())
    std::memcpy(buf.data() + sizeof(LINECALLLIST), calls.data(), list->dwCallsSize);
}

}  // namespace

// The host's tables and the work on them. Several facts are stored twice and have to change
// together: a line is listed in its App, its Device and lines; a call handle in its Call and
// callHandles; a driver handle in its Call and callsByDriver. The helpers CreateCall, DropCall,
// SetDriverCall and ReleaseLine keep those pairs in step.
struct TapiHost::Impl {
  struct App {
    // Called with lock held, so a sink must not call back into the host from inside the event, or
    // it would lock the same mutex twice.
    EventSink sink;
    std::set<HLINE> lines;
  };
  struct Line {
    HLINEAPP app;
    DWORD device;
    // The value given to Open, handed back unchanged in the events of this line and its calls.
    DWORD_PTR instance;
    // With the owner bit set, the line is told of new calls at once through LINE_APPNEWCALL.
    // Without it, the line gets a handle when a call's state changes or when it asks through
    // GetNewCalls.
    DWORD privileges;
    // Masks of the states the application asked for in SetStatusMessages. They start at 0, which
    // lets no state through except LINEDEVSTATE_REINIT.
    DWORD lineStates = 0;
    DWORD addressStates = 0;
  };
  struct Device {
    // Empty until the provider has accepted the device; FindDevice treats such a slot as unknown.
    std::shared_ptr<ProviderLibrary> provider;
    // 0 when the device's version could not be negotiated; NegotiateAPIVersion then refuses the
    // device to every application.
    DWORD tspiVersion = 0;
    HDRVLINE hdLine = 0;
    // Set just before the provider is asked to open, not after, because OnLineEvent drops events
    // of a device that is not open.
    bool open = false;
    bool closing = false;  // open at the provider with no line left: TSPI_lineClose is due
    // The lines of all applications on this device. They share a single open at the provider: the
    // first line causes it and the last one to go makes the close due.
    std::vector<HLINE> lines;
  };
  struct Call {
    DWORD device;
    // The provider's handle; 0 until it is known, or when the provider made no call.
    HDRVCALL hdCall = 0;
    // At most one handle per application line. The same call therefore has different handles for
    // different lines.
    std::map<HLINE, HCALL> handles;
    HTAPICALL conference = 0;  // the conference call this call is part of
  };
  struct CallHandle {
    HTAPICALL htCall;
    HLINE line;
    DWORD privilege;
    // Whether the application has already been told of this handle. While it is false, the next
    // LINE_CALLSTATE carries the privilege in dwParam3 and sets it.
    bool announced = false;
  };
  struct Pending {
    // Set to 0 when the application leaves while the request is still running; Post finds no
    // application 0 and drops the reply.
    HLINEAPP app;
    // Together with completed this decides who runs Finish: it takes both the provider's return
    // and its completion, in either order.
    bool returned = false;
    bool completed = false;
    LONG result = 0;
    // Their order is the order of the handles in the LINE_REPLY.
    std::vector<HTAPICALL> newCalls;
    std::shared_ptr<std::string> params;  // a buffer the provider may use until the reply
    std::function<void()> onSuccess;      // host bookkeeping run under the lock
    bool returnsParams = false;  // a successful reply carries the buffer (linePark's address)
  };

  mutable std::mutex lock;
  std::vector<std::shared_ptr<ProviderLibrary>> providers;
  // The index is the device id that applications use, and index + 1 is the HTAPILINE given to the
  // provider. Slots are not removed one by one, so ids stay put until all of them are cleared at a
  // stop.
  std::vector<Device> devices;
  std::map<HLINEAPP, App> apps;
  std::map<HLINE, Line> lines;
  std::map<HTAPICALL, Call> calls;
  // The host's call for each of a device's driver calls, so a LINE_NEWCALL needs no scan.
  std::map<std::pair<DWORD, HDRVCALL>, HTAPICALL> callsByDriver;
  std::map<HCALL, CallHandle> callHandles;
  std::map<DRV_REQUESTID, Pending> pending;
  // One counter serves applications, lines, calls and call handles, so a handle of one kind passed
  // as another is not found. It starts well above 0, which stands for no handle.
  DWORD nextHandle = 0x10000;
  DWORD nextRequest = 1;
  bool stopped = false;  // the providers were shut down: what they report goes nowhere
  // Counts provider starts and stops, so that deferred work of one is dropped in the next.
  unsigned generation = 0;

  // Provider starts and stops, and the applications whose arrival or departure causes them, one
  // at a time.
  std::mutex lifeLock;
  bool running = false;  // the listed providers were started
  bool closed = false;   // the host was shut down for good

  // Work that must not run inside a provider callback (closing a line the provider closed,
  // numbering a new line).
  std::mutex workLock;
  std::condition_variable workReady;
  std::deque<std::function<void()>> work;
  bool workStop = false;
  std::thread worker;

  Impl() {
    worker = std::thread([this] {
      std::unique_lock l(workLock);
      for (;;) {
        // The predicate is tested before waiting as well, so a job queued before the thread got
        // here is not missed.
        workReady.wait(l, [this] { return workStop || !work.empty(); });
        // Reached with an empty queue just when workStop is set. Jobs that were queued before the
        // stop are therefore still run.
        if (work.empty()) return;
        auto job = std::move(work.front());
        work.pop_front();
        // The job runs without workLock, so that it can call Defer itself and provider callbacks
        // are not held up while it calls a provider.
        l.unlock();
        job();
        l.lock();
      }
    });
  }

  // Joins the worker before any member is destroyed, since its jobs use the tables and locks of
  // this object.
  ~Impl() {
    {
      std::lock_guard l(workLock);
      workStop = true;
    }
    workReady.notify_all();
    worker.join();
  }

  // Jobs run one after another in the order queued. Only workLock is taken here, so this may be
  // called with lock held, as OnLineEvent does.
  void Defer(std::function<void()> job) {
    {
      std::lock_guard l(workLock);
      work.push_back(std::move(job));
    }
    workReady.notify_all();
  }

  // The caller holds lock; the counter has no protection of its own.
  DWORD NewHandle() { return nextHandle++; }

  DRV_REQUESTID NewRequest() {
    DRV_REQUESTID id = nextRequest;
    // Wraps to 1 so that an id stays positive as a LONG. RunAsync compares the provider's return
    // with the id and reads negative values as errors.
    nextRequest = nextRequest >= 0x7FFFFFFF ? 1 : nextRequest + 1;
    return id;
  }

  // The caller holds lock. An application that has gone, or an app of 0, just loses the event.
  void Post(HLINEAPP app, const HostEvent& e) {
    auto it = apps.find(app);
    if (it != apps.end() && it->second.sink) it->second.sink(e);
  }

  // The provider of a device an application asks about.
  LONG DeviceOf(HLINEAPP app, DWORD dev, std::shared_ptr<ProviderLibrary>* provider) {
    std::lock_guard l(lock);
    // The application is checked before the device, so a bad application handle is reported even
    // when the device id is wrong too.
    if (!apps.count(app)) return LINEERR_INVALAPPHANDLE;
    auto* d = FindDevice(dev);
    if (!d) return LINEERR_BADDEVICEID;
    *provider = d->provider;
    return 0;
  }

  // The pointer is good only while lock is held: a device added later may make the vector move its
  // elements.
  Device* FindDevice(DWORD dev) {
    return dev < devices.size() && devices[dev].provider ? &devices[dev] : nullptr;
  }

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

  // The look-ups of a line or a call by its handle; they take the lock, so the caller must not
  // hold it.
  std::optional<LineRef> FindLine(HLINE h) {
    std::lock_guard l(lock);
    auto it = lines.find(h);
    if (it == lines.end()) return std::nullopt;
    // An application line exists only for a device with a slot in the table, so the index needs no
    // check.
    Device& d = devices[it->second.device];
    return LineRef{d.provider, d.hdLine, it->second.device, it->second.app,
                   static_cast<DWORD>(d.lines.size())};
  }

  std::optional<CallRef> FindCall(HCALL h) {
    std::lock_guard l(lock);
    auto it = callHandles.find(h);
    if (it == callHandles.end()) return std::nullopt;
    // The handle and its call are checked separately, because both are needed to fill the
    // reference.
    auto c = calls.find(it->second.htCall);
    if (c == calls.end()) return std::nullopt;
    Device& d = devices[c->second.device];
    return CallRef{d.provider,
                   c->second.hdCall,
                   d.hdLine,
                   it->second.htCall,
                   it->second.line,
                   c->second.device,
                   lines[it->second.line].app,
                   it->second.privilege};
  }

  // A new call of the host on a device, with a handle for one application line.
  HTAPICALL CreateCall(DWORD device, HLINE line, DWORD privilege) {
    HTAPICALL ht = NewHandle();
    Call& c = calls[ht];
    c.device = device;
    if (line) {
      HCALL h = NewHandle();
      c.handles[line] = h;
      callHandles[h] = CallHandle{ht, line, privilege, true};
    }
    return ht;
  }

  // Removes the handles of every line along with the call; EraseCall alone would leave them
  // pointing to nothing. An unknown call is ignored.
  void DropCall(HTAPICALL ht) {
    auto it = calls.find(ht);
    if (it == calls.end()) return;
    for (auto& [line, h] : it->second.handles) callHandles.erase(h);
    EraseCall(it);
  }

  // Takes a call out of the driver index, unless a newer call of that driver handle holds it.
  void Unindex(HTAPICALL ht, const Call& c) {
    auto d = callsByDriver.find({c.device, c.hdCall});
    if (d != callsByDriver.end() && d->second == ht) callsByDriver.erase(d);
  }

  // Forgets a call (not its handles).
  std::map<HTAPICALL, Call>::iterator EraseCall(std::map<HTAPICALL, Call>::iterator it) {
    Unindex(it->first, it->second);
    return calls.erase(it);
  }

  // Stores the provider's handle of a call that still exists.
  void SetDriverCall(HTAPICALL ht, HDRVCALL hd) {
    auto it = calls.find(ht);
    if (it == calls.end()) return;
    // Must come before hdCall changes, because the old value is the key under which the call is
    // indexed.
    Unindex(ht, it->second);
    it->second.hdCall = hd;
    if (hd) callsByDriver[{it->second.device, hd}] = ht;
  }

  // Returns 0 both for an unknown call and for a call the line has no handle for; callers take
  // either as nothing to report.
  HCALL HandleFor(HTAPICALL ht, HLINE line) {
    auto it = calls.find(ht);
    if (it == calls.end()) return 0;
    auto h = it->second.handles.find(line);
    return h == it->second.handles.end() ? 0 : h->second;
  }

  // Starts an asynchronous request: the provider is called without the lock; the completion
  // may arrive before the provider returns, and is then held until it has.
  template <class Call>
  LONG RunAsync(HLINEAPP app, std::vector<HTAPICALL> newCalls, Call&& call,
                std::shared_ptr<std::string> params = {}, std::function<void()> onSuccess = {},
                bool returnsParams = false) {
    DRV_REQUESTID id;
    {
      std::lock_guard l(lock);
      id = NewRequest();
      // Entered before the provider is called: a completion that arrives from inside call(id) must
      // find the request, or it would be lost and no reply would follow.
      pending[id] =
          Pending{app, false, false, 0, newCalls, params, std::move(onSuccess), returnsParams};
    }
    LONG result = call(id);
    std::lock_guard l(lock);
    // The lock was free during the provider call, so the earlier position cannot be relied on and
    // the id is looked up again.
    auto it = pending.find(id);
    // Acceptance means that the provider returned exactly this id. A different value that is not
    // negative says nothing usable, so it is treated as a failure and the prepared calls are
    // dropped.
    if (result < 0 || result != static_cast<LONG>(id)) {
      for (auto ht : newCalls) DropCall(ht);
      if (it != pending.end()) pending.erase(it);
      return result < 0 ? result : LINEERR_OPERATIONFAILED;
    }
    if (it == pending.end()) return result;
    it->second.returned = true;
    // The completion came first and was held back; the reply goes out now.
    if (it->second.completed) Finish(id);
    return result;
  }

  // A request that makes one new call on the device, whose hdCall the provider writes.
  template <class Call>
  LONG RunCreatingCall(HLINEAPP app, DWORD device, HLINE line, Call&& call) {
    HTAPICALL ht;
    {
      std::lock_guard l(lock);
      // The call exists before the provider hears of it, since ht is what the provider will use to
      // name it in its events.
      ht = CreateCall(device, line, LINECALLPRIVILEGE_OWNER);
    }
    return RunAsync(app, {ht}, [&](DRV_REQUESTID id) {
      HDRVCALL hd = 0;
      LONG r = call(id, ht, &hd);
      std::lock_guard l(lock);
      // Done even when r is an error; RunAsync then drops the call and its index entry together.
      SetDriverCall(ht, hd);
      return r;
    });
  }

  // An asynchronous request on one call that makes no new call.
  template <class Call>
  LONG RunOnCall(HCALL h, Call&& call) {
    auto ref = FindCall(h);
    if (!ref) return LINEERR_INVALCALLHANDLE;
    return RunAsync(ref->app, {}, [&](DRV_REQUESTID id) { return call(*ref, id); });
  }

  // Runs with lock held and needs an id that is still pending. It removes the entry, settles the
  // new calls, runs onSuccess and then posts the reply, so the tables are up to date when the sink
  // is called.
  void Finish(DRV_REQUESTID id) {
    auto it = pending.find(id);
    Pending p = std::move(it->second);
    pending.erase(it);
    HostEvent e;
    e.dwMessage = LINE_REPLY;
    e.dwParam1 = id;
    e.dwParam2 = static_cast<DWORD>(p.result);
    for (auto ht : p.newCalls) {
      auto c = calls.find(ht);
      if (p.result != 0) {
        DropCall(ht);
        continue;
      }
      HCALL h = 0;
      // A request that may create a call (lineForward's consultation call) made none.
      if (c != calls.end() && c->second.hdCall == 0) {
        DropCall(ht);
      } else if (c != calls.end()) {
        // A call can have handles for lines of several applications; the reply must carry the one
        // that belongs to the requester.
        for (auto& [line, handle] : c->second.handles)
          if (lines.count(line) && lines[line].app == p.app) h = handle;
      }
      e.handles.push_back(h);
    }
    // onSuccess changes the tables under the lock already held here, so it must not lock again.
    if (p.result == 0 && p.onSuccess) p.onSuccess();
    if (p.result == 0 && p.returnsParams) {
      e.data = *p.params;
      WideTextsToAnsi(TextStruct::VarString, e.data);
    }
    Post(p.app, e);
  }

  void OnCompletion(DRV_REQUESTID id, LONG result) {
    std::lock_guard l(lock);
    auto it = pending.find(id);
    // An id that is not pending, or one already completed, is ignored: a provider that completes
    // twice causes one reply.
    if (it == pending.end() || it->second.completed) return;
    it->second.completed = true;
    it->second.result = result;
    if (it->second.returned) Finish(id);
  }

  // Called from inside the provider, so it just notes the generation and leaves the rest to the
  // worker, which has to call the same provider again.
  void OnLineCreate(DWORD_PTR hProvider, DWORD_PTR tempId) {
    unsigned gen;
    {
      std::lock_guard l(lock);
      gen = generation;
    }
    Defer([this, hProvider, tempId, gen] {
      std::shared_ptr<ProviderLibrary> provider;
      DWORD dev;
      {
        std::lock_guard l(lock);
        // hProvider is the position in providers plus 1, as handed out by StartProviders, so 0 and
        // values beyond the list are refused.
        if (stopped || gen != generation || hProvider == 0 || hProvider > providers.size()) return;
        provider = providers[hProvider - 1];
        dev = static_cast<DWORD>(devices.size());
        // Reserves the device id before the provider is asked to create the device, because the
        // provider needs the number. Until a provider is stored, FindDevice hides the slot; if the
        // creation fails it stays empty and its number is not given to a later device.
        devices.push_back(Device{});
      }
      DWORD version = 0;
      LONG r = TSPI_CALL(provider, TSPI_providerCreateLineDevice, tempId, dev);
      if (r == 0)
        r = TSPI_CALL(provider, TSPI_lineNegotiateTSPIVersion, dev, kLowestVersion,
                      std::min(kHighestVersion, provider->m_dwTSPIVersion), &version);
      std::lock_guard l(lock);
      // The generation is checked again because the providers may have been stopped during the
      // calls above. The table may then have been cleared, and dev would name another device or
      // none.
      if (r != 0 || gen != generation) return;
      devices[dev].provider = provider;
      devices[dev].tspiVersion = version;
      HostEvent e;
      e.dwMessage = LINE_CREATE;
      e.dwParam1 = dev;
      for (auto& [app, a] : apps) Post(app, e);
    });
  }

  void OnLineEvent(HTAPILINE htLine, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                   DWORD_PTR p3) {
    std::lock_guard l(lock);
    // htLine is the device id plus 1, as Open passed it: 1 stands for device 0, and 0 is no line.
    if (stopped || htLine == 0 || htLine > devices.size()) return;
    DWORD dev = htLine - 1;
    Device& d = devices[dev];
    if (!d.open) return;
    switch (msg) {
      case LINE_NEWCALL: {
        // p1 is the provider's handle. A call reported a second time, or one the host created
        // itself and already knows by that handle, keeps its host call instead of getting another.
        auto known = callsByDriver.find({dev, static_cast<HDRVCALL>(p1)});
        HTAPICALL ht = known != callsByDriver.end() ? known->second : 0;
        if (!ht) {
          ht = CreateCall(dev, 0, 0);
          SetDriverCall(ht, static_cast<HDRVCALL>(p1));
        }
        // p2 tells where the provider expects the host's handle of the call; it will name the call
        // by this value in later events.
        if (p2) *reinterpret_cast<HTAPICALL*>(p2) = ht;
        for (HLINE line : d.lines) {
          Line& ln = lines[line];
          // Lines without the owner privilege are passed over here and get their handle in
          // OnCallEvent. A line that already has a handle is not told again.
          if (!(ln.privileges & LINECALLPRIVILEGE_OWNER) || HandleFor(ht, line)) continue;
          HCALL h = NewHandle();
          calls[ht].handles[line] = h;
          callHandles[h] = CallHandle{ht, line, LINECALLPRIVILEGE_OWNER, true};
          HostEvent e{line, LINE_APPNEWCALL, ln.instance, 0, h, LINECALLPRIVILEGE_OWNER, {}, {}};
          Post(ln.app, e);
        }
        return;
      }
      case LINE_CALLSTATE:
      case LINE_CALLINFO:
      case LINE_CALLDEVSPECIFIC:
      case LINE_CALLDEVSPECIFICFEATURE: OnCallEvent(dev, htCall, msg, p1, p2, p3); return;
      case LINE_CLOSE: {
        // A copy, because ReleaseLine removes each line from d.lines during the loop.
        auto opened = d.lines;
        for (HLINE line : opened) {
          Line ln = lines[line];
          // Posted before the line is released: Post finds the application either way, but
          // ln.instance and the handle belong to a line that is about to go.
          Post(ln.app, HostEvent{line, LINE_CLOSE, ln.instance, 0, 0, 0, {}, {}});
          ReleaseLine(line);
        }
        // The close at the provider is still due, but this runs inside the provider's callback, so
        // the worker does it.
        Defer([this, dev, gen = generation] {
          std::lock_guard o(openLock);
          // StopProviders raises the generation while it holds openLock, so the providers cannot
          // be stopped between this check and the close.
          if (Generation() == gen) CloseDevice(dev);
        });
        return;
      }
      case LINE_LINEDEVSTATE:
      case LINE_ADDRESSSTATE:
      case LINE_DEVSPECIFIC:
      case LINE_DEVSPECIFICFEATURE:
        for (HLINE line : d.lines) {
          Line& ln = lines[line];
          // p1 holds the line states, and a line gets those it asked for; LINEDEVSTATE_REINIT goes
          // to every line on the device, whatever its mask.
          if (msg == LINE_LINEDEVSTATE && !(p1 & ln.lineStates) && p1 != LINEDEVSTATE_REINIT)
            continue;
          // For LINE_ADDRESSSTATE the states are in p2, not p1. The two device-specific messages
          // pass both tests and reach all lines.
          if (msg == LINE_ADDRESSSTATE && !(p2 & ln.addressStates)) continue;
          Post(ln.app, HostEvent{line, msg, ln.instance, p1, p2, p3, {}, {}});
        }
        return;
      default: return;
    }
  }

  void OnCallEvent(DWORD dev, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                   DWORD_PTR p3) {
    auto it = calls.find(htCall);
    // An event may name a call that has been deallocated, or one on another device; neither is
    // passed on.
    if (it == calls.end() || it->second.device != dev) return;
    Device& d = devices[dev];
    // p2 names the conference by the host's own handle. It is stored only if that call exists, so
    // that GetConfRelatedCalls has no dangling link to follow.
    if (msg == LINE_CALLSTATE && p1 == LINECALLSTATE_CONFERENCED &&
        calls.count(static_cast<HTAPICALL>(p2)))
      it->second.conference = static_cast<HTAPICALL>(p2);
    for (HLINE line : d.lines) {
      Line& ln = lines[line];
      HCALL h = HandleFor(htCall, line);
      // Monitoring lines get a handle for a call they have none for when its state changes.
      if (!h && msg == LINE_CALLSTATE && p1 != LINECALLSTATE_IDLE) {
        h = NewHandle();
        it->second.handles[line] = h;
        DWORD privilege = (ln.privileges & LINECALLPRIVILEGE_OWNER) ? LINECALLPRIVILEGE_OWNER
                                                                    : LINECALLPRIVILEGE_MONITOR;
        callHandles[h] = CallHandle{htCall, line, privilege, false};
      }
      if (!h) continue;
      HostEvent e{h, msg, ln.instance, p1, p2, p3, {}, {}};
      if (msg == LINE_CALLSTATE) {
        CallHandle& ch = callHandles[h];
        // dwParam3 from the provider is replaced. A monitoring line's first LINE_CALLSTATE for a
        // call carries LINECALLPRIVILEGE_MONITOR, which tells the application that the handle is
        // new; from then on it is 0.
        e.dwParam3 = ch.announced ? 0 : ch.privilege;
        ch.announced = true;
      }
      Post(ln.app, e);
    }
  }

  // Forgets an application line and its call handles; when it was the last line on its
  // device, the device is due to be closed at the provider (CloseDevice).
  DWORD ReleaseLine(HLINE line) {
    auto it = lines.find(line);
    if (it == lines.end()) return 0;
    DWORD dev = it->second.device;
    apps[it->second.app].lines.erase(line);
    lines.erase(it);
    // Calls stay even when their last handle goes with this line, because another line on the
    // device may still get a handle for them.
    for (auto c = calls.begin(); c != calls.end();) {
      auto h = c->second.handles.find(line);
      if (h != c->second.handles.end()) {
        callHandles.erase(h->second);
        c->second.handles.erase(h);
      }
      ++c;
    }
    Device& d = devices[dev];
    std::erase(d.lines, line);
    // No line is left to hear of the device's calls, so they are forgotten together. open stays
    // set until CloseDevice really closes, since the provider's line is still open until then.
    if (d.lines.empty() && d.open) {
      d.closing = true;
      for (auto c = calls.begin(); c != calls.end();)
        c = c->second.device == dev ? EraseCall(c) : std::next(c);
    }
    return dev;
  }

  // Opens and closes at the provider run one at a time, so that a close that is due never
  // overtakes the next open of the same device.
  std::mutex openLock;

  // With openLock held.
  void CloseDevice(DWORD dev) {
    std::shared_ptr<ProviderLibrary> provider;
    HDRVLINE hd;
    {
      std::lock_guard l(lock);
      // The devices may have been cleared by a stop of the providers since the close became due.
      if (dev >= devices.size()) return;
      Device& d = devices[dev];
      // Makes repeated calls harmless: the first one clears closing, and the others return here. A
      // device that has lines is left open.
      if (!d.closing || !d.lines.empty()) return;
      d.closing = false;
      d.open = false;
      provider = d.provider;
      hd = d.hdLine;
    }
    // The device is copied out and already marked closed, so the provider is called without lock
    // and may report back from inside its close.
    TSPI_CALL(provider, TSPI_lineClose, hd);
  }

  // devs may name a device more than once, as when an application had two lines on it; CloseDevice
  // acts on the first and ignores the rest.
  void CloseDevices(const std::vector<DWORD>& devs) {
    std::lock_guard o(openLock);
    for (DWORD dev : devs) CloseDevice(dev);
  }

  unsigned Generation() {
    std::lock_guard l(lock);
    return generation;
  }

  // With lifeLock held.
  void StartProviders();
  void StopProviders();

  // Wraps a provider query that fills a caller's structure.
  template <class Fill>
  LONG Query(std::string& buf, std::size_t fixedSize, std::optional<TextStruct> texts,
             Fill&& fill) {
    // A buffer smaller than the fixed part is refused before the provider is called. After a
    // successful fill the texts are converted in place; structures queried without texts pass
    // nullopt and keep the provider's bytes.
    if (LONG r = PrepareOut(buf, fixedSize)) return r;
    LONG r = fill(buf.data());
    if (r == 0 && texts) WideTextsToAnsi(*texts, buf);
    return r;
  }
};

namespace {

void LineEventProc(HTAPILINE htLine, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                   DWORD_PTR p3) {
  if (auto* host = g_host.load()) host->OnLineEvent(htLine, htCall, msg, p1, p2, p3);
}

void LineCreateProc(HTAPILINE, HTAPICALL, DWORD msg, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  // For LINE_CREATE, p1 is the provider handle given at enumeration and p2 the provider's
  // temporary id of the new device. Other messages on this callback are ignored.
  if (auto* host = g_host.load(); host && msg == LINE_CREATE) host->OnLineCreate(p1, p2);
}

void CompletionProc(DRV_REQUESTID id, LONG result) {
  if (auto* host = g_host.load()) host->OnCompletion(id, result);
}

}  // namespace

TapiHost::TapiHost() : m_impl(std::make_unique<Impl>()) { g_host = m_impl.get(); }

TapiHost::~TapiHost() {
  // The providers are shut down while callbacks can still find the host, so that what they report
  // on the way out is handled. The pointer is cleared before m_impl is destroyed.
  Shutdown();
  g_host = nullptr;
}

void TapiHost::Impl::StartProviders() {
  {
    std::lock_guard l(lock);
    // Set before any provider is loaded, because a provider may create lines from inside its
    // enumeration and OnLineCreate's work is dropped while stopped is true.
    stopped = false;
    ++generation;
    running = true;
  }
  // Library handles already in use. Loading the same library again yields the same handle, which
  // is how a second entry is noticed even under another file name.
  std::set<void*> started;
  std::vector<ProviderEntry> list;
  ReadProviderList(&list);  // a registry that cannot be read is reported by the registry itself
  for (const auto& entry : list) {
    std::string error;
    std::filesystem::path path;
    void* handle = LoadProviderLibrary(entry.filename, &error, &path);
    if (!handle) {
      Report("cannot load provider " + entry.filename + ": " + error);
      continue;
    }
    // A library listed twice is one provider: a second start would take over the first one's
    // devices and its shutdown would stop both.
    if (!started.insert(handle).second) {
      Report("provider " + entry.filename + " is listed twice; started once");
      // Gives back the extra reference of the second load; the first provider keeps its own.
      dlclose(handle);
      continue;
    }
    auto provider = std::make_shared<ProviderLibrary>(handle, entry.dwPermanentProviderID);
    DWORD version = 0;
    // INITIALIZE_NEGOTIATION stands in for a device id, as there are no devices yet. The version
    // agreed here is used for the provider's init and shutdown and as the upper limit for each of
    // its lines.
    if (LONG rc = TSPI_CALL(provider, TSPI_lineNegotiateTSPIVersion, INITIALIZE_NEGOTIATION,
                            kLowestVersion, kHighestVersion, &version);
        rc != 0) {
      ReportFailure(entry, "TSPI_lineNegotiateTSPIVersion", rc);
      continue;
    }
    provider->m_dwTSPIVersion = version;
    HPROVIDER hProvider;
    {
      std::lock_guard l(lock);
      // In the list before enumeration, because the provider may report a new line with hProvider
      // at once. Providers that fail later stay in the list, so the positions behind the other
      // handles do not shift.
      providers.push_back(provider);
      hProvider = static_cast<HPROVIDER>(providers.size());
    }
    DWORD numLines = 0, numPhones = 0;
    if (LONG rc = TSPI_CALL(provider, TSPI_providerEnumDevices, entry.dwPermanentProviderID,
                            &numLines, &numPhones, hProvider, LineCreateProc, PhoneCreateProc);
        rc != 0) {
      ReportFailure(entry, "TSPI_providerEnumDevices", rc);
      provider->Abandon();
      continue;
    }
    DWORD base;
    {
      std::lock_guard l(lock);
      // Device ids are handed out in list order: with a first provider of 2 lines and a second of
      // 3, the bases are 0 and 2 and the ids 0-1 and 2-4. The slots have no provider until init
      // succeeds, so a failed provider leaves a gap and the later numbers stand.
      base = static_cast<DWORD>(devices.size());
      devices.resize(base + numLines);
    }
    provider->m_dwLineDeviceIDBase = base;
    provider->m_dwNumLines = numLines;
    DWORD options = 0;
    // One that enumerated and then failed its init is stopped again at once.
    if (LONG rc = TSPI_CALL(provider, TSPI_providerInit, version, entry.dwPermanentProviderID, base,
                            0, numLines, numPhones, CompletionProc, &options);
        rc != 0) {
      ReportFailure(entry, "TSPI_providerInit", rc);
      provider->CallLast(
          TSPI_FN(provider, TSPI_providerShutdown, version, entry.dwPermanentProviderID));
      continue;
    }
    for (DWORD i = 0; i < numLines; ++i) {
      DWORD devVersion = 0;
      LONG r = TSPI_CALL(provider, TSPI_lineNegotiateTSPIVersion, base + i, kLowestVersion, version,
                         &devVersion);
      std::lock_guard l(lock);
      devices[base + i].provider = provider;
      // A line may support less than its provider does. If its negotiation fails, the device is
      // still listed, but version 0 keeps applications from agreeing on a version for it.
      devices[base + i].tspiVersion = r == 0 ? devVersion : 0;
    }
    Report("provider " + entry.filename + " (" + path.string() + ") started with " +
           std::to_string(numLines) + (numLines == 1 ? " line" : " lines"));
  }
}

void TapiHost::Impl::StopProviders() {
  std::vector<std::shared_ptr<ProviderLibrary>> list;
  {
    std::lock_guard l(lock);
    // The providers are called from a copy and without lock, since their shutdown reports come
    // back through callbacks that take it.
    list = providers;
  }
  // What the providers report while they stop (failed requests, closed lines) still reaches
  // the applications.
  for (auto& p : list)
    p->CallLast(TSPI_FN(p, TSPI_providerShutdown, p->m_dwTSPIVersion, p->PermanentId()));
  // Waits for an open or close in progress at a provider. Taken before lock, the same order as in
  // Open and CloseDevice.
  std::lock_guard o(openLock);
  std::lock_guard l(lock);
  stopped = true;
  running = false;
  ++generation;
  // With no application left nothing refers to the devices; the next start numbers them anew.
  if (apps.empty()) {
    providers.clear();
    devices.clear();
    calls.clear();
    callsByDriver.clear();
    callHandles.clear();
    pending.clear();
  }
}

// May be called more than once; the destructor calls it again. closed is set for good, so AddApp
// can no longer start the providers.
void TapiHost::Shutdown() {
  Impl& h = *m_impl;
  std::lock_guard life(h.lifeLock);
  if (h.closed) return;
  h.closed = true;
  if (h.running) h.StopProviders();
}

// Device ids run from 0 to one less than this. The count includes slots without a provider, so a
// request for such an id can still answer LINEERR_BADDEVICEID.
DWORD TapiHost::NumDevices() const {
  std::lock_guard l(m_impl->lock);
  return static_cast<DWORD>(m_impl->devices.size());
}

HLINEAPP TapiHost::AddApp(EventSink sink) {
  Impl& h = *m_impl;
  std::lock_guard life(h.lifeLock);
  if (h.closed) return 0;
  // lifeLock is held during the start, so a second application arriving now waits until the
  // devices are numbered. The new application is entered afterwards and gets no events from the
  // start itself.
  if (!h.running) h.StartProviders();
  std::lock_guard l(h.lock);
  HLINEAPP app = h.NewHandle();
  h.apps[app].sink = std::move(sink);
  return app;
}

LONG TapiHost::RemoveApp(HLINEAPP app) {
  Impl& h = *m_impl;
  std::lock_guard life(h.lifeLock);
  std::vector<DWORD> devs;
  bool last;
  {
    std::lock_guard l(h.lock);
    auto it = h.apps.find(app);
    if (it == h.apps.end()) return LINEERR_INVALAPPHANDLE;
    // A copy, because ReleaseLine erases from the application's own set.
    auto opened = it->second.lines;
    for (HLINE line : opened) devs.push_back(h.ReleaseLine(line));
    // The provider may still use a request's block until it completes; its reply then goes nowhere.
    for (auto& [id, p] : h.pending)
      if (p.app == app) p.app = 0;
    h.apps.erase(app);
    last = h.apps.empty();
  }
  // After lock is released, since this calls the providers, and before they are stopped, so that
  // each one sees its lines closed first.
  h.CloseDevices(devs);
  // Still under lifeLock, so no application can arrive between the test and the stop.
  if (last && h.running && !h.closed) h.StopProviders();
  return 0;
}

LONG TapiHost::NegotiateAPIVersion(HLINEAPP app, DWORD dev, DWORD lo, DWORD hi, DWORD* version,
                                   LINEEXTENSIONID* extensionId) {
  std::shared_ptr<ProviderLibrary> provider;
  DWORD tspi;
  {
    std::lock_guard l(m_impl->lock);
    if (!m_impl->apps.count(app)) return LINEERR_INVALAPPHANDLE;
    auto* d = m_impl->FindDevice(dev);
    if (!d) return LINEERR_BADDEVICEID;
    provider = d->provider;
    tspi = d->tspiVersion;
  }
  // The highest version that all sides know. With lo 0x00010004, hi 0x00020002 and a device at
  // 0x00020000, best is 0x00020000, which is not below lo and is accepted. A device version of 0
  // fails the test against kLowestVersion.
  DWORD best = std::min({hi, tspi, kHighestVersion});
  if (lo > hi || best < lo || best < kLowestVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
  *version = best;
  if (extensionId) {
    *extensionId = LINEEXTENSIONID{};
    // A provider without extensions is no error: the id is then all zeros. It is cleared again
    // because a failing provider may have written part of it.
    if (TSPI_CALL(provider, TSPI_lineGetExtensionID, dev, best, extensionId) != 0)
      *extensionId = LINEEXTENSIONID{};
  }
  return 0;
}

LONG TapiHost::NegotiateExtVersion(HLINEAPP app, DWORD dev, DWORD api, DWORD lo, DWORD hi,
                                   DWORD* ext) {
  std::shared_ptr<ProviderLibrary> provider;
  if (LONG r = m_impl->DeviceOf(app, dev, &provider)) return r;
  DWORD version = 0;
  LONG r = TSPI_CALL(provider, TSPI_lineNegotiateExtVersion, dev, api, lo, hi, &version);
  // A provider without this function supports no extension version, and the application is told so
  // in terms of versions.
  if (r != 0) return r == LINEERR_OPERATIONUNAVAIL ? LINEERR_INCOMPATIBLEEXTVERSION : r;
  // The provider's answer is checked against the range asked for, and ext is left alone unless it
  // fits.
  if (version < lo || version > hi) return LINEERR_INCOMPATIBLEEXTVERSION;
  *ext = version;
  return 0;
}

LONG TapiHost::GetDevCaps(HLINEAPP app, DWORD dev, DWORD api, DWORD ext, std::string& caps) {
  std::shared_ptr<ProviderLibrary> provider;
  if (LONG r = m_impl->DeviceOf(app, dev, &provider)) return r;
  return m_impl->Query(caps, sizeof(LINEDEVCAPS), TextStruct::DevCaps, [&](char* p) {
    return TSPI_CALL(provider, TSPI_lineGetDevCaps, dev, api, ext,
                     reinterpret_cast<LINEDEVCAPS*>(p));
  });
}

LONG TapiHost::GetAddressCaps(HLINEAPP app, DWORD dev, DWORD address, DWORD api, DWORD ext,
                              std::string& caps) {
  std::shared_ptr<ProviderLibrary> provider;
  if (LONG r = m_impl->DeviceOf(app, dev, &provider)) return r;
  return m_impl->Query(caps, sizeof(LINEADDRESSCAPS), TextStruct::AddressCaps, [&](char* p) {
    return TSPI_CALL(provider, TSPI_lineGetAddressCaps, dev, address, api, ext,
                     reinterpret_cast<LINEADDRESSCAPS*>(p));
  });
}

// Takes no application handle, so unlike the capability queries it checks just the device.
LONG TapiHost::GetDevConfig(DWORD dev, std::string& config, const std::string& deviceClass) {
  std::shared_ptr<ProviderLibrary> provider;
  {
    std::lock_guard l(m_impl->lock);
    auto* d = m_impl->FindDevice(dev);
    if (!d) return LINEERR_BADDEVICEID;
    provider = d->provider;
  }
  auto cls = Wide(deviceClass);
  return m_impl->Query(config, sizeof(VARSTRING), TextStruct::VarString, [&](char* p) {
    return TSPI_CALL(provider, TSPI_lineGetDevConfig, dev, reinterpret_cast<VARSTRING*>(p),
                     cls.c_str());
  });
}

LONG TapiHost::Open(HLINEAPP app, DWORD dev, HLINE* line, DWORD api, DWORD ext, DWORD_PTR instance,
                    DWORD privileges, DWORD mediaModes) {
  Impl& h = *m_impl;
  // Held to the end, so that two applications opening the same device at once cannot both see it
  // closed, and no close can come between.
  std::lock_guard o(h.openLock);
  std::shared_ptr<ProviderLibrary> provider;
  if (LONG r = h.DeviceOf(app, dev, &provider)) return r;
  // Carries out a close that is still due from the last line to go; without it the device would
  // look open and the provider's old line would be reused.
  h.CloseDevice(dev);
  // The application's line exists before the provider opens the device, so that what the
  // provider reports from inside its open (the calls the line has already) reaches it.
  HLINE hLine;
  bool needOpen;
  {
    std::lock_guard l(h.lock);
    Impl::Device& d = h.devices[dev];
    // Later lines share the provider's line. They skip the open, and with it the choice of the
    // extension version, which the first one made.
    needOpen = !d.open;
    d.open = true;
    hLine = h.NewHandle();
    h.lines[hLine] = Impl::Line{app, dev, instance, privileges};
    h.apps[app].lines.insert(hLine);
    d.lines.push_back(hLine);
  }
  if (needOpen) {
    HDRVLINE hd = 0;
    // dev + 1 becomes the HTAPILINE of the events, so that device 0 is not mistaken for no line;
    // OnLineEvent subtracts it again.
    LONG r = TSPI_CALL(provider, TSPI_lineOpen, dev, dev + 1, &hd, api, LineEventProc);
    if (r == 0 && ext) TSPI_CALL(provider, TSPI_lineSelectExtVersion, hd, ext);
    std::lock_guard l(h.lock);
    if (r != 0) {
      // Undoes the registration. ReleaseLine sees the last line of an open device go and marks the
      // close as due, but the provider opened nothing, so both flags are cleared at once.
      h.ReleaseLine(hLine);
      h.devices[dev].open = false;
      h.devices[dev].closing = false;
      return r;
    }
    h.devices[dev].hdLine = hd;
  }
  if (line) *line = hLine;
  return 0;
}

LONG TapiHost::Close(HLINE line) {
  DWORD dev;
  {
    std::lock_guard l(m_impl->lock);
    if (!m_impl->lines.count(line)) return LINEERR_INVALLINEHANDLE;
    dev = m_impl->ReleaseLine(line);
  }
  // The provider's line is closed only if this was the device's last line; CloseDevice finds that
  // out from the flags.
  m_impl->CloseDevices({dev});
  return 0;
}

LONG TapiHost::SetStatusMessages(HLINE line, DWORD lineStates, DWORD addressStates) {
  Impl& h = *m_impl;
  std::shared_ptr<ProviderLibrary> provider;
  HDRVLINE hd;
  DWORD allLine = 0, allAddress = 0;
  {
    std::lock_guard l(h.lock);
    auto it = h.lines.find(line);
    if (it == h.lines.end()) return LINEERR_INVALLINEHANDLE;
    it->second.lineStates = lineStates;
    it->second.addressStates = addressStates;
    auto& d = h.devices[it->second.device];
    for (HLINE other : d.lines) {
      // The provider has one line for all applications, so it is given the union: with masks 0x1
      // and 0x4 it is asked for 0x5, and OnLineEvent then sorts out which line gets what.
      allLine |= h.lines[other].lineStates;
      allAddress |= h.lines[other].addressStates;
    }
    provider = d.provider;
    hd = d.hdLine;
  }
  LONG r = TSPI_CALL(provider, TSPI_lineSetStatusMessages, hd, allLine, allAddress);
  // A provider that cannot filter is no failure for the application, since the masks stored above
  // are applied in any case.
  return r == LINEERR_OPERATIONUNAVAIL ? 0 : r;
}

LONG TapiHost::GetDevStatus(HLINE line, std::string& status) {
  auto ref = m_impl->FindLine(line);
  if (!ref) return LINEERR_INVALLINEHANDLE;
  return m_impl->Query(status, sizeof(LINEDEVSTATUS), std::nullopt, [&](char* p) {
    auto* s = reinterpret_cast<LINEDEVSTATUS*>(p);
    LONG r = TSPI_CALL(ref->provider, TSPI_lineGetLineDevStatus, ref->hdLine, s);
    // The provider knows of a single open, so the number is replaced by the host's own count of
    // lines on the device.
    if (r == 0) s->dwNumOpens = ref->opens;
    return r;
  });
}

LONG TapiHost::GetAddressStatus(HLINE line, DWORD address, std::string& status) {
  auto ref = m_impl->FindLine(line);
  if (!ref) return LINEERR_INVALLINEHANDLE;
  return m_impl->Query(status, sizeof(LINEADDRESSSTATUS), TextStruct::AddressStatus, [&](char* p) {
    return TSPI_CALL(ref->provider, TSPI_lineGetAddressStatus, ref->hdLine, address,
                     reinterpret_cast<LINEADDRESSSTATUS*>(p));
  });
}

LONG TapiHost::GetID(HLINE line, DWORD address, HCALL call, DWORD select, std::string& id,
                     const std::string& deviceClass) {
  std::shared_ptr<ProviderLibrary> provider;
  HDRVLINE hdLine = 0;
  HDRVCALL hdCall = 0;
  // For a call, the line argument is ignored and the call's own line is used. For the other
  // selections hdCall stays 0.
  if (select == LINECALLSELECT_CALL) {
    auto c = m_impl->FindCall(call);
    if (!c) return LINEERR_INVALCALLHANDLE;
    provider = c->provider;
    hdCall = c->hdCall;
    hdLine = c->hdLine;
  } else {
    auto r = m_impl->FindLine(line);
    if (!r) return LINEERR_INVALLINEHANDLE;
    provider = r->provider;
    hdLine = r->hdLine;
  }
  auto cls = Wide(deviceClass);
  return m_impl->Query(id, sizeof(VARSTRING), TextStruct::VarString, [&](char* p) {
    return TSPI_CALL(provider, TSPI_lineGetID, hdLine, address, hdCall, select,
                     reinterpret_cast<VARSTRING*>(p), cls.c_str(), nullptr);
  });
}

LONG TapiHost::GetNewCalls(HLINE line, DWORD address, DWORD select, std::string& list) {
  Impl& h = *m_impl;
  std::lock_guard l(h.lock);
  auto it = h.lines.find(line);
  if (it == h.lines.end()) return LINEERR_INVALLINEHANDLE;
  if (select != LINECALLSELECT_LINE && select != LINECALLSELECT_ADDRESS)
    return LINEERR_INVALCALLSELECT;
  // Checked before the loop, so a buffer that cannot even hold the header creates no handles.
  if (LONG r = PrepareOut(list, sizeof(LINECALLLIST))) return r;
  std::vector<HCALL> found;
  for (auto& [ht, c] : h.calls) {
    // Picks the calls on the device that this line has no handle for. Each gets one here, so
    // asking again returns just the calls that came since.
    if (c.device != it->second.device || c.handles.count(line)) continue;
    HCALL hc = h.NewHandle();
    c.handles[line] = hc;
    h.callHandles[hc] = Impl::CallHandle{ht, line, LINECALLPRIVILEGE_MONITOR, true};
    found.push_back(hc);
  }
  FillCallList(list, found);
  return 0;
}

LONG TapiHost::GetConfRelatedCalls(HCALL call, std::string& list) {
  Impl& h = *m_impl;
  std::lock_guard l(h.lock);
  auto it = h.callHandles.find(call);
  if (it == h.callHandles.end()) return LINEERR_INVALCALLHANDLE;
  HTAPICALL ht = it->second.htCall;
  HLINE line = it->second.line;
  // The call may be a member or the conference itself; a call without a link is taken as a
  // possible conference.
  HTAPICALL conf = h.calls[ht].conference ? h.calls[ht].conference : ht;
  std::vector<HCALL> found;
  if (HCALL hc = h.HandleFor(conf, line)) found.push_back(hc);
  for (auto& [other, c] : h.calls)
    if (c.conference == conf)
      if (HCALL hc = h.HandleFor(other, line)) found.push_back(hc);
  // The conference comes first, then its members as far as this line has handles for them: a
  // conference of two parties gives three. A plain call finds just itself and is refused.
  if (found.size() < 2) return LINEERR_NOCONFERENCE;
  if (LONG r = PrepareOut(list, sizeof(LINECALLLIST))) return r;
  FillCallList(list, found);
  return 0;
}

LONG TapiHost::GetCallInfo(HCALL call, std::string& info) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  return m_impl->Query(info, sizeof(LINECALLINFO), TextStruct::CallInfo, [&](char* p) {
    auto* ci = reinterpret_cast<LINECALLINFO*>(p);
    LONG r = TSPI_CALL(ref->provider, TSPI_lineGetCallInfo, ref->hdCall, ci);
    if (r == 0) {
      // The provider knows its own line, not the application's, so the application's handle is put
      // in.
      ci->hLine = ref->line;
      // Taken after the provider has returned. The handles of all lines are then counted by
      // privilege: one owner and two monitors add 1 and 2.
      std::lock_guard l(m_impl->lock);
      auto c = m_impl->calls.find(ref->htCall);
      if (c != m_impl->calls.end())
        for (auto& [line, hc] : c->second.handles)
          (m_impl->callHandles[hc].privilege & LINECALLPRIVILEGE_OWNER ? ci->dwNumOwners
                                                                       : ci->dwNumMonitors)++;
    }
    return r;
  });
}

LONG TapiHost::GetCallStatus(HCALL call, std::string& status) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  return m_impl->Query(status, sizeof(LINECALLSTATUS), std::nullopt, [&](char* p) {
    auto* s = reinterpret_cast<LINECALLSTATUS*>(p);
    LONG r = TSPI_CALL(ref->provider, TSPI_lineGetCallStatus, ref->hdCall, s);
    // The privilege belongs to this handle, not to the call, so the provider cannot know it.
    if (r == 0) s->dwCallPrivilege = ref->privilege;
    return r;
  });
}

// Changes the host's record for this one handle. The provider is not told, and the handles of
// other lines keep theirs.
LONG TapiHost::SetCallPrivilege(HCALL call, DWORD privilege) {
  if (privilege != LINECALLPRIVILEGE_MONITOR && privilege != LINECALLPRIVILEGE_OWNER)
    return LINEERR_INVALCALLPRIVILEGE;
  std::lock_guard l(m_impl->lock);
  auto it = m_impl->callHandles.find(call);
  if (it == m_impl->callHandles.end()) return LINEERR_INVALCALLHANDLE;
  it->second.privilege = privilege;
  return 0;
}

LONG TapiHost::SetAppSpecific(HCALL call, DWORD value) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  return TSPI_CALL(ref->provider, TSPI_lineSetAppSpecific, ref->hdCall, value);
}

LONG TapiHost::DeallocateCall(HCALL call) {
  Impl& h = *m_impl;
  std::shared_ptr<ProviderLibrary> provider;
  HDRVCALL hd = 0;
  {
    std::lock_guard l(h.lock);
    auto it = h.callHandles.find(call);
    if (it == h.callHandles.end()) return LINEERR_INVALCALLHANDLE;
    HTAPICALL ht = it->second.htCall;
    auto& c = h.calls[ht];
    c.handles.erase(it->second.line);
    h.callHandles.erase(it);
    // Other lines still hold the call, so it stays open at the provider.
    if (!c.handles.empty()) return 0;
    provider = h.devices[c.device].provider;
    hd = c.hdCall;
    // Members of a conference that goes are unlinked, so that none refers to a call that no longer
    // exists.
    for (auto& [other, oc] : h.calls)
      if (oc.conference == ht) oc.conference = 0;
    h.EraseCall(h.calls.find(ht));
  }
  // Called after the call has left the tables and the lock is free; events the provider sends for
  // it from here on are ignored. Its result is dropped, since the handle is gone either way.
  TSPI_CALL(provider, TSPI_lineCloseCall, hd);
  return 0;
}

// Unlike the requests below, this has no request id and no LINE_REPLY; the provider's result is
// returned at once.
LONG TapiHost::GenerateDigits(HCALL call, DWORD mode, const std::string& digits, DWORD duration) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  auto wide = Wide(digits);
  return TSPI_CALL(ref->provider, TSPI_lineGenerateDigits, ref->hdCall, 0, mode, wide.c_str(),
                   duration);
}

// --- asynchronous requests ---------------------------------------------------------------

namespace {

// Wide copies of the optional texts and structures an application passes.
struct WideArgs {
  std::optional<std::u16string> text;
  std::optional<std::string> params;
  // A null pointer tells the provider that no text was given, which is not the same as an empty
  // one.
  const WCHAR* Text() const { return text ? text->c_str() : nullptr; }
  // The pointer leads into params and holds as long as this object is neither changed nor
  // destroyed.
  const LINECALLPARAMS* Params() const {
    return params ? reinterpret_cast<const LINECALLPARAMS*>(params->data()) : nullptr;
  }
};

// Runs before any call is created in the requests below, so a refused block needs no cleaning up.
LONG Widen(const OptText& text, const OptText& params, WideArgs* out) {
  if (text) out->text = Wide(*text);
  if (params) {
    out->params = CallParamsToWide(*params);
    if (!out->params) return LINEERR_INVALCALLPARAMS;
  }
  return 0;
}

}  // namespace

LONG TapiHost::MakeCall(HLINE line, const OptText& dest, DWORD country, const OptText& params) {
  auto lref = m_impl->FindLine(line);
  if (!lref) return LINEERR_INVALLINEHANDLE;
  WideArgs w;
  if (LONG r = Widen(dest, params, &w)) return r;
  return m_impl->RunCreatingCall(
      lref->app, lref->device, line, [&](DRV_REQUESTID id, HTAPICALL ht, HDRVCALL* hd) {
        return TSPI_CALL(lref->provider, TSPI_lineMakeCall, id, lref->hdLine, ht, hd, w.Text(),
                         country, w.Params());
      });
}

LONG TapiHost::Dial(HCALL call, const std::string& dest, DWORD country) {
  auto wide = Wide(dest);
  // wide is captured by reference, which works because the function is run before RunOnCall
  // returns, not when the request completes.
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineDial, id, c.hdCall, wide.c_str(), country);
  });
}

LONG TapiHost::Answer(HCALL call, const std::string& uui) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    // The size is passed along with the pointer, so the data may contain zero bytes; without data
    // the provider gets null and 0.
    return TSPI_CALL(c.provider, TSPI_lineAnswer, id, c.hdCall, uui.empty() ? nullptr : uui.data(),
                     static_cast<DWORD>(uui.size()));
  });
}

LONG TapiHost::Drop(HCALL call, const std::string& uui) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineDrop, id, c.hdCall, uui.empty() ? nullptr : uui.data(),
                     static_cast<DWORD>(uui.size()));
  });
}

LONG TapiHost::Hold(HCALL call) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineHold, id, c.hdCall);
  });
}

LONG TapiHost::Unhold(HCALL call) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineUnhold, id, c.hdCall);
  });
}

LONG TapiHost::SwapHold(HCALL active, HCALL held) {
  // The second call has to be resolved here, as RunOnCall resolves just the one it is given.
  auto h = m_impl->FindCall(held);
  if (!h) return LINEERR_INVALCALLHANDLE;
  return m_impl->RunOnCall(active, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineSwapHold, id, c.hdCall, h->hdCall);
  });
}

LONG TapiHost::BlindTransfer(HCALL call, const std::string& dest, DWORD country) {
  auto wide = Wide(dest);
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineBlindTransfer, id, c.hdCall, wide.c_str(), country);
  });
}

LONG TapiHost::Redirect(HCALL call, const std::string& dest, DWORD country) {
  auto wide = Wide(dest);
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineRedirect, id, c.hdCall, wide.c_str(), country);
  });
}

LONG TapiHost::RemoveFromConference(HCALL call) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineRemoveFromConference, id, c.hdCall);
  });
}

LONG TapiHost::SetCallData(HCALL call, const std::string& data) {
  auto copy = data;
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineSetCallData, id, c.hdCall,
                     copy.empty() ? nullptr : copy.data(), static_cast<DWORD>(copy.size()));
  });
}

LONG TapiHost::CompleteCall(HCALL call, DWORD* completionId, DWORD mode, DWORD messageId) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineCompleteCall, id, c.hdCall, completionId, mode,
                     messageId);
  });
}

LONG TapiHost::SetupTransfer(HCALL call, const OptText& params) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  WideArgs w;
  if (LONG r = Widen(std::nullopt, params, &w)) return r;
  return m_impl->RunCreatingCall(ref->app, ref->device, ref->line,
                                 [&](DRV_REQUESTID id, HTAPICALL ht, HDRVCALL* hd) {
                                   return TSPI_CALL(ref->provider, TSPI_lineSetupTransfer, id,
                                                    ref->hdCall, ht, hd, w.Params());
                                 });
}

LONG TapiHost::CompleteTransfer(HCALL call, HCALL consult, DWORD mode) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  auto consultRef = m_impl->FindCall(consult);
  if (!consultRef) return LINEERR_INVALCONSULTCALLHANDLE;
  HTAPICALL conf = 0;
  // A third call is prepared for this mode alone. Otherwise conf is 0, and the reply carries no
  // handle.
  if (mode == LINETRANSFERMODE_CONFERENCE) {
    std::lock_guard l(m_impl->lock);
    conf = m_impl->CreateCall(ref->device, ref->line, LINECALLPRIVILEGE_OWNER);
  }
  std::vector<HTAPICALL> created;
  if (conf) created.push_back(conf);
  HTAPICALL first = ref->htCall;
  return m_impl->RunAsync(
      ref->app, created,
      [&](DRV_REQUESTID id) {
        HDRVCALL hd = 0;
        LONG r = TSPI_CALL(ref->provider, TSPI_lineCompleteTransfer, id, ref->hdCall,
                           consultRef->hdCall, conf, conf ? &hd : nullptr, mode);
        std::lock_guard l(m_impl->lock);
        if (conf) m_impl->SetDriverCall(conf, hd);
        return r;
      },
      {},
      [this, conf, first, htConsult = consultRef->htCall] {
        if (!conf) return;
        // Runs at the reply, so either call may have gone by then; the count test keeps calls[ht]
        // from creating an empty one.
        for (auto ht : {first, htConsult})
          if (m_impl->calls.count(ht)) m_impl->calls[ht].conference = conf;
      });
}

LONG TapiHost::SetupConference(HCALL call, HLINE line, DWORD parties, const OptText& params) {
  Impl& h = *m_impl;
  std::optional<Impl::CallRef> ref;
  std::optional<Impl::LineRef> lref;
  WideArgs w;
  // The parameters are converted first, so a bad block is reported ahead of a bad call or line
  // handle.
  if (LONG r = Widen(std::nullopt, params, &w)) return r;
  if (call) {
    ref = h.FindCall(call);
    if (!ref) return LINEERR_INVALCALLHANDLE;
  } else {
    lref = h.FindLine(line);
    if (!lref) return LINEERR_INVALLINEHANDLE;
  }
  HLINE owner = ref ? ref->line : line;
  DWORD dev = ref ? ref->device : lref->device;
  HTAPICALL conf, consult;
  {
    std::lock_guard l(h.lock);
    conf = h.CreateCall(dev, owner, LINECALLPRIVILEGE_OWNER);
    consult = h.CreateCall(dev, owner, LINECALLPRIVILEGE_OWNER);
  }
  auto provider = ref ? ref->provider : lref->provider;
  HDRVCALL hdCall = ref ? ref->hdCall : 0;
  HDRVLINE hdLine = ref ? ref->hdLine : lref->hdLine;
  HLINEAPP app = ref ? ref->app : lref->app;
  // Remembered by host handle, so that the link to the conference can be made once the provider
  // reports success.
  HTAPICALL first = ref ? ref->htCall : 0;
  return h.RunAsync(
      app, {conf, consult},
      [&](DRV_REQUESTID id) {
        HDRVCALL hdConf = 0, hdConsult = 0;
        LONG r = TSPI_CALL(provider, TSPI_lineSetupConference, id, hdCall, hdLine, conf, &hdConf,
                           consult, &hdConsult, parties, w.Params());
        // Both driver handles are stored under one lock, so no other thread sees the conference
        // known to the index without its consultation call.
        std::lock_guard l(h.lock);
        h.SetDriverCall(conf, hdConf);
        h.SetDriverCall(consult, hdConsult);
        return r;
      },
      {},
      [&h, conf, first] {
        if (first && h.calls.count(first)) h.calls[first].conference = conf;
      });
}

LONG TapiHost::PrepareAddToConference(HCALL confCall, const OptText& params) {
  auto ref = m_impl->FindCall(confCall);
  // A different error from the other requests, because the handle stands for the conference, not
  // for an ordinary call.
  if (!ref) return LINEERR_INVALCONFCALLHANDLE;
  WideArgs w;
  if (LONG r = Widen(std::nullopt, params, &w)) return r;
  return m_impl->RunCreatingCall(ref->app, ref->device, ref->line,
                                 [&](DRV_REQUESTID id, HTAPICALL ht, HDRVCALL* hd) {
                                   return TSPI_CALL(ref->provider, TSPI_linePrepareAddToConference,
                                                    id, ref->hdCall, ht, hd, w.Params());
                                 });
}

LONG TapiHost::AddToConference(HCALL confCall, HCALL consult) {
  auto ref = m_impl->FindCall(confCall);
  if (!ref) return LINEERR_INVALCONFCALLHANDLE;
  auto consultRef = m_impl->FindCall(consult);
  if (!consultRef) return LINEERR_INVALCONSULTCALLHANDLE;
  return m_impl->RunAsync(
      ref->app, {},
      [&](DRV_REQUESTID id) {
        return TSPI_CALL(ref->provider, TSPI_lineAddToConference, id, ref->hdCall,
                         consultRef->hdCall);
      },
      {},
      [this, conf = ref->htCall, htConsult = consultRef->htCall] {
        // Recorded on success only. GetConfRelatedCalls reads this link to list the members.
        if (m_impl->calls.count(htConsult)) m_impl->calls[htConsult].conference = conf;
      });
}

LONG TapiHost::Pickup(HLINE line, DWORD address, const OptText& dest, const OptText& group) {
  auto lref = m_impl->FindLine(line);
  if (!lref) return LINEERR_INVALLINEHANDLE;
  std::optional<std::u16string> wDest, wGroup;
  // Address and group are independent: an absent one reaches the provider as null.
  if (dest) wDest = Wide(*dest);
  if (group) wGroup = Wide(*group);
  return m_impl->RunCreatingCall(
      lref->app, lref->device, line, [&](DRV_REQUESTID id, HTAPICALL ht, HDRVCALL* hd) {
        return TSPI_CALL(lref->provider, TSPI_linePickup, id, lref->hdLine, address, ht, hd,
                         wDest ? wDest->c_str() : nullptr, wGroup ? wGroup->c_str() : nullptr);
      });
}

LONG TapiHost::Unpark(HLINE line, DWORD address, const std::string& dest) {
  auto lref = m_impl->FindLine(line);
  if (!lref) return LINEERR_INVALLINEHANDLE;
  auto wDest = Wide(dest);
  return m_impl->RunCreatingCall(lref->app, lref->device, line,
                                 [&](DRV_REQUESTID id, HTAPICALL ht, HDRVCALL* hd) {
                                   return TSPI_CALL(lref->provider, TSPI_lineUnpark, id,
                                                    lref->hdLine, address, ht, hd, wDest.c_str());
                                 });
}

LONG TapiHost::Park(HCALL call, DWORD mode, const OptText& dirAddress, std::string* nonDirAddress) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  std::optional<std::u16string> wDir;
  if (dirAddress) wDir = Wide(*dirAddress);
  // The provider fills the address as late as its completion, so its buffer stays with the
  // request and goes back with the reply.
  std::shared_ptr<std::string> out;
  if (nonDirAddress) {
    if (LONG r = PrepareOut(*nonDirAddress, sizeof(VARSTRING))) return r;
    // Shared with the pending entry, because this function returns before the provider completes.
    // A successful reply then carries the text, converted to ANSI.
    out = std::make_shared<std::string>(*nonDirAddress);
  }
  return m_impl->RunAsync(
      ref->app, {},
      [&](DRV_REQUESTID id) {
        return TSPI_CALL(ref->provider, TSPI_linePark, id, ref->hdCall, mode,
                         wDir ? wDir->c_str() : nullptr,
                         out ? reinterpret_cast<VARSTRING*>(out->data()) : nullptr);
      },
      out, {}, out != nullptr);
}

LONG TapiHost::Forward(HLINE line, DWORD allAddresses, DWORD address, const OptText& forwardList,
                       DWORD rings, const OptText& params) {
  auto lref = m_impl->FindLine(line);
  if (!lref) return LINEERR_INVALLINEHANDLE;
  WideArgs w;
  if (LONG r = Widen(std::nullopt, params, &w)) return r;
  std::optional<std::string> list;
  if (forwardList) {
    list = ForwardListToWide(*forwardList);
    // A list that cannot be converted is refused here; no list at all is allowed and reaches the
    // provider as null.
    if (!list) return LINEERR_INVALPARAM;
  }
  return m_impl->RunCreatingCall(
      lref->app, lref->device, line, [&](DRV_REQUESTID id, HTAPICALL ht, HDRVCALL* hd) {
        return TSPI_CALL(lref->provider, TSPI_lineForward, id, lref->hdLine, allAddresses, address,
                         list ? reinterpret_cast<const LINEFORWARDLIST*>(list->data()) : nullptr,
                         rings, ht, hd, w.Params());
      });
}

LONG TapiHost::DevSpecific(HLINE line, DWORD address, HCALL call, const std::string& params) {
  auto lref = m_impl->FindLine(line);
  if (!lref) return LINEERR_INVALLINEHANDLE;
  HDRVCALL hdCall = 0;
  // A call is optional. Without one the provider gets driver call 0 and the request concerns the
  // line or address.
  if (call) {
    auto c = m_impl->FindCall(call);
    if (!c) return LINEERR_INVALCALLHANDLE;
    hdCall = c->hdCall;
  }
  // Owned by the request until its reply, since the provider may work on the block until then. No
  // onSuccess and no returned data are asked for.
  auto block = std::make_shared<std::string>(params);
  return m_impl->RunAsync(
      lref->app, {},
      [&](DRV_REQUESTID id) {
        return TSPI_CALL(lref->provider, TSPI_lineDevSpecific, id, lref->hdLine, address, hdCall,
                         block->empty() ? nullptr : block->data(),
                         static_cast<DWORD>(block->size()));
      },
      block);
}

}  // namespace tapi
