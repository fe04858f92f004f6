// One-shot feature requests of the exchange: page, voice mail, recording, announcements,
// message waiting and call-backs, ring plan, park mode, registration and call-handle removal.
#include "console/dev_specific.h"
#include "console/helpers.h"
#include "console/string_ids.h"
#include "console/trace_log.h"

namespace {}  // namespace

// The zone travels as a raw byte, not as a digit: zone 3 gives 'P' followed by 0x03.
LONG CTAPILine::ReqDevSpecificPage(BYTE zone) {
  return SendRequest(m_nOperatorLine, std::string{'P', static_cast<char>(zone)}, VRX_NORMAL_WAIT);
}

LONG CTAPILine::ReqDevSpecificVMTransfer(const std::string& number) {
  // Any value but -1 in ConfCallFlag refuses the transfer before a request is built.
  if (ConfCallFlag != -1) return -1;
  const auto params = VRXParams("r", number, 10);
  return params ? SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) : -1;
}

// Works as a toggle: 'N' is followed by '0' when m_nRecording is 1 and by '1' otherwise. It
// returns 1 when no usable line, address or parameter block is found, and otherwise the result of
// SendRequest, of which only negative values count as failure.
LONG CTAPILine::ReqDevSpecificCallRecordingWithVM(const std::string& number) {
  int line = m_nOperatorLine;
  std::string station = number;
  // A given station is asked for on its own line, so it must be found among the lines; an empty
  // number means the operator's address on the operator line.
  if (!station.empty()) {
    line = FindLineByTel(station);
    if (!IsValidLine(line)) return 1;
  } else {
    station = OperatorAddress();
    if (station.empty()) return 1;
  }
  const auto params = VRXParams(std::string{'N', m_nRecording == 1 ? '0' : '1'}, station, 10);
  if (!params) return 1;
  const LONG result = SendRequest(line, *params, VRX_NORMAL_WAIT);
  if (result < 0) m_ui.MessageBeep(static_cast<UINT>(-1));
  TraceLog(result < 0 ? "[CTAPILine::ReqDevSpecificCallRecordingWithVM] CR failed"
                      : "[CTAPILine::ReqDevSpecificCallRecordingWithVM] CR succeeded");
  return result;
}

LONG CTAPILine::ReqDevSpecificOHVA() {
  // CurrentFlag is checked before the cast below, where a negative value would turn into a huge
  // index.
  if (CurrentFlag < 0 || CurrentFlag >= KTR_MAX_CALLS) return -1;
  const auto params = VRXParams("I", m_Calls[static_cast<std::size_t>(CurrentFlag)].strNumber, 10);
  return params ? SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) : -1;
}

LONG CTAPILine::ReqDevSpecificClearMessageWaiting(const std::string& number) {
  // An empty number clears the indication for the operator's own address.
  const auto params = VRXParams("M", number.empty() ? OperatorAddress() : number, 20);
  return params ? SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) : -1;
}

// Returns how many call-backs were cleared, not a status code: 1 or 0 for a given number, up to
// the list's length for an empty one. Each failure shows its own message, and the remaining
// numbers are still tried.
int CTAPILine::ReqDevSpecificClearCallback(const std::string& number) {
  const auto clear = [&](const std::string& each, bool withZero) {
    auto params = VRXParams("C", each, 20);
    // A single number is sent without the last byte that VRXParams built, while numbers from the
    // list keep it.
    if (params && !withZero) params->pop_back();
    if (params && SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) == 0) return 1;
    ShowFormatted(IDS_CLEAR_CALLBACK_FAILED, each, MB_ICONEXCLAMATION);
    return 0;
  };
  if (!number.empty()) return clear(number, false);
  // The status may change the list during the waits: the numbers are taken first.
  const DWORD count = std::min<DWORD>(m_nCallbackCount, KTR_CALLBACKS);
  const std::vector<std::string> numbers(m_strCallback.begin(), m_strCallback.begin() + count);
  int cleared = 0;
  for (const std::string& each : numbers) cleared += clear(each, true);
  return cleared;
}

// A plan already in force returns 0 without a request. m_nRingPlan is only compared here, so a
// successful send does not change it in this method.
LONG CTAPILine::ReqDevSpecificRingPlan(DWORD plan) {
  if (plan == m_nRingPlan) return 0;
  if (OperatorAddress().empty()) return 1;
  // The plan is one raw byte after 'W': plan 3 gives 0x03, not the character '3'.
  const auto params =
      VRXParams(std::string{'W', static_cast<char>(plan & 0xFF)}, OperatorAddress(), 10);
  return params ? SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) : 1;
}

LONG CTAPILine::ReqDevSpecificPlayVM() {
  const auto params = VRXParams("U", OperatorAddress(), 10);
  // Parameters that cannot be built count as -1, so they end in the same beep and trace as a
  // refused request.
  const LONG result = params ? SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) : -1;
  if (result != 0) {
    m_ui.MessageBeep(static_cast<UINT>(-1));
    TraceLog("[CTAPILine::ReqDevSpecificPlayVM] VMMSG failed");
  } else {
    TraceLog("[CTAPILine::ReqDevSpecificPlayVM] VMMSG succeeded");
  }
  return result;
}

LONG CTAPILine::ReqDevSpecificLeaveVM(const std::string& number) {
  // An empty number returns before the beep and the trace, unlike a failed request.
  if (number.empty()) return 1;
  const auto params = VRXParams("O", number, 10);
  const LONG result = params ? SendRequest(m_nOperatorLine, *params, VRX_NORMAL_WAIT) : -1;
  if (result != 0) m_ui.MessageBeep(static_cast<UINT>(-1));
  TraceLog(result != 0 ? "[CTAPILine::ReqDevSpecificLeaveVM] VM failed"
                       : "[CTAPILine::ReqDevSpecificLeaveVM] VM succeeded");
  return result;
}

// The braces build a three-byte string whose closing zero is part of what is sent. Only a negative
// result becomes 1; zero and positive results both return 0.
int CTAPILine::ReqDevSpecificParkMode(char mode) {
  return SendRequest(m_nOperatorLine, std::string{'f', mode, '\0'}, VRX_NORMAL_WAIT) < 0 ? 1 : 0;
}

// The result runs opposite to most requests here: 1 means registered and 0 means failed.
int CTAPILine::RegisterApp(char option) {
  if (SendRequest(m_nOperatorLine, std::string{'g', option, '\0'}, VRX_NORMAL_WAIT) != 0) {
    TraceLog("[CTAPILine::RegisterApp] failed to register an operator instance to the link");
    return 0;
  }
  TraceLog("[CTAPILine::RegisterApp] an operator instance registered to the link successfully");
  return 1;
}

// Scope 1 uses the operator line and scope 2 the given line, returning the request's own result.
// Any other scope ignores the line argument, tries the lines from m_nFirstLine onward and returns
// the failures as a negative count: two failures give -2, none gives 0.
LONG CTAPILine::ReqDevSpecificDeallocateCalls(int scope, char kind, int line) {
  const std::string params{'R', kind, '\0'};
  if (scope == 1 || scope == 2) {
    const LONG result = SendRequest(scope == 1 ? m_nOperatorLine : line, params, VRX_NORMAL_WAIT);
    if (result != 0) m_ui.MessageBeep(static_cast<UINT>(-1));
    TraceLog(result != 0 ? "[CTAPILine::ReqDevSpecificDeallocateCalls] DeallocateCalls failed"
                         : "[CTAPILine::ReqDevSpecificDeallocateCalls] DeallocateCalls succeeded");
    return result;
  }
  LONG failed = 0;
  for (int each = m_nFirstLine; IsValidLine(each); ++each) {
    const LINERECORD& record = m_pLines[static_cast<std::size_t>(each)];
    // A line without a handle is passed over and does not count as a failure.
    if (!record.hLine) continue;
    if (SendRequest(each, params, VRX_NORMAL_WAIT) == 0) {
      TraceLog("[CTAPILine::ReqDevSpecificDeallocateCalls] %s DeallocateCalls succeeded",
               record.strAddress.c_str());
      continue;
    }
    // A failure is counted and the sweep goes on, so one bad line does not keep the later ones
    // from being tried.
    m_ui.MessageBeep(static_cast<UINT>(-1));
    TraceLog("[CTAPILine::ReqDevSpecificDeallocateCalls] %s DeallocateCalls failed",
             record.strAddress.c_str());
    ++failed;
  }
  return -failed;
}
