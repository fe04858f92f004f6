#include "provider/call_dispatcher.h"

#include <utility>

#include "link/trace.h"
#include "provider/tapi_line_device.h"

KSPCallDispatcherThread::KSPCallDispatcherThread(KSPTapiLineDevice& line,
                                                 std::vector<KSPTapiCallPtr> calls)
    : m_Line(line), m_Calls(std::move(calls)) {}

// The thread object, destroyed first, joins the thread while the stop event still exists.
KSPCallDispatcherThread::~KSPCallDispatcherThread() { Stop(); }

bool KSPCallDispatcherThread::Start() {
  m_EventStop.Reset();
  return m_thread.Start([this](std::stop_token) {
    ReportExistingCalls();
    return DWORD{0};
  });
}

void KSPCallDispatcherThread::Stop() { m_EventStop.Set(); }

bool KSPCallDispatcherThread::ShouldGoOn() const {
  return !m_EventStop.IsSet() && m_Line.IsLineOpen();
}

void KSPCallDispatcherThread::ReportExistingCalls() {
  // The list is a copy: the event thread may add or remove calls meanwhile, and a call that
  // goes stays alive until this walk lets it go.
  for (const KSPTapiCallPtr& call : m_Calls) {
    if (!ShouldGoOn()) return;
    if (call->Get(&KSPCallFields::m_htCall) != 0) continue;
    int attempts = 0;
    for (;;) {
      m_Line.SendNewCallMsg(call);
      if (call->Get(&KSPCallFields::m_htCall) != 0) break;
      if (++attempts >= KSP_NEWCALL_ATTEMPTS) break;
      if (WaitForSingleObject(&m_EventStop, KSP_NEWCALL_RETRY_MS) == WAIT_OBJECT_0) return;
      if (!ShouldGoOn()) return;
    }
    if (call->Get(&KSPCallFields::m_htCall) == 0) {
      KSPTrace(0,
               ">>> ERROR REPORT : KSPCallDispatcherThread-%s --> TAPI did not take the call "
               "0x%X after %d LINE_NEWCALL",
               m_Line.GetDeviceNumber().c_str(), call->GetHandle(), attempts);
      continue;
    }
    m_Line.SendCallStateMsg(call);
  }
}
