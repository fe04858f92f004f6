// The four entry points of Larkmoor as an in-process server, and its class factory.
#include <atomic>
#include <new>

#include "cls_pbook_srv.h"
#include "com/server_registration.h"
#include "server_lock.h"

namespace larkmoor {

namespace {

// Counted atomically, since objects and locks may come and go on different threads.
std::atomic<long> g_cObjects{0};
std::atomic<long> g_cLocks{0};

const com::ServerRegistration kRegistration = {
    CLSID_ClsPbookSrv,
    LARKMOOR_PROGID,
    LARKMOOR_LIBRARY,
    "Apartment",
    IID__ClsPbookSrv,
    "_ClsPbookSrv",
    LIBID_LarkmoorDLL,
    "6.0",
    "Larkmoor phone-book table service: creates empty phone-book tables",
};

// Lives as long as the library; its references do not keep objects alive.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
      return E_NOINTERFACE;
    *ppvObject = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The counts are fixed because the factory is a static object: Release must not delete it, and
  // callers can't read a real count from either value.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) ClsPbookSrv;
    if (!object) return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference before the creator's own is released. When riid
    // is not supported, that Release drops the only reference and the error is passed on.
    const HRESULT hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL fLock) override {
    // The qualified name is needed: inside this method a plain LockServer would find the member
    // itself. TRUE adds a lock and FALSE takes one away, so clients must pair their calls.
    larkmoor::LockServer(fLock != FALSE);
    return S_OK;
  }
};

ClassFactory g_factory;

}  // namespace

void ObjectCreated() { ++g_cObjects; }
void ObjectDestroyed() { --g_cObjects; }
void LockServer(bool lock) { lock ? ++g_cLocks : --g_cLocks; }
bool CanUnload() { return g_cObjects == 0 && g_cLocks == 0; }

}  // namespace larkmoor

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // One class is served here. Another class id gives CLASS_E_CLASSNOTAVAILABLE, while a known
  // class with an interface the factory lacks gives E_NOINTERFACE from its QueryInterface.
  if (!IsEqualCLSID(rclsid, CLSID_ClsPbookSrv)) return CLASS_E_CLASSNOTAVAILABLE;
  return larkmoor::g_factory.QueryInterface(riid, ppv);
}

// S_FALSE is a success code too, so a caller must compare with S_OK and not use SUCCEEDED.
HRESULT DllCanUnloadNow() { return larkmoor::CanUnload() ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() { return com::RegisterServer(larkmoor::kRegistration); }

HRESULT DllUnregisterServer() { return com::UnregisterServer(larkmoor::kRegistration); }

}  // extern "C"
