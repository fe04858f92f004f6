/*
 * Implements a small in-process COM server for the tests. DllGetClassObject hands out one static
 * factory, whose CreateInstance makes a TestObject that answers two dispatch members and deletes
 * itself at its last release. Registering and unregistering use the same TestServerRegistration,
 * so what one writes the other removes.
 */
#include <atomic>
#include <string>

#include "com/oleauto.h"
#include "test_server.h"

namespace {

class TestObject final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const ULONG count = --m_refs;
    if (count == 0) delete this;
    return count;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (member != TESTSRV_GREETING && member != TESTSRV_STARTSWITH) return DISP_E_MEMBERNOTFOUND;
    // Both members return a value, so a caller that passes no place for it is refused before
    // anything is written.
    if (!result) return E_INVALIDARG;
    VariantInit(result);
    if (member == TESTSRV_GREETING) {
      result->vt = VT_BSTR;
      // The string passes to the caller with the result, and the caller has to free it.
      result->bstrVal = com::AllocBstr("hello");
      return S_OK;
    }
    if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    // Last argument first.
    const std::string text = com::BstrToUtf8(params->rgvarg[1].bstrVal);
    // Dispatch arguments arrive in reverse, so for a call with "harborline" and "harbor" index 1
    // holds the text and index 0 the prefix.
    const std::string prefix = com::BstrToUtf8(params->rgvarg[0].bstrVal);
    result->vt = VT_BOOL;
    result->boolVal = text.starts_with(prefix) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, which must give that reference up.
  std::atomic<ULONG> m_refs{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
      return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory is a static object that is never deleted, so its counts are constants and
  // releasing it has no effect.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new TestObject;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives up the creator's reference. After a successful QueryInterface the count falls from 2
    // to 1 and the caller owns the object; after a refused interface it falls to 0 and the object
    // is deleted.
    object->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  *ppv = nullptr;
  // Only one class is served, so a library registered under another class id loads but fails here.
  if (!IsEqualCLSID(clsid, CLSID_TestServer)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT DllRegisterServer() { return com::RegisterServer(TestServerRegistration()); }

extern "C" HRESULT DllUnregisterServer() { return com::UnregisterServer(TestServerRegistration()); }
