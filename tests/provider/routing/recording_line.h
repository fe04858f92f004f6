#pragma once
// A line device that records which request method the routing reached and answers with a
// scripted step result, and a completion recorder that several threads may feed at once.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "provider/line_handler.h"
#include "provider/tapi_line_device.h"

namespace routing_test {

struct Completion {
  DRV_REQUESTID dwRequestID;
  LONG lResult;
  bool operator==(const Completion&) const = default;
};

void RecordCompletion(DRV_REQUESTID requestID, LONG result);
std::vector<Completion> Completions();
// Waits up to timeout for at least count completions.
bool WaitForCompletions(std::size_t count, std::chrono::milliseconds timeout);
void ClearCompletions();

// A line event procedure that drops every message.
void IgnoreLineEvent(HTAPILINE, HTAPICALL, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR);

class RecordingLine : public KSPTapiLineDevice {
 public:
  RecordingLine(std::string number, int sequence);

  // What every request method answers. With m_bArm the method arms its continuation first, as a
  // start step that waits does before it sends its command; m_onStart then runs before the
  // method returns (an exchange reply that arrives at once).
  std::atomic<KSPStepResult> m_nStartResult{KSP_STEP_DONE};
  std::atomic<bool> m_bArm{false};
  std::function<void()> m_onStart;
  // What the continuation answers to a reply code; by default 100 and 123 keep it waiting, 50,
  // 51 and 53 finish the request and anything else fails it.
  std::function<KSPStepResult(KSPReplyCode)> m_continue;
  // What the unhold request method notes as the held party, as the request entry does.
  std::string m_strUnholdParty;

  // The request methods reached, with their arguments, in order.
  std::vector<std::string> Requests() const;
  std::vector<KSPReplyCode> Replies() const;
  // True while every request method found its own request ID stored in the line.
  bool SawOwnRequestID() const { return m_bOwnRequestID; }

  KSPStepResult LineMakeCall(DRV_REQUESTID requestID, HTAPICALL htCall, LPHDRVCALL lphdCall,
                             LPCWSTR destination) override;
  KSPStepResult LineDial(DRV_REQUESTID requestID, HDRVCALL hdCall, LPCWSTR destination) override;
  KSPStepResult LineAnswer(DRV_REQUESTID requestID, HDRVCALL hdCall) override;
  KSPStepResult LineDrop(DRV_REQUESTID requestID, HDRVCALL hdCall) override;
  KSPStepResult LinePark(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD parkMode,
                         LPCWSTR dirAddress, LPVARSTRING nonDirAddress) override;
  KSPStepResult LineUnpark(DRV_REQUESTID requestID, HTAPICALL htCall, LPHDRVCALL lphdCall,
                           std::string address, int unparkKind) override;
  KSPStepResult LineHold(DRV_REQUESTID requestID, HDRVCALL hdCall) override;
  KSPStepResult LineUnhold(DRV_REQUESTID requestID, HDRVCALL hdCall) override;
  KSPStepResult LineSetupTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall, HTAPICALL htConsultCall,
                                  LPHDRVCALL lphdConsultCall,
                                  const LINECALLPARAMS* callParams) override;
  KSPStepResult LineCompleteTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                     HDRVCALL hdConsultCall, HTAPICALL htConfCall,
                                     LPHDRVCALL lphdConfCall, DWORD transferMode) override;
  KSPStepResult LineBlindTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                  LPCWSTR destination) override;
  KSPStepResult LineSwapHold(DRV_REQUESTID requestID, HDRVCALL hdActiveCall,
                             HDRVCALL hdHeldCall) override;
  KSPStepResult LineSetupConference(DRV_REQUESTID requestID, HDRVCALL hdCall, HTAPICALL htConfCall,
                                    LPHDRVCALL lphdConfCall, HTAPICALL htConsultCall,
                                    LPHDRVCALL lphdConsultCall, DWORD numParties,
                                    const LINECALLPARAMS* callParams) override;
  KSPStepResult LinePrepareAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                           HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                           const LINECALLPARAMS* callParams) override;
  KSPStepResult LineAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                    HDRVCALL hdConsultCall) override;
  KSPStepResult LineRemoveFromConference(DRV_REQUESTID requestID, HDRVCALL hdCall) override;
  KSPStepResult LineForward(DRV_REQUESTID requestID, DWORD allAddresses, DWORD addressID,
                            const LINEFORWARDLIST* forwardList, DWORD numRingsNoAnswer,
                            HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                            const LINECALLPARAMS* callParams) override;
  using KSPTapiLineDevice::LinePickup;
  KSPStepResult LinePickup(DRV_REQUESTID requestID, DWORD addressID, HTAPICALL htCall,
                           LPHDRVCALL lphdCall, LPCWSTR destination, LPCWSTR groupID) override;
  KSPStepResult LineCompleteCall(DRV_REQUESTID requestID, HDRVCALL hdCall, LPDWORD lpdwCompletionID,
                                 DWORD completionMode, DWORD messageID) override;
  KSPStepResult LineUncompleteCall(DRV_REQUESTID requestID, DWORD completionID) override;
  KSPStepResult LineRedirect(DRV_REQUESTID requestID, HDRVCALL hdCall,
                             LPCWSTR destination) override;
  KSPStepResult LineDevSpecific(DRV_REQUESTID requestID, HDRVCALL hdCall, LPVOID params,
                                DWORD size) override;
  KSPStepResult PickupDigitsStart(std::string own, std::string digits) override;
  // The one continuation every request arms.
  KSPStepResult MakeCallContinue(KSPReplyCode reply, std::string other) override;

 private:
  KSPStepResult Start(DRV_REQUESTID requestID, std::string request);

  mutable std::mutex m_lock;
  std::vector<std::string> m_requests;
  std::vector<KSPReplyCode> m_replies;
  std::atomic<bool> m_bOwnRequestID{true};
};

using RecordingLinePtr = std::shared_ptr<RecordingLine>;

// Makes a recording line with TAPI device ID sequence and registers it with the line handler.
RecordingLinePtr AddRecordingLine(const std::string& number, int sequence);

}  // namespace routing_test
