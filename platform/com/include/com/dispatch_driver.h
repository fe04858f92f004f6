#pragma once
// The late-bound caller's side of automation: an IDispatch created by ProgID, members invoked by
// dispatch id, released when done. Failures come back as HRESULTs, never as exceptions.
#include <span>

#include "com/oleauto.h"

class COleDispatchDriver {
 public:
  COleDispatchDriver() = default;
  ~COleDispatchDriver() { ReleaseDispatch(); }
  COleDispatchDriver(const COleDispatchDriver&) = delete;
  COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

  // Creates the object registered under progId (UTF-8) and holds its IDispatch. *pError, when
  // given, gets the reason of a failure.
  BOOL CreateDispatch(const char* progId, HRESULT* pError = nullptr);
  void ReleaseDispatch();
  IDispatch* Dispatch() const { return m_lpDispatch; }

  // Invokes a member with args in call order (first argument first). vtRet is VT_EMPTY for no
  // result, or VT_BOOL with pvRet a BOOL*; a result of another type is DISP_E_TYPEMISMATCH.
  HRESULT InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                       std::span<VARIANTARG> args);

 private:
  IDispatch* m_lpDispatch = nullptr;
};
