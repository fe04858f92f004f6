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
#include <utility>
#include <vector>

#include "provider/number_text.h"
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

// One party of LINECALLINFO: its number, its name and the flags FillCallInfo gave it.
struct KSPCallPartyID {
  std::string m_strNumber;
  std::string m_strName;
  DWORD m_dwIDFlags = LINECALLPARTYID_UNAVAIL;
};

// A call's fields, as one plain struct: a call holds it under its lock, hands out snapshots and
// takes changes in one update (KSPTapiCall::Snapshot, Get and Update). The state and mode are
// the call's own (GetCallState, SetCallState), readable without the lock.
struct KSPCallFields {
  HTAPICALL m_htCall = 0;
  DWORD m_dwReason = 0;
  DWORD m_dwOrigin = 0;
  std::array<KSPCallPartyID, KSP_CALL_PARTY_COUNT> m_Parties;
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
  std::time_t m_tCreationTime = 0;
  BYTE m_byBusyReason = 0;
  // Kept by the call events: the barge-in flag of the last connected event, the mark of a call
  // that a connected event reused, and the party the line had put on hold before this call.
  int m_nBargeIn = 0;
  int m_nReusedMark = 0;
  std::string m_strSavedHoldTarget;

  KSPCallPartyID& Party(KSPCallParty party) { return m_Parties[static_cast<int>(party)]; }
  const KSPCallPartyID& Party(KSPCallParty party) const {
    return m_Parties[static_cast<int>(party)];
  }
  // Number and name of a party.
  void SetParty(KSPCallParty party, std::string number, std::string name = {}) {
    KSPCallPartyID& entry = Party(party);
    entry.m_strNumber = std::move(number);
    entry.m_strName = std::move(name);
  }
};

class KSPTapiCall {
 public:
  KSPTapiCall();
  // A copy for splitting or moving a call: every field of the source except a new driver
  // handle, htCall, state and mode 0 and a zeroed state entry time.
  KSPTapiCall(const KSPTapiCall& source);
  KSPTapiCall& operator=(const KSPTapiCall&) = delete;

  HDRVCALL GetHandle() const { return m_hdCall; }

  // Every field at one moment.
  KSPCallFields Snapshot() const {
    std::lock_guard guard(m_lock);
    return m_Fields;
  }
  // One field.
  template <class T>
  T Get(T KSPCallFields::*field) const {
    std::lock_guard guard(m_lock);
    return m_Fields.*field;
  }
  // One change under the lock: change is called with the fields, and what it answers is
  // answered.
  template <class Change>
  auto Update(Change&& change) {
    std::lock_guard guard(m_lock);
    // Any change may reach the other party: its key follows, still under the lock.
    const OtherPartyKeeper keeper{*this};
    return change(m_Fields);
  }

  // Read on every event scan without the lock; written under it, so FillCallStatus sees a pair.
  DWORD GetCallState() const { return m_dwCallState.load(); }
  DWORD GetCallMode() const { return m_dwCallStateMode.load(); }
  void SetCallState(DWORD state);
  void SetCallMode(DWORD mode);

  std::string GetOtherParty() const { return Get(&KSPCallFields::m_strOtherParty); }
  bool IsOtherParty(const std::string& number) const {
    return IsOtherParty(number, KSPIndexedNumber(number));
  }
  // The same with number's KSPIndexedNumber worked out already, for walks over many calls: a
  // plain number is compared by its value without the lock.
  bool IsOtherParty(const std::string& number, int key) const;

  // Copies up to 256 bytes (a length of 0 clears them all); answers KSP_STEP_DONE.
  LONG SetCallData(const void* data, DWORD length);
  std::vector<BYTE> GetCallData() const;

  // The line has set dwLineDeviceID and dwAddressID before. Answers 0.
  LONG FillCallInfo(LINECALLINFO* info);
  // Answers 0.
  LONG FillCallStatus(LINECALLSTATUS* status) const;

 private:
  mutable std::mutex m_lock;
  const HDRVCALL m_hdCall;
  std::atomic<DWORD> m_dwCallState = 0;
  std::atomic<DWORD> m_dwCallStateMode = 0;
  KSPCallFields m_Fields;
  // KSPIndexedNumber of m_Fields.m_strOtherParty (0 for any other text): written under m_lock
  // whenever the fields change, read without it. A plain number has one text only, so equal
  // keys mean equal texts.
  std::atomic<int> m_nOtherPartyKey = 0;

  struct OtherPartyKeeper {
    KSPTapiCall& call;
    ~OtherPartyKeeper() { call.NoteOtherParty(); }
  };
  // The caller holds m_lock.
  void NoteOtherParty() {
    m_nOtherPartyKey.store(KSPIndexedNumber(m_Fields.m_strOtherParty), std::memory_order_relaxed);
  }
};
