/*
 * Holds the state of one telephone call and turns it into the LINECALLINFO and LINECALLSTATUS
 * structures that TAPI passes in. The setters store state, mode and call data under m_lock, and
 * the two Fill methods read them under the same lock, so one answer describes one moment. Each
 * answer has a fixed part and a variable part: the needed size goes in first, then the fixed
 * fields, and texts or bytes follow only when the structure has room. Offsets in the answer count
 * from the start of the structure, and dwUsedSize marks where the next piece goes.
 */
#include "provider/tapi_call.h"

#include <algorithm>
#include <cstring>

#include "provider/driver_handle.h"
#include "provider/number_text.h"
#include "provider/step_result.h"
#include "win/text.h"

namespace {

// Bytes of the three size words every variable structure starts with.
constexpr DWORD kHeaderSize = 3 * sizeof(DWORD);

// Size in bytes with the closing zero, since the receiver gets a terminated string: "101" takes (3
// + 1) * 2 = 8.
DWORD WideSize(const std::u16string& text) {
  return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
}

DWORD ByteSize(const std::string& text) { return static_cast<DWORD>(text.size() + 1); }

// Appends one piece behind what the structure already uses and points the size/offset pair at
// it. The caller has checked that the structure holds it.
void Append(LINECALLINFO* info, const void* data, DWORD size, DWORD& sizeField,
            DWORD& offsetField) {
  // Offsets are relative to the structure, so the write position is the structure's own address
  // plus dwUsedSize.
  auto* base = reinterpret_cast<BYTE*>(info);
  std::memcpy(base + info->dwUsedSize, data, size);
  sizeField = size;
  // The offset has to be taken before dwUsedSize moves on. With 300 bytes used and a piece of 8,
  // the piece gets offset 300 and dwUsedSize becomes 308.
  offsetField = info->dwUsedSize;
  info->dwUsedSize += size;
}

void AppendWide(LINECALLINFO* info, const std::string& text, DWORD& sizeField, DWORD& offsetField) {
  // An empty text leaves its size/offset pair as it was and uses no space, which matches the size
  // count in FillCallInfo, where empty texts add nothing.
  if (text.empty()) return;
  const std::u16string wide = win::AnsiToUtf16(text);
  const DWORD size = WideSize(wide);
  // A text above the limit is left out whole, not cut, so the receiver never gets a string without
  // its closing zero.
  if (size > KSP_CALLINFO_TEXT_LIMIT) return;
  Append(info, wide.c_str(), size, sizeField, offsetField);
}

// Same as AppendWide, but for fields that carry single-byte text: nothing is converted and the
// size is one byte per character plus the zero.
void AppendBytes(LINECALLINFO* info, const std::string& text, DWORD& sizeField,
                 DWORD& offsetField) {
  if (text.empty()) return;
  const DWORD size = ByteSize(text);
  if (size > KSP_CALLINFO_TEXT_LIMIT) return;
  Append(info, text.c_str(), size, sizeField, offsetField);
}

struct CallFeatures {
  DWORD dwCallFeatures;
  DWORD dwCallFeatures2;
};

// Maps a call state to the operations an application may offer for the call. trunkCall matters
// only for a connected call, where it adds the park features. A state without a case here, such as
// LINECALLSTATE_IDLE, yields no features at all.
CallFeatures FeaturesOf(DWORD state, bool trunkCall) {
  switch (state) {
    case LINECALLSTATE_OFFERING:
      return {LINECALLFEATURE_ANSWER | LINECALLFEATURE_BLINDTRANSFER | LINECALLFEATURE_DROP |
                  LINECALLFEATURE_REDIRECT,
              0};
    case LINECALLSTATE_ACCEPTED:
    case LINECALLSTATE_DISCONNECTED: return {LINECALLFEATURE_DROP, 0};
    case LINECALLSTATE_DIALTONE:
    case LINECALLSTATE_DIALING:
      return {LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP | LINECALLFEATURE_GENERATEDIGITS, 0};
    // Ringback and busy offer the same main features, but only ringback names completion modes
    // (callback and message) in the second word.
    case LINECALLSTATE_RINGBACK:
      return {LINECALLFEATURE_COMPLETECALL | LINECALLFEATURE_COMPLETETRANSF | LINECALLFEATURE_DROP,
              LINECALLFEATURE2_COMPLCALLBACK | LINECALLFEATURE2_COMPLMESSAGE};
    case LINECALLSTATE_BUSY:
      return {LINECALLFEATURE_COMPLETECALL | LINECALLFEATURE_COMPLETETRANSF | LINECALLFEATURE_DROP,
              0};
    case LINECALLSTATE_CONNECTED: {
      const DWORD features =
          LINECALLFEATURE_ADDTOCONF | LINECALLFEATURE_BLINDTRANSFER |
          LINECALLFEATURE_COMPLETETRANSF | LINECALLFEATURE_DROP | LINECALLFEATURE_GENERATEDIGITS |
          LINECALLFEATURE_HOLD | LINECALLFEATURE_PREPAREADDCONF | LINECALLFEATURE_SETUPCONF |
          LINECALLFEATURE_SETUPTRANSFER | LINECALLFEATURE_SWAPHOLD | LINECALLFEATURE_SETCALLDATA;
      if (!trunkCall) return {features, LINECALLFEATURE2_ONESTEPTRANSFER};
      return {features | LINECALLFEATURE_PARK, LINECALLFEATURE2_ONESTEPTRANSFER |
                                                   LINECALLFEATURE2_PARKDIRECT |
                                                   LINECALLFEATURE2_PARKNONDIRECT};
    }
    case LINECALLSTATE_ONHOLD:
      return {LINECALLFEATURE_ADDTOCONF | LINECALLFEATURE_BLINDTRANSFER |
                  LINECALLFEATURE_COMPLETETRANSF | LINECALLFEATURE_DIAL | LINECALLFEATURE_DROP |
                  LINECALLFEATURE_SWAPHOLD | LINECALLFEATURE_UNHOLD,
              0};
    case LINECALLSTATE_ONHOLDPENDCONF: return {LINECALLFEATURE_ADDTOCONF | LINECALLFEATURE_DROP, 0};
    case LINECALLSTATE_ONHOLDPENDTRANSFER:
      return {LINECALLFEATURE_BLINDTRANSFER | LINECALLFEATURE_COMPLETETRANSF |
                  LINECALLFEATURE_DROP | LINECALLFEATURE_UNHOLD,
              0};
    default: return {0, 0};
  }
}

}  // namespace

KSPTapiCall::KSPTapiCall() : m_hdCall(KSPNewDriverHandle()) {
  m_Fields.m_tCreationTime = std::time(nullptr);
}

// A copy is a separate call: it gets its own driver handle, and the TAPI handle is cleared because
// TAPI has not been told of it. The entry time is cleared too. Call state and mode live outside
// m_Fields and are not taken from the source.
KSPTapiCall::KSPTapiCall(const KSPTapiCall& source) : m_hdCall(KSPNewDriverHandle()) {
  m_Fields = source.Snapshot();
  m_Fields.m_htCall = 0;
  m_Fields.m_StateEntryTime = SYSTEMTIME{};
  // The other party came in with the copied fields, so whatever is kept about it outside them has
  // to be brought in line here.
  NoteOtherParty();
}

void KSPTapiCall::SetCallState(DWORD state) {
  std::lock_guard guard(m_lock);
  m_dwCallState = state;
}

void KSPTapiCall::SetCallMode(DWORD mode) {
  std::lock_guard guard(m_lock);
  m_dwCallStateMode = mode;
}

bool KSPTapiCall::IsOtherParty(const std::string& number, int key) const {
  // A non-zero key decides alone, without the lock or a string compare. Relaxed order is enough
  // because only this one number is read and no other data depends on it. Key 0 falls through to
  // comparing the text under the lock.
  if (key != 0) return m_nOtherPartyKey.load(std::memory_order_relaxed) == key;
  std::lock_guard guard(m_lock);
  return m_Fields.m_strOtherParty == number;
}

LONG KSPTapiCall::SetCallData(const void* data, DWORD length) {
  std::lock_guard guard(m_lock);
  // Longer data is cut to the buffer's size: with length at KSP_CALL_DATA_SIZE + 10, the last 10
  // bytes are dropped and the call still succeeds.
  const DWORD size = std::min(length, KSP_CALL_DATA_SIZE);
  // Zero length or a null pointer clears the data.
  if (size == 0 || data == nullptr) {
    m_Fields.m_CallData.fill(0);
    m_Fields.m_dwCallDataSize = 0;
  } else {
    // Shorter data leaves older bytes behind it in the buffer. Readers must therefore stop at
    // m_dwCallDataSize, as FillCallInfo and GetCallData do.
    std::memcpy(m_Fields.m_CallData.data(), data, size);
    m_Fields.m_dwCallDataSize = size;
  }
  return KSP_STEP_DONE;
}

// Works in two passes: the first adds up the size and sets the party flags, the second appends the
// pieces in the same order. Not const, because the flags are stored in the parties. Returns 0 even
// when the variable part did not fit; the caller sees this from dwNeededSize and can ask again
// with a larger structure.
LONG KSPTapiCall::FillCallInfo(LINECALLINFO* info) {
  std::lock_guard guard(m_lock);
  if (info->dwTotalSize < kHeaderSize) return LINEERR_STRUCTURETOOSMALL;

  DWORD needed = KSP_CALLINFO_FIXED_SIZE;
  for (KSPCallPartyID& party : m_Fields.m_Parties) {
    if (party.m_strNumber.empty()) continue;
    party.m_dwIDFlags = LINECALLPARTYID_ADDRESS;
    // A party with number "101" and name "Anna" adds 8 + 10 = 18 bytes. A name counts only
    // together with a number.
    needed += WideSize(win::AnsiToUtf16(party.m_strNumber));
    if (!party.m_strName.empty()) {
      party.m_dwIDFlags |= LINECALLPARTYID_NAME;
      needed += WideSize(win::AnsiToUtf16(party.m_strName));
    }
  }
  // The second display text stands in when the first is empty. The reference avoids a copy and
  // stays valid because the lock is held to the end.
  const std::string& display =
      m_Fields.m_strDisplay.empty() ? m_Fields.m_strDisplay2 : m_Fields.m_strDisplay;
  if (!display.empty()) needed += ByteSize(display);
  if (!m_Fields.m_strUserUserInfo.empty()) needed += ByteSize(m_Fields.m_strUserUserInfo);
  needed += m_Fields.m_dwCallDataSize;
  info->dwNeededSize = needed;

  // The fixed part is only written into a structure that holds it.
  if (info->dwTotalSize < KSP_CALLINFO_FIXED_SIZE) {
    info->dwUsedSize = kHeaderSize;
    return 0;
  }
  info->dwUsedSize = KSP_CALLINFO_FIXED_SIZE;
  info->dwBearerMode = LINEBEARERMODE_VOICE;
  info->dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
  info->dwAppSpecific = m_Fields.m_dwAppSpecific;
  info->dwCallParamFlags = m_Fields.m_dwCallParamFlags;
  info->dwCallStates = KSP_CALLINFO_STATES;
  info->dwOrigin = m_Fields.m_dwOrigin;
  info->dwReason = m_Fields.m_dwReason;
  info->dwCountryCode = m_Fields.m_dwCountryCode;
  const int trunk = KSPIndexedNumber(m_Fields.m_strTrunk);
  // All ones is the TAPI value for an unknown trunk, used when the trunk text gives the number 0.
  info->dwTrunk = trunk != 0 ? static_cast<DWORD>(trunk) : 0xFFFFFFFFu;
  // The variable part goes in completely or not at all. The caller keeps the fixed fields, with
  // dwUsedSize showing that nothing follows them.
  if (info->dwTotalSize < needed) return 0;

  struct Fields {
    DWORD& flags;
    DWORD& size;
    DWORD& offset;
    DWORD& nameSize;
    DWORD& nameOffset;
  };
  // The order of these rows is the index order of m_Parties: caller, called, connected,
  // redirection, redirecting. Swapping two rows would report one party's number as another's.
  Fields fields[KSP_CALL_PARTY_COUNT] = {
      {info->dwCallerIDFlags, info->dwCallerIDSize, info->dwCallerIDOffset,
       info->dwCallerIDNameSize, info->dwCallerIDNameOffset},
      {info->dwCalledIDFlags, info->dwCalledIDSize, info->dwCalledIDOffset,
       info->dwCalledIDNameSize, info->dwCalledIDNameOffset},
      {info->dwConnectedIDFlags, info->dwConnectedIDSize, info->dwConnectedIDOffset,
       info->dwConnectedIDNameSize, info->dwConnectedIDNameOffset},
      {info->dwRedirectionIDFlags, info->dwRedirectionIDSize, info->dwRedirectionIDOffset,
       info->dwRedirectionIDNameSize, info->dwRedirectionIDNameOffset},
      {info->dwRedirectingIDFlags, info->dwRedirectingIDSize, info->dwRedirectingIDOffset,
       info->dwRedirectingIDNameSize, info->dwRedirectingIDNameOffset},
  };
  // Flags are written for every party, so an unavailable one is reported as such although the next
  // loop skips it.
  for (int i = 0; i < KSP_CALL_PARTY_COUNT; ++i)
    fields[i].flags = m_Fields.m_Parties[i].m_dwIDFlags;
  for (int i = 0; i < KSP_CALL_PARTY_COUNT; ++i) {
    const KSPCallPartyID& party = m_Fields.m_Parties[i];
    if (party.m_dwIDFlags == LINECALLPARTYID_UNAVAIL) continue;
    AppendWide(info, party.m_strNumber, fields[i].size, fields[i].offset);
    AppendWide(info, party.m_strName, fields[i].nameSize, fields[i].nameOffset);
  }
  AppendBytes(info, display, info->dwDisplaySize, info->dwDisplayOffset);
  AppendBytes(info, m_Fields.m_strUserUserInfo, info->dwUserUserInfoSize,
              info->dwUserUserInfoOffset);
  if (m_Fields.m_dwCallDataSize != 0) {
    Append(info, m_Fields.m_CallData.data(), m_Fields.m_dwCallDataSize, info->dwCallDataSize,
           info->dwCallDataOffset);
  }
  return 0;
}

// Same size rules as FillCallInfo: below the three size words it is an error, below the fixed part
// only the sizes are written and 0 is returned.
LONG KSPTapiCall::FillCallStatus(LINECALLSTATUS* status) const {
  std::lock_guard guard(m_lock);
  if (status->dwTotalSize < kHeaderSize) return LINEERR_STRUCTURETOOSMALL;
  status->dwNeededSize = KSP_CALLSTATUS_FIXED_SIZE;
  status->dwUsedSize =
      status->dwTotalSize < KSP_CALLSTATUS_FIXED_SIZE ? kHeaderSize : KSP_CALLSTATUS_FIXED_SIZE;
  if (status->dwTotalSize < KSP_CALLSTATUS_FIXED_SIZE) return 0;

  status->dwCallState = m_dwCallState;
  status->dwCallStateMode = m_dwCallStateMode;
  status->tStateEntryTime = m_Fields.m_StateEntryTime;
  // A call counts as a trunk call when a trunk text is stored, which is what opens the park
  // features while it is connected.
  const CallFeatures features = FeaturesOf(m_dwCallState, !m_Fields.m_strTrunk.empty());
  status->dwCallFeatures = features.dwCallFeatures;
  status->dwCallFeatures2 = features.dwCallFeatures2;
  if (m_dwCallState == LINECALLSTATE_BUSY) {
    // The busy reason travels as one device-specific byte behind the fixed part.
    status->dwNeededSize = KSP_CALLSTATUS_FIXED_SIZE + 1;
    // A structure of exactly the fixed size still gets all fixed fields; only the needed size, one
    // byte higher, tells the caller that the reason was left out.
    if (status->dwTotalSize >= status->dwNeededSize) {
      reinterpret_cast<BYTE*>(status)[KSP_CALLSTATUS_FIXED_SIZE] = m_Fields.m_byBusyReason;
      status->dwDevSpecificSize = 1;
      status->dwDevSpecificOffset = KSP_CALLSTATUS_FIXED_SIZE;
      status->dwUsedSize = status->dwNeededSize;
    }
  }
  return 0;
}

std::vector<BYTE> KSPTapiCall::GetCallData() const {
  std::lock_guard guard(m_lock);
  // Copies just the bytes in use, so a call without data gives an empty vector.
  return std::vector<BYTE>(m_Fields.m_CallData.begin(),
                           m_Fields.m_CallData.begin() + m_Fields.m_dwCallDataSize);
}
