// The reply side of the call control: each request's result is its own, a time-out stays a
// time-out, and call handles that TAPI writes with a reply never point into the call table.
#include "console/call_control.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "tapi/error_names.h"

LONG CTAPILine::FinishRequest(LONG request, const char* label, std::unique_ptr<HandleSlots>* slots,
                              BOOL shown) {
  LONG result = request;
  if (request > 0) {
    // On a time-out the wait has told the provider to give the request up; whatever the cancel
    // answered, this request timed out.
    result = WaitForLineReply(request, KTR_CALL_WAIT_SECONDS);
    if (result == KTR_REPLY_TIMEOUT && slots) {
      // The late reply may still bring handles: their slots live until it comes.
      if (auto late = m_lateRequests.find(request); late != m_lateRequests.end())
        late->second = std::move(*slots);
    }
  }
  m_nPendingRequest = result;
  if (result != 0) ReportLineError(label, result);
  if (shown && IsRefusal(result)) ShowRefusal(label, result);
  return result;
}

bool CTAPILine::IsRefusal(LONG result) {
  return result != 0 && result != -1 && result != KTR_REPLY_TIMEOUT;
}

void CTAPILine::ShowRefusal(const char* label, LONG result) {
  const char* name = tapi::LineErrorName(result);
  m_ui.MessageBeep(static_cast<UINT>(-1));
  m_ui.SetStatusText(std::string(label) + " refused: " + (name ? name : "Unknown Error"));
}

void CTAPILine::DropLateReply(LONG requestId) {
  const auto late = m_lateRequests.find(requestId);
  if (late == m_lateRequests.end()) return;
  if (late->second)
    for (HCALL handle : late->second->handles)
      if (handle != 0) TraceLog("[HandleLineReply] late call handle %u dropped", handle);
  m_lateRequests.erase(late);
}
