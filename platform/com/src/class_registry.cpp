/*
 * Looks COM classes up in the HKEY_CLASSES_ROOT registry tree and creates their objects from
 * in-process libraries. CLSIDFromProgID turns a ProgID into a class id. CoGetClassObject turns
 * that id into a library name and asks the library's DllGetClassObject for the factory, which
 * CoCreateInstance uses for one object and then releases.
 */
#include <string>

#include "com/objbase.h"
#include "com/server_library.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// The library file the class is registered with; empty when it has none.
std::string InprocLibrary(REFCLSID clsid) {
  std::string library;
  if (!win::RegReadString(HKEY_CLASSES_ROOT,
                          "CLSID\\" + com::GuidToString(clsid) + "\\InprocServer32", "", &library))
    return {};
  return library;
}

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (!lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  // The output is already GUID_NULL here, so a caller that ignores the error does not go on with a
  // stale id.
  if (!lpszProgID) return E_INVALIDARG;
  const std::string progId = win::Utf16ToUtf8(lpszProgID);
  // A ProgID is one key name; a backslash would walk to another part of HKCR.
  if (progId.empty() || progId.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  std::string text;
  if (!win::RegReadString(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", &text))
    return CO_E_CLASSSTRING;
  const std::optional<GUID> clsid = com::GuidFromString(text);
  if (!clsid) return CO_E_CLASSSTRING;
  *lpclsid = *clsid;
  return S_OK;
}

namespace com {

HRESULT RegisterServerIfMissing(const std::string& progId, const std::string& fileName) {
  CLSID clsid{};
  // Both the ProgID and the library entry must be present; a class id without a library still
  // leads to registration. S_FALSE is a success code, so SUCCEEDED holds for it too.
  if (SUCCEEDED(CLSIDFromProgID(win::Utf8ToUtf16(progId).c_str(), &clsid)) &&
      !InprocLibrary(clsid).empty())
    return S_FALSE;
  return CallServerRegistration(fileName, false);
}

}  // namespace com

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                         LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // CLSCTX_ALL passes this test because it includes the in-process bit.
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::string library = InprocLibrary(rclsid);
  if (library.empty()) return REGDB_E_CLASSNOTREG;
  void* entry = nullptr;
  if (const HRESULT hr = com::LoadServerExport(library, "DllGetClassObject", &entry); FAILED(hr))
    return hr;
  return reinterpret_cast<LPFNGETCLASSOBJECT>(entry)(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // This reference belongs to this function and is given up whether or not CreateInstance
  // succeeded.
  factory->Release();
  return hr;
}
