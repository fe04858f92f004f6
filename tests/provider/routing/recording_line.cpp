/*
 * Stands in for a real line device in the routing tests: it writes down what the routing asks of a
 * line and answers with a result the test has set. The request methods turn their arguments into a
 * short text and hand it to Start, which logs it, may arm a continuation and returns the scripted
 * result. Later replies come in through MakeCallContinue, which logs the code and lets m_continue
 * decide. Completions bound for TAPI land in one process-wide list under its own lock, because
 * replies may arrive on another thread, and tests clear that list between cases.
 */
#include "recording_line.h"

#include <condition_variable>

#include "provider/line_handler.h"
#include "win/text.h"

namespace routing_test {

namespace {

// Guards gCompletions and is the mutex gCompletionAdded waits on. It is separate from the lines'
// m_lock.
std::mutex gCompletionLock;
std::condition_variable gCompletionAdded;
std::vector<Completion> gCompletions;

// A null pointer becomes "null" while an empty string stays empty, so an expected text can tell
// the two apart: "LineDial(null)" against "LineDial()".
std::string Text(LPCWSTR text) {
  return text == nullptr ? "null" : win::Utf16ToUtf8(std::u16string_view(text));
}

// The longest result, "0xFFFFFFFF", takes 11 bytes with its terminator, so the buffer cannot
// truncate it.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", value);
  return text;
}

// Replies 100 and 123 leave the request waiting, 50, 51 and 53 complete it, and any other code
// fails it. So the sequence 100, 53 keeps a hold pending and then completes it, while 57 ends it
// with LINEERR_OPERATIONFAILED.
KSPStepResult DefaultContinuation(KSPReplyCode reply) {
  switch (reply) {
    case 100:
    case 123: return KSP_STEP_KEEP_WAITING;
    case 50:
    case 51:
    case 53: return KSP_STEP_DONE;
    default: return LINEERR_OPERATIONFAILED;
  }
}

}  // namespace

void RecordCompletion(DRV_REQUESTID requestID, LONG result) {
  {
    std::lock_guard guard(gCompletionLock);
    gCompletions.push_back({requestID, result});
  }
  // Notified after the lock is released, so a woken waiter does not at once block on it again.
  gCompletionAdded.notify_all();
}

// Returns a copy in order of arrival, so a test can walk it while another thread still appends.
std::vector<Completion> Completions() {
  std::lock_guard guard(gCompletionLock);
  return gCompletions;
}

// The count is the total since the last clear, not the number of new arrivals. The condition is
// tested before sleeping, so completions already recorded return true at once; a timeout returns
// false. More than count also gives true, so a duplicate has to be checked for separately.
bool WaitForCompletions(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock guard(gCompletionLock);
  return gCompletionAdded.wait_for(guard, timeout, [&] { return gCompletions.size() >= count; });
}

void ClearCompletions() {
  std::lock_guard guard(gCompletionLock);
  gCompletions.clear();
}

void IgnoreLineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Building a line does not register it; AddRecordingLine does that. A test may replace m_continue
// afterwards.
RecordingLine::RecordingLine(std::string number, int sequence)
    : KSPTapiLineDevice(KSPLineHandler::Instance(), std::move(number), sequence, 1,
                        KSP_TYPE_DIGITAL_STATION),
      m_continue(DefaultContinuation) {}

std::vector<std::string> RecordingLine::Requests() const {
  std::lock_guard guard(m_lock);
  return m_requests;
}

std::vector<KSPReplyCode> RecordingLine::Replies() const {
  std::lock_guard guard(m_lock);
  return m_replies;
}

KSPStepResult RecordingLine::Start(DRV_REQUESTID requestID, std::string request) {
  // Notes a request that reaches the line while another ID, or none, is the pending one, as when
  // LineDevSpecific(2) arrives during pending request 1. Nothing here sets the flag back to true.
  if (GetRequestID() != requestID) m_bOwnRequestID = false;
  {
    std::lock_guard guard(m_lock);
    m_requests.push_back(std::move(request));
  }
  // Armed before m_onStart runs, so a reply sent from that hook finds a continuation. The pointer
  // names the base class method, but the call lands in the override below, whatever kind of
  // request was started.
  if (m_bArm) SetContinuation(&KSPTapiLineDevice::MakeCallContinue);
  // Runs without m_lock, since a reply raised inside the hook enters MakeCallContinue, which takes
  // that lock. The result is read after the hook, so the hook may still change it.
  if (m_onStart) m_onStart();
  return m_nStartResult;
}

KSPStepResult RecordingLine::MakeCallContinue(KSPReplyCode reply, std::string other) {
  {
    std::lock_guard guard(m_lock);
    // Logged before m_continue decides, so a reply that fails the request is recorded too.
    m_replies.push_back(reply);
  }
  // Called outside the lock, which lets a test's function read Replies() or Requests().
  return m_continue(reply);
}

// Bypasses Start: there is no request ID, and m_bArm, m_onStart and m_nStartResult have no effect
// on it.
KSPStepResult RecordingLine::PickupDigitsStart(std::string own, std::string digits) {
  std::lock_guard guard(m_lock);
  m_requests.push_back("PickupDigitsStart(" + own + ", " + digits + ")");
  return KSP_STEP_DONE;
}

// The call handle behind lphdCall is left unwritten; just the destination is recorded.
KSPStepResult RecordingLine::LineMakeCall(DRV_REQUESTID requestID, HTAPICALL htCall,
                                          LPHDRVCALL lphdCall, LPCWSTR destination) {
  return Start(requestID, "LineMakeCall(" + Text(destination) + ")");
}
KSPStepResult RecordingLine::LineDial(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                      LPCWSTR destination) {
  return Start(requestID, "LineDial(" + Text(destination) + ")");
}
KSPStepResult RecordingLine::LineAnswer(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  return Start(requestID, "LineAnswer(" + Hex(hdCall) + ")");
}
KSPStepResult RecordingLine::LineDrop(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  return Start(requestID, "LineDrop(" + Hex(hdCall) + ")");
}
KSPStepResult RecordingLine::LinePark(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD parkMode,
                                      LPCWSTR dirAddress, LPVARSTRING nonDirAddress) {
  return Start(requestID, "LinePark(" + std::to_string(parkMode) + ", " + Text(dirAddress) + ")");
}
// The address arrives as a finished string, so a null destination shows as "LineUnpark(, 1)"
// rather than with "null", and "2-0-3" shows as 203.
KSPStepResult RecordingLine::LineUnpark(DRV_REQUESTID requestID, HTAPICALL htCall,
                                        LPHDRVCALL lphdCall, std::string address, int unparkKind) {
  return Start(requestID, "LineUnpark(" + address + ", " + std::to_string(unparkKind) + ")");
}
KSPStepResult RecordingLine::LineHold(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  return Start(requestID, "LineHold(" + Hex(hdCall) + ")");
}
KSPStepResult RecordingLine::LineUnhold(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  // Set before Start so the held party is already in the status when the request returns pending;
  // the routing then marks that party's line as a hold target.
  UpdateStatus([&](KSPStationStatus& s) { s.m_strSavedHoldTarget = m_strUnholdParty; });
  return Start(requestID, "LineUnhold(" + Hex(hdCall) + ")");
}
KSPStepResult RecordingLine::LineSetupTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                               HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                               const LINECALLPARAMS* callParams) {
  return Start(requestID, "LineSetupTransfer(" + Hex(hdCall) + ")");
}
KSPStepResult RecordingLine::LineCompleteTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                  HDRVCALL hdConsultCall, HTAPICALL htConfCall,
                                                  LPHDRVCALL lphdConfCall, DWORD transferMode) {
  return Start(requestID, "LineCompleteTransfer(" + std::to_string(transferMode) + ")");
}
KSPStepResult RecordingLine::LineBlindTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                               LPCWSTR destination) {
  return Start(requestID, "LineBlindTransfer(" + Text(destination) + ")");
}
KSPStepResult RecordingLine::LineSwapHold(DRV_REQUESTID requestID, HDRVCALL hdActiveCall,
                                          HDRVCALL hdHeldCall) {
  return Start(requestID, "LineSwapHold(" + Hex(hdActiveCall) + ", " + Hex(hdHeldCall) + ")");
}
KSPStepResult RecordingLine::LineSetupConference(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                 HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                                                 HTAPICALL htConsultCall,
                                                 LPHDRVCALL lphdConsultCall, DWORD numParties,
                                                 const LINECALLPARAMS* callParams) {
  return Start(requestID, "LineSetupConference(" + std::to_string(numParties) + ")");
}
KSPStepResult RecordingLine::LinePrepareAddToConference(DRV_REQUESTID requestID,
                                                        HDRVCALL hdConfCall,
                                                        HTAPICALL htConsultCall,
                                                        LPHDRVCALL lphdConsultCall,
                                                        const LINECALLPARAMS* callParams) {
  return Start(requestID, "LinePrepareAddToConference(" + Hex(hdConfCall) + ")");
}
KSPStepResult RecordingLine::LineAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                                 HDRVCALL hdConsultCall) {
  return Start(requestID, "LineAddToConference(" + Hex(hdConfCall) + ")");
}
KSPStepResult RecordingLine::LineRemoveFromConference(DRV_REQUESTID requestID, HDRVCALL hdCall) {
  return Start(requestID, "LineRemoveFromConference(" + Hex(hdCall) + ")");
}
KSPStepResult RecordingLine::LineForward(DRV_REQUESTID requestID, DWORD allAddresses,
                                         DWORD addressID, const LINEFORWARDLIST* forwardList,
                                         DWORD numRingsNoAnswer, HTAPICALL htConsultCall,
                                         LPHDRVCALL lphdConsultCall,
                                         const LINECALLPARAMS* callParams) {
  return Start(requestID, "LineForward(" + std::to_string(numRingsNoAnswer) + ")");
}
KSPStepResult RecordingLine::LinePickup(DRV_REQUESTID requestID, DWORD addressID, HTAPICALL htCall,
                                        LPHDRVCALL lphdCall, LPCWSTR destination, LPCWSTR groupID) {
  return Start(requestID, "LinePickup(" + Text(destination) + ", " + Text(groupID) + ")");
}
KSPStepResult RecordingLine::LineCompleteCall(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                              LPDWORD lpdwCompletionID, DWORD completionMode,
                                              DWORD messageID) {
  return Start(requestID, "LineCompleteCall(" + std::to_string(completionMode) + ")");
}
KSPStepResult RecordingLine::LineUncompleteCall(DRV_REQUESTID requestID, DWORD completionID) {
  return Start(requestID, "LineUncompleteCall(" + std::to_string(completionID) + ")");
}
KSPStepResult RecordingLine::LineRedirect(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                          LPCWSTR destination) {
  return Start(requestID, "LineRedirect(" + Text(destination) + ")");
}
// Records the block's size, not its bytes: an 8-byte block gives "LineDevSpecific(8)".
KSPStepResult RecordingLine::LineDevSpecific(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                             LPVOID params, DWORD size) {
  return Start(requestID, "LineDevSpecific(" + std::to_string(size) + ")");
}

// Returns the same object that was inserted, so a test can go on scripting the line after the
// handler knows it.
RecordingLinePtr AddRecordingLine(const std::string& number, int sequence) {
  auto line = std::make_shared<RecordingLine>(number, sequence);
  KSPLineHandler::Instance().InsertLineDevice(line);
  return line;
}

}  // namespace routing_test
