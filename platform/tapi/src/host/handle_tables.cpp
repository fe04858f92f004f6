// The applications' line and call handles, the host's calls and the request ids.

#include <algorithm>

#include "host/host_impl.h"

namespace tapi {

// Ids run from 1 to 0x7FFFFFFF and then start at 1 again, so as a LONG an id is positive and
// cannot be taken for an error or for 0. The caller holds the lock.
DRV_REQUESTID TapiHost::Impl::NewRequest() {
  DRV_REQUESTID id = nextRequest;
  nextRequest = nextRequest >= 0x7FFFFFFF ? 1 : nextRequest + 1;
  return id;
}

void TapiHost::Impl::Post(HLINEAPP app, const HostEvent& e) {
  auto it = apps.find(app);
  if (it != apps.end() && it->second.sink) it->second.sink(e);
}

LONG TapiHost::Impl::DeviceOf(HLINEAPP app, DWORD dev, std::shared_ptr<ProviderLibrary>* provider) {
  std::lock_guard l(lock);
  if (!apps.count(app)) return LINEERR_INVALAPPHANDLE;
  auto* d = FindDevice(dev);
  if (!d) return LINEERR_BADDEVICEID;
  *provider = d->provider;
  return 0;
}

// A device number can exist without a provider, while the device is being set up or after that
// failed; it counts as unknown. The pointer holds just as long as the lock, since adding devices
// may move the vector.
TapiHost::Impl::Device* TapiHost::Impl::FindDevice(DWORD dev) {
  return dev < devices.size() && devices[dev].provider ? &devices[dev] : nullptr;
}

std::optional<TapiHost::Impl::LineRef> TapiHost::Impl::FindLine(HLINE h) {
  std::lock_guard l(lock);
  auto it = lines.find(h);
  if (it == lines.end()) return std::nullopt;
  Device& d = devices[it->second.device];
  return LineRef{d.provider, d.hdLine, it->second.device, it->second.app,
                 static_cast<DWORD>(d.lines.size())};
}

std::optional<TapiHost::Impl::CallRef> TapiHost::Impl::FindCall(HCALL h) {
  std::lock_guard l(lock);
  auto it = callHandles.find(h);
  if (it == callHandles.end()) return std::nullopt;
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

HTAPICALL TapiHost::Impl::CreateCall(DWORD device, HLINE line, DWORD privilege) {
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

void TapiHost::Impl::DropCall(HTAPICALL ht) {
  auto it = calls.find(ht);
  if (it == calls.end()) return;
  for (auto& [line, h] : it->second.handles) callHandles.erase(h);
  EraseCall(it);
}

// Has to run while c.hdCall still holds the old value, because that value is the key of the index
// entry.
void TapiHost::Impl::Unindex(HTAPICALL ht, const Call& c) {
  auto d = callsByDriver.find({c.device, c.hdCall});
  if (d != callsByDriver.end() && d->second == ht) callsByDriver.erase(d);
}

std::map<HTAPICALL, TapiHost::Impl::Call>::iterator TapiHost::Impl::EraseCall(
    std::map<HTAPICALL, Call>::iterator it) {
  Unindex(it->first, it->second);
  return calls.erase(it);
}

// Moves the index entry along with the handle: the old key goes before hdCall is overwritten. A
// handle of 0 means none and is not indexed.
void TapiHost::Impl::SetDriverCall(HTAPICALL ht, HDRVCALL hd) {
  auto it = calls.find(ht);
  if (it == calls.end()) return;
  Unindex(ht, it->second);
  it->second.hdCall = hd;
  if (hd) callsByDriver[{it->second.device, hd}] = ht;
}

HCALL TapiHost::Impl::HandleFor(HTAPICALL ht, HLINE line) {
  auto it = calls.find(ht);
  if (it == calls.end()) return 0;
  auto h = it->second.handles.find(line);
  return h == it->second.handles.end() ? 0 : h->second;
}

// The calls themselves stay as long as the device has another line. When the last line goes, the
// device's calls go too and closing is set, so that CloseDevice will do the provider's part.
DWORD TapiHost::Impl::ReleaseLine(HLINE line) {
  auto it = lines.find(line);
  if (it == lines.end()) return 0;
  DWORD dev = it->second.device;
  apps[it->second.app].lines.erase(line);
  lines.erase(it);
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
  if (d.lines.empty() && d.open) {
    d.closing = true;
    for (auto c = calls.begin(); c != calls.end();)
      c = c->second.device == dev ? EraseCall(c) : std::next(c);
  }
  return dev;
}

}  // namespace tapi
