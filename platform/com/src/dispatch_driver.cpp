/*
 * Holds one IDispatch pointer, created from a ProgID, and calls its members by DISPID.
 * CreateDispatch must succeed before InvokeHelper can work, and creating again first lets go of
 * the object held so far.
 */
#include "com/dispatch_driver.h"

#include <vector>

#include "win/text.h"

BOOL COleDispatchDriver::CreateDispatch(const char* progId, HRESULT* pError) {
  ReleaseDispatch();
  const std::u16string name = win::Utf8ToUtf16(progId ? progId : "");
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid);
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                          reinterpret_cast<void**>(&m_lpDispatch));
  if (pError) *pError = hr;
  return SUCCEEDED(hr) ? TRUE : FALSE;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (!m_lpDispatch) return;
  m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

HRESULT COleDispatchDriver::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                         std::span<VARIANTARG> args) {
  if (!m_lpDispatch) return E_UNEXPECTED;
  // The result is either ignored (VT_EMPTY) or a VT_BOOL with a place to store it; other types are
  // refused before the call.
  if (vtRet != VT_EMPTY && (vtRet != VT_BOOL || !pvRet)) return E_INVALIDARG;
  // Invoke takes the arguments last first.
  std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  // VariantClear below runs even after a failed Invoke, so the variant must be valid beforehand.
  VariantInit(&result);
  UINT argError = 0;
  HRESULT hr = m_lpDispatch->Invoke(dwDispID, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &params,
                                    vtRet == VT_EMPTY ? nullptr : &result, nullptr, &argError);
  if (SUCCEEDED(hr) && vtRet == VT_BOOL) {
    // VARIANT_TRUE is -1 while TRUE is 1, so the value is mapped, not copied.
    if (result.vt == VT_BOOL)
      *static_cast<BOOL*>(pvRet) = result.boolVal != VARIANT_FALSE ? TRUE : FALSE;
    else
      hr = DISP_E_TYPEMISMATCH;
  }
  VariantClear(&result);
  return hr;
}
