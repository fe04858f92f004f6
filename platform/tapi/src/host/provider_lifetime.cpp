// The providers run while applications do: started with the first application, stopped after
// the last.

#include <dlfcn.h>

#include "common/provider_registry.h"
#include "host/host_impl.h"
#include "tapi/error_names.h"
#include "win/debug.h"

namespace tapi {

namespace {

// What tapisrv tells the user about its providers goes to the debugger output with its name;
// tapisrv writes those lines to its log.
void Report(const std::string& text) { OutputDebugStringA(("tapisrv: " + text + "\n").c_str()); }

void ReportFailure(const ProviderEntry& entry, const char* function, LONG rc) {
  Report("provider " + entry.filename + ": " + function + " failed with " + DescribeLineError(rc) +
         "; it is not used");
}

}  // namespace

TapiHost::TapiHost(std::chrono::milliseconds stopGrace) : m_impl(std::make_unique<Impl>()) {
  Impl::current = m_impl.get();
  m_impl->stopGrace = stopGrace;
  if (stopGrace.count() > 0)
    m_impl->stopper = std::thread([impl = m_impl.get()] { impl->StopAfterGrace(); });
}

TapiHost::~TapiHost() {
  Shutdown();
  Impl::current = nullptr;
}

void TapiHost::Impl::StartProviders() {
  {
    std::lock_guard l(lock);
    stopped = false;
    linesClosedByProvider = false;
    ++generation;
    running = true;
  }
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
      dlclose(handle);
      continue;
    }
    auto provider = std::make_shared<ProviderLibrary>(handle, entry.dwPermanentProviderID);
    DWORD version = 0;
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
    list = providers;
  }
  // What the providers report while they stop (failed requests, closed lines) still reaches
  // the applications.
  for (auto& p : list)
    p->CallLast(TSPI_FN(p, TSPI_providerShutdown, p->m_dwTSPIVersion, p->PermanentId()));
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

void TapiHost::Impl::StopAfterGrace() {
  std::unique_lock life(lifeLock);
  while (!closed) {
    if (!stopAt) {
      stopChanged.wait(life);
      continue;
    }
    if (const auto due = *stopAt; std::chrono::steady_clock::now() < due) {
      stopChanged.wait_until(life, due);
      continue;
    }
    stopAt.reset();
    bool idle;
    {
      std::lock_guard l(lock);
      idle = apps.empty();
    }
    if (idle && running) StopProviders();
  }
}

void TapiHost::Shutdown() {
  Impl& h = *m_impl;
  {
    std::lock_guard life(h.lifeLock);
    if (h.closed) return;
    h.closed = true;
    h.stopAt.reset();
    if (h.running) h.StopProviders();
  }
  h.stopChanged.notify_all();
  if (h.stopper.joinable()) h.stopper.join();
}

DWORD TapiHost::NumDevices() const {
  std::lock_guard l(m_impl->lock);
  return static_cast<DWORD>(m_impl->devices.size());
}

HLINEAPP TapiHost::AddApp(EventSink sink) {
  Impl& h = *m_impl;
  std::lock_guard life(h.lifeLock);
  if (h.closed) return 0;
  h.stopAt.reset();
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
  bool last, graceless;
  {
    std::lock_guard l(h.lock);
    auto it = h.apps.find(app);
    if (it == h.apps.end()) return LINEERR_INVALAPPHANDLE;
    auto opened = it->second.lines;
    for (HLINE line : opened) devs.push_back(h.ReleaseLine(line));
    // The provider may still use a request's block until it completes; its reply then goes nowhere.
    for (auto& [id, p] : h.pending)
      if (p.app == app) p.app = 0;
    h.apps.erase(app);
    last = h.apps.empty();
    graceless = h.stopGrace.count() == 0 || h.linesClosedByProvider;
  }
  h.CloseDevices(devs);
  if (last && h.running && !h.closed) {
    if (graceless) {
      h.StopProviders();
    } else {
      h.stopAt = std::chrono::steady_clock::now() + h.stopGrace;
      h.stopChanged.notify_all();
    }
  }
  return 0;
}

}  // namespace tapi
