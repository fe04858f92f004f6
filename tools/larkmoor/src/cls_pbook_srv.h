/*
 * Declares the COM object behind _ClsPbookSrv, with its lifetime governed by AddRef and Release.
 * Both the dispatch route and the direct interface end in CreateLarkmoor.
 */
#pragma once
#include <atomic>

#include "larkmoor/pbook_srv.h"

namespace larkmoor {

// One object serves one call and keeps nothing between calls.
class ClsPbookSrv final : public _ClsPbookSrv {
 public:
  ClsPbookSrv();
  ~ClsPbookSrv();

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                        DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  HRESULT CreateLarkmoor(BSTR* strDBPath, BSTR* strTableName, VARIANT_BOOL* result) override;

 private:
  // Starts at 1, so the creator already owns a reference and must release it after any
  // QueryInterface. Atomic, so threads can count at the same time.
  std::atomic<ULONG> m_cRef{1};
};

}  // namespace larkmoor
