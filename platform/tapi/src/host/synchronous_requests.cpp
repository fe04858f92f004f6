// The requests answered at once: versions, capabilities, status, opening and closing lines,
// and the calls' lists, information and handles.

#include <algorithm>
#include <cstring>

#include "host/host_impl.h"

namespace tapi {

// Answers requests by turning an application's handle or device number into the provider library
// and that library's own handle, then calling the provider. The lookup runs under the host's lock,
// and where a provider is called the lock is released first, with a shared pointer holding the
// library meanwhile. Replies of variable size go into a string the caller has already sized:
// PrepareOut stamps it, Query lets a callback fill it and converts its text, and FillCallList
// writes lists of handles. Open and CloseDevices also hold openLock, taken before the lock, so
// that opening and closing a device at its provider cannot overlap.
LONG PrepareOut(std::string& buf, std::size_t fixedSize) {
  DWORD total = static_cast<DWORD>(buf.size());
  if (total < fixedSize) return LINEERR_STRUCTURETOOSMALL;
  std::fill(buf.begin(), buf.end(), '\0');
  std::memcpy(buf.data(), &total, 4);
  return 0;
}

namespace {

// Fills a LINECALLLIST with the handles, as far as they fit.
void FillCallList(std::string& buf, const std::vector<HCALL>& calls) {
  // With a 24-byte header and 4-byte handles, three calls would need 36 bytes.
  DWORD needed = static_cast<DWORD>(sizeof(LINECALLLIST) + calls.size() * sizeof(HCALL));
  auto* list = reinterpret_cast<LINECALLLIST*>(buf.data());
  list->dwNeededSize = needed;
  // The list is all or nothing. If it does not fit, no handle is written and the entry count stays
  // 0 from PrepareOut, while dwNeededSize tells the caller how large a buffer to bring.
  if (buf.size() < needed) {
    list->dwUsedSize = sizeof(LINECALLLIST);
    return;
  }
  list->dwUsedSize = needed;
  list->dwCallsNumEntries = static_cast<DWORD>(calls.size());
  list->dwCallsSize = static_cast<DWORD>(calls.size() * sizeof(HCALL));
  list->dwCallsOffset = sizeof(LINECALLLIST);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!calls.empty())
    std::memcpy(buf.data() + sizeof(LINECALLLIST), calls.data(), list->dwCallsSize);
}

}  // namespace

// Fill receives a pointer into buf, so it must not resize the string. The text conversion runs
// only after a successful fill, and only for structures whose kind is named in texts; nullopt
// leaves the reply as the provider wrote it.
template <class Fill>
LONG TapiHost::Impl::Query(std::string& buf, std::size_t fixedSize, std::optional<TextStruct> texts,
                           Fill&& fill) {
  if (LONG r = PrepareOut(buf, fixedSize)) return r;
  LONG r = fill(buf.data());
  if (r == 0 && texts) WideTextsToAnsi(*texts, buf);
  return r;
}

// Closes the device at its provider only if a close is pending and no line uses it any more;
// otherwise it does nothing, so calling it on the off chance is fine. The caller must hold
// openLock and must not hold the lock.
void TapiHost::Impl::CloseDevice(DWORD dev) {
  std::shared_ptr<ProviderLibrary> provider;
  HDRVLINE hd;
  {
    std::lock_guard l(lock);
    if (dev >= devices.size()) return;
    Device& d = devices[dev];
    if (!d.closing || !d.lines.empty()) return;
    // Both flags are cleared before the provider is called, so a second call for the same device
    // returns at the check above instead of closing twice.
    d.closing = false;
    d.open = false;
    provider = d.provider;
    hd = d.hdLine;
  }
  TSPI_CALL(provider, TSPI_lineClose, hd);
}

void TapiHost::Impl::CloseDevices(const std::vector<DWORD>& devs) {
  std::lock_guard o(openLock);
  for (DWORD dev : devs) CloseDevice(dev);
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
  // The highest version all sides accept. With lo 0x00010003, hi 0x00020000 and a provider at
  // 0x00010004, best is 0x00010004, provided it lies within the host's own limits. A provider
  // below lo is refused.
  DWORD best = std::min({hi, tspi, kHighestVersion});
  if (lo > hi || best < lo || best < kLowestVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
  *version = best;
  // A provider that gives no extension id does not fail the negotiation. The id is zeroed again
  // after a failed call because the provider may have written part of it.
  if (extensionId) {
    *extensionId = LINEEXTENSIONID{};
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
  if (r != 0) return r == LINEERR_OPERATIONUNAVAIL ? LINEERR_INCOMPATIBLEEXTVERSION : r;
  // The provider's answer is checked against the requested range before it reaches the caller, so
  // *ext is written only on success.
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

// There is no application handle to check here, so the device is looked up directly and not
// through DeviceOf.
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
  // Held to the end, so another Open of this device waits until the provider has answered and
  // hdLine is stored or the failed open is undone.
  std::lock_guard o(h.openLock);
  std::shared_ptr<ProviderLibrary> provider;
  if (LONG r = h.DeviceOf(app, dev, &provider)) return r;
  // Finishes a close still pending for this device. Without it, open would still be true below and
  // the new line would join a device about to be closed.
  h.CloseDevice(dev);
  // The application's line exists before the provider opens the device, so that what the
  // provider reports from inside its open (the calls the line has already) reaches it.
  HLINE hLine;
  bool needOpen;
  {
    std::lock_guard l(h.lock);
    Impl::Device& d = h.devices[dev];
    // Only the first line opens the device at the provider. A second line finds open already true,
    // joins d.lines and shares the same hdLine.
    needOpen = !d.open;
    d.open = true;
    hLine = h.NewHandle();
    h.lines[hLine] = Impl::Line{app, dev, instance, privileges};
    h.apps[app].lines.insert(hLine);
    d.lines.push_back(hLine);
  }
  if (needOpen) {
    HDRVLINE hd = 0;
    // The host's handle for the device is its number plus one, so device 0 is passed as 1 and not
    // as zero.
    LONG r = TSPI_CALL(provider, TSPI_lineOpen, dev, dev + 1, &hd, api, Impl::LineEventProc);
    if (r == 0 && ext) TSPI_CALL(provider, TSPI_lineSelectExtVersion, hd, ext);
    std::lock_guard l(h.lock);
    // Undoes the registration made above. Clearing closing as well keeps a later CloseDevice from
    // closing a device that never opened.
    if (r != 0) {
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
  // Runs after the lock is released, because CloseDevice takes it again and openLock has to come
  // first. The device stays open if other lines still use it.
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
    // Stored before the loop, which visits this line too and must see its new masks.
    it->second.lineStates = lineStates;
    it->second.addressStates = addressStates;
    auto& d = h.devices[it->second.device];
    // The provider has one open for all lines of the device, so it gets the union of their masks.
    // If one line wants 0x1 and another 0x4, it is told 0x5; when the first then asks for 0, it is
    // told 0x4.
    for (HLINE other : d.lines) {
      allLine |= h.lines[other].lineStates;
      allAddress |= h.lines[other].addressStates;
    }
    provider = d.provider;
    hd = d.hdLine;
  }
  LONG r = TSPI_CALL(provider, TSPI_lineSetStatusMessages, hd, allLine, allAddress);
  // A provider without this function still counts as success.
  return r == LINEERR_OPERATIONUNAVAIL ? 0 : r;
}

LONG TapiHost::GetDevStatus(HLINE line, std::string& status) {
  auto ref = m_impl->FindLine(line);
  if (!ref) return LINEERR_INVALLINEHANDLE;
  return m_impl->Query(status, sizeof(LINEDEVSTATUS), std::nullopt, [&](char* p) {
    auto* s = reinterpret_cast<LINEDEVSTATUS*>(p);
    LONG r = TSPI_CALL(ref->provider, TSPI_lineGetLineDevStatus, ref->hdLine, s);
    // The provider sees a single open however many lines share the device, so the count comes from
    // the host.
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
  // A call selection takes the provider and both handles from the call and ignores the line
  // argument. Any other selection goes by the line and leaves hdCall zero.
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
  // Checked before the loop, so a buffer too small for the fixed part creates no handles.
  if (LONG r = PrepareOut(list, sizeof(LINECALLLIST))) return r;
  std::vector<HCALL> found;
  for (auto& [ht, c] : h.calls) {
    // A call this line already has a handle for is not new. Since the loop records a handle for
    // each call it reports, asking again does not report the same calls twice.
    if (c.device != it->second.device || c.handles.count(line)) continue;
    HCALL hc = h.NewHandle();
    // The call's map and callHandles describe the same handle from both sides and must change
    // together. The line starts as a monitor.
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
  // The handle may name a member or the conference call itself. If call 10 is the conference of 11
  // and 12, asking through 11 or through 10 gives conf 10, and the list starts with 10's handle.
  // Calls the line has no handle for are left out.
  HTAPICALL conf = h.calls[ht].conference ? h.calls[ht].conference : ht;
  std::vector<HCALL> found;
  if (HCALL hc = h.HandleFor(conf, line)) found.push_back(hc);
  for (auto& [other, c] : h.calls)
    if (c.conference == conf)
      if (HCALL hc = h.HandleFor(other, line)) found.push_back(hc);
  // A call outside any conference finds at most itself, which is not a conference.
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
      ci->hLine = ref->line;
      std::lock_guard l(m_impl->lock);
      // The lock was not held during the provider's call, so the call may have gone since; it is
      // looked up again and the counting skipped if so. One owner handle and two monitor handles
      // add 1 to dwNumOwners and 2 to dwNumMonitors.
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
    // Privilege belongs to the application's handle, not to the provider's call, so the host fills
    // it in.
    if (r == 0) s->dwCallPrivilege = ref->privilege;
    return r;
  });
}

// Exactly one of the two privileges is accepted, not both combined. Only the host's record
// changes; the provider is not told.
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
    // Must come before the next erase, which invalidates the iterator that supplies the line.
    c.handles.erase(it->second.line);
    h.callHandles.erase(it);
    // Other lines still hold handles, so the call lives on and the provider is not told.
    if (!c.handles.empty()) return 0;
    provider = h.devices[c.device].provider;
    hd = c.hdCall;
    // If this call was a conference, its members are detached, so that none keeps the id of an
    // erased call. The provider and hdCall were copied above because c is gone after EraseCall.
    for (auto& [other, oc] : h.calls)
      if (oc.conference == ht) oc.conference = 0;
    h.EraseCall(h.calls.find(ht));
  }
  // The handle is already gone by now, so the provider's result cannot change the outcome and is
  // ignored.
  TSPI_CALL(provider, TSPI_lineCloseCall, hd);
  return 0;
}

LONG TapiHost::GenerateDigits(HCALL call, DWORD mode, const std::string& digits, DWORD duration) {
  auto ref = m_impl->FindCall(call);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  auto wide = Wide(digits);
  return TSPI_CALL(ref->provider, TSPI_lineGenerateDigits, ref->hdCall, 0, mode, wide.c_str(),
                   duration);
}

}  // namespace tapi
