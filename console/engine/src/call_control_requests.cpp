// The reply side of the call control: each request's result is its own, a time-out stays a
// time-out, and call handles that TAPI writes with a reply never point into the call table.
#include "console/call_control.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"

LONG CTAPILine::FinishRequest(LONG request, const char* label,
                              std::unique_ptr<HandleSlots>* slots) {
  DropLateReplies();
  LONG result = request;
  if (request > 0) {
    result = WaitForRequest(request, KTR_CALL_WAIT_SECONDS);
    if (result == KTR_REPLY_TIMEOUT) {
      TraceLog("[HandleLineReply] line reply time out");
      m_lateRequests[request] = slots ? std::move(*slots) : nullptr;
      // The provider keeps the line busy with the request until told to give it up. Whatever
      // the cancel answers, this request timed out.
      const LONG cancel = OperatorDevSpecific(std::string("0\0", 2));
      if (cancel < 0) ReportLineError("lineDevSpecific", cancel);
    }
  }
  m_nPendingRequest = result;
  if (result != 0) ReportLineError(label, result);
  return result;
}

void CTAPILine::DropLateReplies() {
  for (auto it = m_lateRequests.begin(); it != m_lateRequests.end();) {
    const auto reply = m_replies.find(it->first);
    if (reply == m_replies.end()) {
      ++it;
      continue;
    }
    if (it->second)
      for (HCALL late : it->second->handles)
        if (late != 0) TraceLog("[HandleLineReply] late call handle %u dropped", late);
    TraceLog("[HandleLineReply] Unknown line reply");
    m_replies.erase(reply);
    it = m_lateRequests.erase(it);
  }
}

LONG CTAPILine::OperatorDevSpecific(const std::string& params) {
  if (!OperatorLineOpen()) return -1;
  std::string block = "VRX" + params;
  TraceLog("[Device Specific Parameter] %s, size = %d", block.c_str(),
           static_cast<int>(block.size()));
  return lineDevSpecific(m_pLines[static_cast<std::size_t>(m_nOperatorLine)].hLine, 0, 0,
                         block.data(), static_cast<DWORD>(block.size()));
}
