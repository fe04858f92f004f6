/*
 * Calls one automation method by its dispatch id and returns its answer, or FALSE when the call
 * fails.
 */
#include "console/pbook_srv_driver.h"

BOOL CPbookSrvDriver::CreateLarkmoor(BSTR* strDBPath, BSTR* strTableName) {
  VARIANTARG args[2];
  for (VARIANTARG& arg : args) {
    VariantInit(&arg);
    // Passed by reference, so the server writes into the caller's BSTRs.
    arg.vt = VT_BSTR | VT_BYREF;
  }
  args[0].pbstrVal = strDBPath;
  args[1].pbstrVal = strTableName;
  BOOL result = FALSE;
  if (FAILED(InvokeHelper(PBOOKSRV_DISPID_CREATELARKMOOR, DISPATCH_METHOD, VT_BOOL, &result, args)))
    return FALSE;
  return result;
}
