// What the providers report: new lines, line and call events, turned into the applications'
// events.

#include <algorithm>
#include <cstdio>

#include "common/call_state_modes.h"
#include "host/host_impl.h"
#include "tapi/error_names.h"
#include "win/debug.h"

namespace tapi {

namespace {

// A provider's call state that breaks the line API's contract goes on to the applications as
// it came; the log names it, so that the slip shows.
void ReportInvalidCallState(DWORD dev, DWORD state, DWORD mode, const char* why) {
  // Ten characters and the terminator fit in number, which stands in when LineCallStateName has no
  // name for the state. snprintf cuts an overlong text off instead of writing past the buffer.
  char number[16], text[192];
  std::snprintf(number, sizeof number, "0x%08X", state);
  const char* name = LineCallStateName(state);
  std::snprintf(text, sizeof text,
                "tapisrv: ERROR: invalid call state from device %u: %s with mode 0x%08X%s\n", dev,
                name ? name : number, mode, why);
  OutputDebugStringA(text);
}

}  // namespace

// Runs inside a provider callback, so it only notes the current generation and leaves the
// numbering to deferred work, which calls back into the provider.
void TapiHost::Impl::OnLineCreate(DWORD_PTR hProvider, DWORD_PTR tempId) {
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
      // The providers may have been stopped or restarted while the job waited. hProvider is a
      // position counted from one, as StartProviders hands it out: 1 means providers[0], and 0
      // names none.
      if (stopped || gen != generation || hProvider == 0 || hProvider > providers.size()) return;
      provider = providers[hProvider - 1];
      dev = static_cast<DWORD>(devices.size());
      // The slot is taken before the lock is released for the provider calls, so that no other
      // device can get the same number meanwhile.
      devices.push_back(Device{});
    }
    DWORD version = 0;
    LONG r = TSPI_CALL(provider, TSPI_providerCreateLineDevice, tempId, dev);
    if (r == 0)
      r = TSPI_CALL(provider, TSPI_lineNegotiateTSPIVersion, dev, kLowestVersion,
                    std::min(kHighestVersion, provider->m_dwTSPIVersion), &version);
    std::lock_guard l(lock);
    // The generation is compared again because the lock was free during the calls. After a failure
    // the slot stays without a provider; removing it could shift the numbers of later devices,
    // which are indexes into the table.
    if (r != 0 || gen != generation) return;
    devices[dev].provider = provider;
    devices[dev].tspiVersion = version;
    HostEvent e;
    e.dwMessage = LINE_CREATE;
    e.dwParam1 = dev;
    for (auto& [app, a] : apps) Post(app, e);
  });
}

void TapiHost::Impl::OnLineEvent(HTAPILINE htLine, HTAPICALL htCall, DWORD msg, DWORD_PTR p1,
                                 DWORD_PTR p2, DWORD_PTR p3) {
  std::lock_guard l(lock);
  // A line handle from the provider is the device number plus one: 3 means devices[2], and 0 is
  // refused before the subtraction can wrap.
  if (stopped || htLine == 0 || htLine > devices.size()) return;
  DWORD dev = htLine - 1;
  Device& d = devices[dev];
  if (!d.open) return;
  switch (msg) {
    case LINE_NEWCALL: {
      // A driver call that is already known keeps its host handle, so a repeated LINE_NEWCALL
      // makes no second call and announces nothing to lines that have a handle.
      auto known = callsByDriver.find({dev, static_cast<HDRVCALL>(p1)});
      HTAPICALL ht = known != callsByDriver.end() ? known->second : 0;
      if (!ht) {
        ht = CreateCall(dev, 0, 0);
        SetDriverCall(ht, static_cast<HDRVCALL>(p1));
      }
      // The provider reads the host's handle from here once the callback returns, and names the
      // call by it in later events.
      if (p2) *reinterpret_cast<HTAPICALL*>(p2) = ht;
      for (HLINE line : d.lines) {
        Line& ln = lines[line];
        // Lines without owner privilege are not told here; OnCallEvent gives them a handle at the
        // first call state other than idle.
        if (!(ln.privileges & LINECALLPRIVILEGE_OWNER) || HandleFor(ht, line)) continue;
        HCALL h = NewHandle();
        calls[ht].handles[line] = h;
        // Marked as announced because LINE_APPNEWCALL already carries the privilege; the next
        // LINE_CALLSTATE then reports 0 for it.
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
    // About a call when the provider names one: then it goes to the call's handles.
    case LINE_DEVSPECIFIC:
    case LINE_DEVSPECIFICFEATURE:
      if (htCall) {
        OnCallEvent(dev, htCall, msg, p1, p2, p3);
        return;
      }
      break;
    case LINE_CLOSE: {
      linesClosedByProvider = true;
      // A copy, since ReleaseLine takes lines away while the loop runs. Each application gets its
      // LINE_CLOSE before its line is forgotten.
      auto opened = d.lines;
      for (HLINE line : opened) {
        Line ln = lines[line];
        Post(ln.app, HostEvent{line, LINE_CLOSE, ln.instance, 0, 0, 0, {}, {}});
        ReleaseLine(line);
      }
      // Closing calls the provider and needs openLock, so it waits until this callback is over.
      // The generation keeps the job from closing a device that got the same number after a
      // restart.
      Defer([this, dev, gen = generation] {
        std::lock_guard o(openLock);
        if (Generation() == gen) CloseDevice(dev);
      });
      return;
    }
    case LINE_LINEDEVSTATE:
    case LINE_ADDRESSSTATE: break;
    default: return;
  }
  for (HLINE line : d.lines) {
    Line& ln = lines[line];
    // Line states go only to lines whose mask shares a bit with p1, so the initial mask of 0 lets
    // none through except LINEDEVSTATE_REINIT, which goes to all. For address states the mask is
    // tested against p2, as p1 is the address.
    if (msg == LINE_LINEDEVSTATE && !(p1 & ln.lineStates) && p1 != LINEDEVSTATE_REINIT) continue;
    if (msg == LINE_ADDRESSSTATE && !(p2 & ln.addressStates)) continue;
    Post(ln.app, HostEvent{line, msg, ln.instance, p1, p2, p3, {}, {}});
  }
}

// Called with the lock held, from OnLineEvent. A call that is unknown or belongs to another device
// is ignored.
void TapiHost::Impl::OnCallEvent(DWORD dev, HTAPICALL htCall, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                                 DWORD_PTR p3) {
  auto it = calls.find(htCall);
  if (it == calls.end() || it->second.device != dev) return;
  Device& d = devices[dev];
  // A conference member names its conference call by the host's handle; each application gets
  // its own handle of that call, or 0 when it has none.
  const bool conferenced = msg == LINE_CALLSTATE && p1 == LINECALLSTATE_CONFERENCED;
  HTAPICALL conference = 0;
  if (conferenced) {
    auto conf = calls.find(static_cast<HTAPICALL>(p2));
    // The conference must be another call on the same device. Otherwise conference stays 0 and the
    // event is still passed on.
    if (conf != calls.end() && conf != it && conf->second.device == dev) {
      conference = conf->first;
      it->second.conference = conference;
    } else {
      ReportInvalidCallState(dev, LINECALLSTATE_CONFERENCED, static_cast<DWORD>(p2),
                             ", which names no other call of the device");
    }
  } else if (msg == LINE_CALLSTATE &&
             !IsCallStateModeValid(static_cast<DWORD>(p1), static_cast<DWORD>(p2))) {
    ReportInvalidCallState(dev, static_cast<DWORD>(p1), static_cast<DWORD>(p2), "");
  }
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
    if (conferenced) e.dwParam2 = HandleFor(conference, line);
    if (msg == LINE_CALLSTATE) {
      CallHandle& ch = callHandles[h];
      // The third parameter is the host's, not the provider's: a monitoring line sees
      // LINECALLPRIVILEGE_MONITOR with its first call state and 0 with the next ones, which tells
      // the application when a handle is new to it.
      e.dwParam3 = ch.announced ? 0 : ch.privilege;
      ch.announced = true;
    }
    Post(ln.app, e);
  }
}

// Set by the constructor of TapiHost and cleared only after Shutdown, so that reports made while
// the providers stop still find the host. While it is null, callbacks do nothing.
std::atomic<TapiHost::Impl*> TapiHost::Impl::current{nullptr};

void TapiHost::Impl::LineEventProc(HTAPILINE htLine, HTAPICALL htCall, DWORD msg, DWORD_PTR p1,
                                   DWORD_PTR p2, DWORD_PTR p3) {
  if (auto* host = current.load()) host->OnLineEvent(htLine, htCall, msg, p1, p2, p3);
}

void TapiHost::Impl::LineCreateProc(HTAPILINE, HTAPICALL, DWORD msg, DWORD_PTR p1, DWORD_PTR p2,
                                    DWORD_PTR) {
  if (auto* host = current.load(); host && msg == LINE_CREATE) host->OnLineCreate(p1, p2);
}

void TapiHost::Impl::CompletionProc(DRV_REQUESTID id, LONG result) {
  if (auto* host = current.load()) host->OnCompletion(id, result);
}

}  // namespace tapi
