#pragma once
// One loaded provider library and its exports, found by name.
#include <dlfcn.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "tapi/tspi.h"

namespace tapi {

class ProviderLibrary {
 public:
  ProviderLibrary(void* handle, DWORD permanentId)
      : m_handle(handle), m_dwPermanentProviderID(permanentId) {}

  void* Symbol(const char* name) {
    std::lock_guard lock(m_lock);
    auto it = m_symbols.find(name);
    if (it != m_symbols.end()) return it->second;
    void* sym = dlsym(m_handle, name);
    m_symbols.emplace(name, sym);
    return sym;
  }

  DWORD PermanentId() const { return m_dwPermanentProviderID; }
  void* Handle() const { return m_handle; }

  // Calls into the provider run side by side; its shutdown waits for them, runs alone, and
  // no call reaches the provider after it.
  template <class F>
  LONG Call(F&& call) {
    std::shared_lock lock(m_calls);
    return m_stopped ? LINEERR_OPERATIONFAILED : call();
  }
  template <class F>
  void CallLast(F&& call) {
    std::unique_lock lock(m_calls);
    if (m_stopped) return;
    call();
    m_stopped = true;
  }
  // A provider whose start failed is not shut down: nothing reaches it any more.
  void Abandon() {
    std::unique_lock lock(m_calls);
    m_stopped = true;
  }

  DWORD m_dwTSPIVersion = 0;
  DWORD m_dwLineDeviceIDBase = 0;
  DWORD m_dwNumLines = 0;

 private:
  void* m_handle;
  DWORD m_dwPermanentProviderID;
  std::mutex m_lock;
  std::unordered_map<std::string, void*> m_symbols;
  std::shared_mutex m_calls;
  bool m_stopped = false;
};

// The provider's export of the same name as a call, or LINEERR_OPERATIONUNAVAIL when the
// provider does not export it.
#define TSPI_FN(lib, fn, ...)                                       \
  [&]() -> LONG {                                                   \
    auto* f_ = reinterpret_cast<decltype(&fn)>((lib)->Symbol(#fn)); \
    return f_ ? f_(__VA_ARGS__) : LINEERR_OPERATIONUNAVAIL;         \
  }

#define TSPI_CALL(lib, fn, ...) ((lib)->Call(TSPI_FN(lib, fn, __VA_ARGS__)))

}  // namespace tapi
