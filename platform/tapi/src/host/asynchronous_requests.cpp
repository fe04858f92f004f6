// The requests a LINE_REPLY answers: the provider completes them later, and a request that
// makes calls gets their handles with its reply.

#include "host/host_impl.h"

namespace tapi {

// The request is entered in pending before the provider is called, and the provider is called
// without the lock. The provider accepts by returning the request id: for id 7, a return of 7
// means a LINE_REPLY will follow, a negative value goes back to the caller as the error, and
// anything else, 0 included, becomes LINEERR_OPERATIONFAILED. In both refused cases no reply is
// posted.
template <class Request>
LONG TapiHost::Impl::RunAsync(HLINEAPP app, std::vector<HTAPICALL> newCalls, Request&& call,
                              std::shared_ptr<std::string> params, std::function<void()> onSuccess,
                              bool returnsParams) {
  DRV_REQUESTID id;
  {
    std::lock_guard l(lock);
    id = NewRequest();
    // The entry has to exist before call(id) runs, because the provider may complete the request
    // from inside that call and OnCompletion ignores ids it cannot find. newCalls is copied rather
    // than moved, since the failure path below still needs it.
    pending[id] =
        Pending{app, false, false, 0, newCalls, params, std::move(onSuccess), returnsParams};
  }
  LONG result = call(id);
  std::lock_guard l(lock);
  // Looked up again because the lock was released during the provider call. A completion that came
  // early has just marked the entry, but a stop of the providers may have cleared the table.
  auto it = pending.find(id);
  if (result < 0 || result != static_cast<LONG>(id)) {
    // The caller gets the error directly, so the calls prepared for this request go together with
    // their handles; nothing else would remove them.
    for (auto ht : newCalls) DropCall(ht);
    if (it != pending.end()) pending.erase(it);
    return result < 0 ? result : LINEERR_OPERATIONFAILED;
  }
  if (it == pending.end()) return result;
  // Whichever comes second, the provider's return or its completion, runs Finish. If the
  // completion was early, Finish runs here and the sink gets the reply before this function
  // returns the id.
  it->second.returned = true;
  if (it->second.completed) Finish(id);
  return result;
}

// Makes the host's call first, because the provider is given ht to name the call in its events and
// may use it before it returns. The application learns its own handle later, from the LINE_REPLY
// that Finish builds.
template <class Request>
LONG TapiHost::Impl::RunCreatingCall(HLINEAPP app, DWORD device, HLINE line, Request&& call) {
  HTAPICALL ht;
  {
    std::lock_guard l(lock);
    ht = CreateCall(device, line, LINECALLPRIVILEGE_OWNER);
  }
  return RunAsync(app, {ht}, [&](DRV_REQUESTID id) {
    HDRVCALL hd = 0;
    LONG r = call(id, ht, &hd);
    std::lock_guard l(lock);
    // Stored whatever r says: on failure RunAsync drops the call right after, and if the provider
    // left hd at 0, Finish takes that as a sign that no call was made. If the call has gone in the
    // meantime, SetDriverCall does nothing.
    SetDriverCall(ht, hd);
    return r;
  });
}

// Copies what the call needs through FindCall, then runs the request for the application that owns
// the handle. The copy lives on this stack, which is enough because RunAsync invokes the function
// before it returns.
template <class Request>
LONG TapiHost::Impl::RunOnCall(HCALL h, Request&& call) {
  auto ref = FindCall(h);
  if (!ref) return LINEERR_INVALCALLHANDLE;
  return RunAsync(ref->app, {}, [&](DRV_REQUESTID id) { return call(*ref, id); });
}

// Must be called with the lock held and with an id that is still in pending, as the entry is used
// without a check. The entry is moved out first, so that a second completion of the same id finds
// nothing.
void TapiHost::Impl::Finish(DRV_REQUESTID id) {
  auto it = pending.find(id);
  Pending p = std::move(it->second);
  pending.erase(it);
  HostEvent e;
  e.dwMessage = LINE_REPLY;
  e.dwParam1 = id;
  e.dwParam2 = static_cast<DWORD>(p.result);
  // The provider made its calls when the request started: what is forgotten here is closed
  // there too, or its line keeps calls nobody can reach.
  std::vector<std::pair<std::shared_ptr<ProviderLibrary>, HDRVCALL>> closes;
  for (auto ht : p.newCalls) {
    auto c = calls.find(ht);
    // For a failed request the provider's handle has to be read before DropCall erases the call
    // that holds it. The reply then carries no call handles.
    if (p.result != 0) {
      if (c != calls.end() && c->second.hdCall != 0)
        closes.emplace_back(devices[c->second.device].provider, c->second.hdCall);
      DropCall(ht);
      continue;
    }
    // Each new call of a successful request adds one entry, 0 when there is no call, so that the
    // handles keep the order of newCalls. A forward that made no consultation call thus replies
    // with a single 0.
    HCALL h = 0;
    // A request that may create a call (lineForward's consultation call) made none.
    if (c != calls.end() && c->second.hdCall == 0) {
      DropCall(ht);
    } else if (c != calls.end()) {
      // Picks the handle that belongs to a line of the requesting application. The count test
      // comes first because lines[line] would create an entry for a line that has been closed.
      for (auto& [line, handle] : c->second.handles)
        if (lines.count(line) && lines[line].app == p.app) h = handle;
    }
    e.handles.push_back(h);
  }
  // Runs before the reply is posted, so that conference links are in place when the application
  // acts on it. The lock is held here, so onSuccess must not take it again.
  if (p.result == 0 && p.onSuccess) p.onSuccess();
  if (p.result == 0 && p.returnsParams) {
    // The provider has finished with the buffer by now. The event gets its own copy, and its texts
    // are turned back from wide characters to ANSI.
    e.data = *p.params;
    WideTextsToAnsi(TextStruct::VarString, e.data);
  }
  if (closes.empty()) return Post(p.app, e);
  // Finish may run inside the provider's completion callback, so the provider is called from the
  // worker; the reply follows the close, so that a request the application makes on it cannot
  // meet the provider's stale call.
  Defer([this, closes = std::move(closes), app = p.app, e, gen = generation] {
    {
      std::lock_guard l(lock);
      // Once the providers have been stopped or started anew, the driver handles collected above
      // no longer mean anything, so the close is skipped. The reply is still posted.
      if (stopped || gen != generation) return Post(app, e);
    }
    // Called without the lock, because the provider may report back from inside the close and the
    // callbacks take the lock themselves.
    for (const auto& [provider, hd] : closes) TSPI_CALL(provider, TSPI_lineCloseCall, hd);
    std::lock_guard l(lock);
    Post(app, e);
  });
}

// Unknown ids and repeated completions are ignored, so a request gets at most one reply. While the
// provider has not yet returned from starting the request, the result just waits in the entry for
// RunAsync to pick up.
void TapiHost::Impl::OnCompletion(DRV_REQUESTID id, LONG result) {
  std::lock_guard l(lock);
  auto it = pending.find(id);
  if (it == pending.end() || it->second.completed) return;
  it->second.completed = true;
  it->second.result = result;
  if (it->second.returned) Finish(id);
}

namespace {

// Wide copies of the optional texts and structures an application passes.
struct WideArgs {
  // An absent text stays absent: Text() then gives the provider a null pointer, whereas an empty
  // text gives it a pointer to an empty string.
  std::optional<std::u16string> text;
  // Params() points into this string, so the WideArgs must outlive the provider call. The requests
  // below keep it on their stack, which lasts through RunAsync.
  std::optional<std::string> params;
  const WCHAR* Text() const { return text ? text->c_str() : nullptr; }
  const LINECALLPARAMS* Params() const {
    return params ? reinterpret_cast<const LINECALLPARAMS*>(params->data()) : nullptr;
  }
};

// Absent arguments are left absent and count as success. The one failure is a parameter block that
// CallParamsToWide refuses, and it is returned before any call or request exists that would need
// undoing.
LONG Widen(const OptText& text, const OptText& params, WideArgs* out) {
  if (text) out->text = Wide(*text);
  if (params) {
    out->params = CallParamsToWide(*params);
    if (!out->params) return LINEERR_INVALCALLPARAMS;
  }
  return 0;
}

}  // namespace

// The line and the parameters are checked before RunCreatingCall makes a call, so these errors
// leave no trace in the tables.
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
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineDial, id, c.hdCall, wide.c_str(), country);
  });
}

// Empty user information goes to the provider as a null pointer with size 0.
LONG TapiHost::Answer(HCALL call, const std::string& uui) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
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

// The held call is looked up here and the active one in RunOnCall; either of them missing gives
// LINEERR_INVALCALLHANDLE. The reply goes to the application that owns the active call.
LONG TapiHost::SwapHold(HCALL active, HCALL held) {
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
  // A copy that is not const, so that data() gives the provider a pointer it may write through.
  auto copy = data;
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineSetCallData, id, c.hdCall,
                     copy.empty() ? nullptr : copy.data(), static_cast<DWORD>(copy.size()));
  });
}

// completionId is passed on as it is and not kept with the request, so the caller has to provide
// storage that lasts as long as the provider may write to it.
LONG TapiHost::CompleteCall(HCALL call, DWORD* completionId, DWORD mode, DWORD messageId) {
  return m_impl->RunOnCall(call, [&](const Impl::CallRef& c, DRV_REQUESTID id) {
    return TSPI_CALL(c.provider, TSPI_lineCompleteCall, id, c.hdCall, completionId, mode,
                     messageId);
  });
}

// The new call is made on the same device and application line as the existing one, and its handle
// comes with the reply.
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
  // Just this mode turns the two calls into a conference and so needs a third call. In the other
  // modes conf stays 0, the list of new calls is empty and the provider gets no place to write a
  // driver handle.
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
        // Runs when the request succeeds, long after this function has returned, hence the
        // captures by value. Either call may have been deallocated by then, and calls[ht] would
        // bring it back without the count test.
        if (!conf) return;
        for (auto ht : {first, htConsult})
          if (m_impl->calls.count(ht)) m_impl->calls[ht].conference = conf;
      });
}

// Starts a conference from an existing call or, when call is 0, from a line alone. With a call
// given, the line argument is ignored and the call's own line is used.
LONG TapiHost::SetupConference(HCALL call, HLINE line, DWORD parties, const OptText& params) {
  Impl& h = *m_impl;
  std::optional<Impl::CallRef> ref;
  std::optional<Impl::LineRef> lref;
  WideArgs w;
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
    // Both calls are made under one lock. They are listed as {conf, consult} below, so the reply
    // carries the conference handle first and the consultation handle second.
    conf = h.CreateCall(dev, owner, LINECALLPRIVILEGE_OWNER);
    consult = h.CreateCall(dev, owner, LINECALLPRIVILEGE_OWNER);
  }
  auto provider = ref ? ref->provider : lref->provider;
  HDRVCALL hdCall = ref ? ref->hdCall : 0;
  HDRVLINE hdLine = ref ? ref->hdLine : lref->hdLine;
  HLINEAPP app = ref ? ref->app : lref->app;
  HTAPICALL first = ref ? ref->htCall : 0;
  return h.RunAsync(
      app, {conf, consult},
      [&](DRV_REQUESTID id) {
        HDRVCALL hdConf = 0, hdConsult = 0;
        LONG r = TSPI_CALL(provider, TSPI_lineSetupConference, id, hdCall, hdLine, conf, &hdConf,
                           consult, &hdConsult, parties, w.Params());
        std::lock_guard l(h.lock);
        h.SetDriverCall(conf, hdConf);
        h.SetDriverCall(consult, hdConsult);
        return r;
      },
      {},
      [&h, conf, first] {
        // first is 0 when the conference was started from a line; there is then no existing call
        // to link to it.
        if (first && h.calls.count(first)) h.calls[first].conference = conf;
      });
}

LONG TapiHost::PrepareAddToConference(HCALL confCall, const OptText& params) {
  auto ref = m_impl->FindCall(confCall);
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
        // The link is made when the provider reports success, not when the request starts, so a
        // refused addition leaves the call's membership as it was.
        if (m_impl->calls.count(htConsult)) m_impl->calls[htConsult].conference = conf;
      });
}

LONG TapiHost::Pickup(HLINE line, DWORD address, const OptText& dest, const OptText& group) {
  auto lref = m_impl->FindLine(line);
  if (!lref) return LINEERR_INVALLINEHANDLE;
  std::optional<std::u16string> wDest, wGroup;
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
    // The caller's buffer is checked and zeroed first, then copied. The provider writes to the
    // copy, which pending keeps alive, and the caller's string is not touched again.
    if (LONG r = PrepareOut(*nonDirAddress, sizeof(VARSTRING))) return r;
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

// A call is reserved for every forward, since it is not known beforehand whether the provider will
// make a consultation call. If it leaves the driver handle at 0, Finish drops the reserved call
// and replies with handle 0.
LONG TapiHost::Forward(HLINE line, DWORD allAddresses, DWORD address, const OptText& forwardList,
                       DWORD rings, const OptText& params) {
  auto lref = m_impl->FindLine(line);
  if (!lref) return LINEERR_INVALLINEHANDLE;
  WideArgs w;
  if (LONG r = Widen(std::nullopt, params, &w)) return r;
  std::optional<std::string> list;
  if (forwardList) {
    list = ForwardListToWide(*forwardList);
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
  if (call) {
    auto c = m_impl->FindCall(call);
    if (!c) return LINEERR_INVALCALLHANDLE;
    hdCall = c->hdCall;
  }
  // The provider may use the block until it completes the request, so the block is shared with the
  // pending entry. returnsParams stays false, so what the provider writes there is not sent back
  // with the reply.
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
