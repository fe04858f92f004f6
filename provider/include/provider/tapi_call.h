#pragma once
// One call on one line device: its TAPI state, parties, reason and origin, user data, and the
// LINECALLINFO and LINECALLSTATUS that TAPI reads for it.
//
// Calls are shared between the telephony service's threads, the event handler thread and the
// line's call dispatcher, so every field sits behind the call's own lock and the lists hand
// calls out as std::shared_ptr: a call that one thread has found stays alive until it lets go,
// even when another thread removes it from its line meanwhile.
#include <array>
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "tapi/tspi.h"
#include "win/clock.h"

// The five parties that LINECALLINFO names, in its order.
enum class KSPCallParty { Caller = 0, Called, Connected, Redirection, Redirecting };
inline constexpr int KSP_CALL_PARTY_COUNT = 5;

// Fixed parts of the TAPI 2 structures this provider fills.
inline constexpr DWORD KSP_CALLINFO_FIXED_SIZE = 324;
inline constexpr DWORD KSP_CALLSTATUS_FIXED_SIZE = 56;
inline constexpr DWORD KSP_CALL_DATA_SIZE = 256;
// A text is written into LINECALLINFO only when it fits in this many bytes, its zero included.
inline constexpr DWORD KSP_CALLINFO_TEXT_LIMIT = 64;
inline constexpr DWORD KSP_CALLINFO_STATES = 0xFF6B;

class KSPTapiCall {
 public:
  KSPTapiCall();
  // A copy for splitting or moving a call: every field of the source except a new driver
  // handle, htCall, state and mode 0 and a zeroed state entry time.
  KSPTapiCall(const KSPTapiCall& source);
  KSPTapiCall& operator=(const KSPTapiCall&) = delete;

  HDRVCALL GetHandle() const { return m_hdCall; }
  HTAPICALL GetTapiHandle() const;
  void SetTapiHandle(HTAPICALL htCall);

  DWORD GetCallState() const;
  DWORD GetCallMode() const;
  void SetCallState(DWORD state);
  void SetCallMode(DWORD mode);
  SYSTEMTIME GetStateEntryTime() const;
  void SetStateEntryTime(const SYSTEMTIME& time);

  DWORD GetReason() const;
  void SetReason(DWORD reason);
  DWORD GetOrigin() const;
  void SetOrigin(DWORD origin);

  std::string GetOtherParty() const;
  bool IsOtherParty(const std::string& number) const;
  void SetOtherParty(std::string number);
  // Number and name of a party; an empty name leaves the name unset.
  void SetPartyID(KSPCallParty party, std::string number, std::string name = {});
  std::string GetPartyNumber(KSPCallParty party) const;
  std::string GetPartyName(KSPCallParty party) const;
  void SetCallerID(std::string number, std::string name = {});
  void SetCalledID(std::string number, std::string name = {});

  std::string GetTrunk() const;
  void SetTrunk(std::string trunk);
  std::string GetTag() const;
  void SetTag(std::string tag);
  void SetDisplay(std::string display, std::string secondDisplay = {});
  void SetUserUserInfo(std::string info);
  void SetCountryCode(DWORD code);
  DWORD GetAppSpecific() const;
  void SetAppSpecific(DWORD value);
  void SetCallParamFlags(DWORD flags);
  DWORD GetCompletionID() const;
  void SetCompletionID(DWORD id);
  BYTE GetBusyReason() const;
  void SetBusyReason(BYTE reason);
  std::time_t GetCreationTime() const;

  // Copies up to 256 bytes (a length of 0 clears them all); answers KSP_STEP_DONE.
  LONG SetCallData(const void* data, DWORD length);
  std::vector<BYTE> GetCallData() const;

  // Kept by the call events: the barge-in flag of the last connected event, the mark of a call
  // that a connected event reused, and the party the line had put on hold before this call.
  int GetBargeIn() const;
  void SetBargeIn(int bargeIn);
  int GetReusedMark() const;
  void SetReusedMark(int mark);
  std::string GetSavedHoldTarget() const;
  void SetSavedHoldTarget(std::string number);

  // The line has set dwLineDeviceID and dwAddressID before. Answers 0.
  LONG FillCallInfo(LINECALLINFO* info);
  // Answers 0.
  LONG FillCallStatus(LINECALLSTATUS* status) const;

 private:
  struct Party {
    std::string m_strNumber;
    std::string m_strName;
    DWORD m_dwIDFlags = LINECALLPARTYID_UNAVAIL;
  };

  mutable std::mutex m_lock;
  const HDRVCALL m_hdCall;
  HTAPICALL m_htCall = 0;
  // Read on every event scan without the lock; written under it, so FillCallStatus sees a pair.
  std::atomic<DWORD> m_dwCallState = 0;
  std::atomic<DWORD> m_dwCallStateMode = 0;
  DWORD m_dwReason = 0;
  DWORD m_dwOrigin = 0;
  std::array<Party, KSP_CALL_PARTY_COUNT> m_Parties;
  std::string m_strTrunk;
  std::string m_strUserUserInfo;
  std::string m_strTag;
  std::string m_strOtherParty;
  std::string m_strDisplay;
  std::string m_strDisplay2;
  DWORD m_dwCountryCode = 0;
  DWORD m_dwAppSpecific = 0;
  DWORD m_dwCallParamFlags = 0;
  std::array<BYTE, KSP_CALL_DATA_SIZE> m_CallData{};
  DWORD m_dwCallDataSize = 0;
  DWORD m_dwCompletionID = 0;
  SYSTEMTIME m_StateEntryTime{};
  std::time_t m_tCreationTime;
  BYTE m_byBusyReason = 0;
  int m_nBargeIn = 0;
  int m_nReusedMark = 0;
  std::string m_strSavedHoldTarget;
};
