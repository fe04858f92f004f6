/*
 * Implements a reference-counted automation object whose one method adds a phone-book table to a
 * database file. A late-bound caller turns the name into a dispatch id with GetIDsOfNames and
 * passes it to Invoke, which checks the arguments and calls CreateLarkmoor. An early-bound caller
 * reaches CreateLarkmoor directly. Database failures show up only in the boolean result, not in
 * the HRESULT.
 */
#include "cls_pbook_srv.h"

#include <cctype>
#include <string>

#include "db/connection.h"
#include "larkmoor/phone_book_table.h"
#include "server_lock.h"
#include "win/text.h"

namespace larkmoor {

namespace {

// Automation names compare without regard to case.
bool IsName(const std::string& text, std::string_view name) {
  // Equal lengths keep name[i] in range below. The unsigned char casts matter because tolower is
  // undefined for negative values other than EOF.
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

constexpr VARTYPE kStringByReference = VT_BSTR | VT_BYREF;

}  // namespace

ClsPbookSrv::ClsPbookSrv() { ObjectCreated(); }
ClsPbookSrv::~ClsPbookSrv() { ObjectDestroyed(); }

HRESULT ClsPbookSrv::QueryInterface(REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
      !IsEqualIID(riid, IID__ClsPbookSrv))
    return E_NOINTERFACE;
  *ppvObject = static_cast<_ClsPbookSrv*>(this);
  // The pointer handed out carries its own reference, which the caller must release.
  AddRef();
  return S_OK;
}

ULONG ClsPbookSrv::AddRef() { return ++m_cRef; }

ULONG ClsPbookSrv::Release() {
  // The count is copied first because m_cRef no longer exists once the object has deleted itself.
  const ULONG count = --m_cRef;
  if (count == 0) delete this;
  return count;
}

HRESULT ClsPbookSrv::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT ClsPbookSrv::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
  // No index is valid, in line with the count of 0 from GetTypeInfoCount; the out pointer is still
  // cleared.
  if (ppTInfo) *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT ClsPbookSrv::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                   DISPID* rgDispId) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!rgszNames || !rgDispId || cNames == 0) return E_INVALIDARG;
  // The method takes no named arguments, so only its own name is known.
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  if (!rgszNames[0] || !IsName(win::Utf16ToUtf8(rgszNames[0]), "CreateLarkmoor"))
    return DISP_E_UNKNOWNNAME;
  rgDispId[0] = DISPID_CREATELARKMOOR;
  // With extra names the method's id is still filled in, while the others stay DISPID_UNKNOWN and
  // the call reports failure.
  return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT ClsPbookSrv::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                            DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                            UINT* puArgErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  // The flag is tested as a bit, so a call that combines DISPATCH_METHOD with a property get is
  // accepted.
  if (dispIdMember != DISPID_CREATELARKMOOR || !(wFlags & DISPATCH_METHOD))
    return DISP_E_MEMBERNOTFOUND;
  if (!pDispParams) return E_INVALIDARG;
  if (pDispParams->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (pDispParams->cArgs != 2 || !pDispParams->rgvarg) return DISP_E_BADPARAMCOUNT;
  for (UINT i = 0; i < 2; ++i) {
    // The type must match exactly: a plain VT_BSTR is refused, as pbstrVal is read below. The
    // reported index is the position in rgvarg, so a bad path gives 1 and a bad table name 0.
    if (pDispParams->rgvarg[i].vt == kStringByReference) continue;
    if (puArgErr) *puArgErr = i;
    return DISP_E_TYPEMISMATCH;
  }
  // rgvarg holds the arguments last first: the path is [1], the table name [0].
  VARIANT_BOOL created = VARIANT_FALSE;
  const HRESULT hr =
      CreateLarkmoor(pDispParams->rgvarg[1].pbstrVal, pDispParams->rgvarg[0].pbstrVal, &created);
  if (pVarResult) {
    // VariantInit overwrites without freeing, so whatever the caller's variant held before is not
    // released here.
    VariantInit(pVarResult);
    pVarResult->vt = VT_BOOL;
    pVarResult->boolVal = created;
  }
  return hr;
}

HRESULT ClsPbookSrv::CreateLarkmoor(BSTR* strDBPath, BSTR* strTableName, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // A null argument is answered like a database failure: S_OK with VARIANT_FALSE.
  if (!strDBPath || !strTableName) return S_OK;
  // Opening never creates the file, and the table is added in one statement at the end, so a
  // failure at any step leaves the database as it was.
  db::Connection catalog;
  if (FAILED(catalog.OpenFile(com::BstrToUtf8(*strDBPath)))) return S_OK;
  if (FAILED(catalog.CreateTable(com::BstrToUtf8(*strTableName), PhoneBookTable::CatalogColumns())))
    return S_OK;
  *result = VARIANT_TRUE;
  return S_OK;
}

}  // namespace larkmoor
