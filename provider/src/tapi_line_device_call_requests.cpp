// The two synchronous call requests of a line: closing a call and generating digits on it.
#include "link/trace.h"
#include "provider/address_text.h"
#include "provider/tapi_line_device.h"

LONG KSPTapiLineDevice::LineCloseCall(HDRVCALL hdCall) {
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineCloseCall[0x%0X].", m_strDeviceNumber.c_str(), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineCloseCall --> HRDVCALL : 0x%X is not found",
             m_strDeviceNumber.c_str(), hdCall);
    return LINEERR_OPERATIONFAILED;
  }
  if (RemoveCall(call) == 0) {
    KSPTrace(
        2,
        ">>> KSPTapiLineDevice-%s::LineCloseCall --> detected the conflict of Call List access "
        "conflict. return LINEERR_OPERATIONFAILED.",
        m_strDeviceNumber.c_str());
    return LINEERR_OPERATIONFAILED;
  }
  return 0;
}

LONG KSPTapiLineDevice::LineGenerateDigits(HDRVCALL hdCall, DWORD digitMode, LPCWSTR digits,
                                           DWORD duration) {
  const std::optional<std::string> filtered = KSPAddressDigits(digits);
  if (!filtered) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineGenerateDigits --> Digits Length is too long. return "
             "LINEERR_INVALADDRESS",
             m_strDeviceNumber.c_str());
    return LINEERR_INVALADDRESS;
  }
  const KSPStepResult result = PickupDigitsStart(m_strDeviceNumber, *filtered);
  if (result == KSP_STEP_DONE) return 0;
  // A synchronous request has no later completion: a step that would wait has failed.
  return result < 0 ? result : LINEERR_OPERATIONFAILED;
}
