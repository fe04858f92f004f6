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

DWORD WideSize(const std::u16string& text) {
  return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
}

DWORD ByteSize(const std::string& text) { return static_cast<DWORD>(text.size() + 1); }

// Appends one piece behind what the structure already uses and points the size/offset pair at
// it. The caller has checked that the structure holds it.
void Append(LINECALLINFO* info, const void* data, DWORD size, DWORD& sizeField,
            DWORD& offsetField) {
  auto* base = reinterpret_cast<BYTE*>(info);
  std::memcpy(base + info->dwUsedSize, data, size);
  sizeField = size;
  offsetField = info->dwUsedSize;
  info->dwUsedSize += size;
}

void AppendWide(LINECALLINFO* info, const std::string& text, DWORD& sizeField, DWORD& offsetField) {
  if (text.empty()) return;
  const std::u16string wide = win::AnsiToUtf16(text);
  const DWORD size = WideSize(wide);
  if (size > KSP_CALLINFO_TEXT_LIMIT) return;
  Append(info, wide.c_str(), size, sizeField, offsetField);
}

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

KSPTapiCall::KSPTapiCall() : m_hdCall(KSPNewDriverHandle()), m_tCreationTime(std::time(nullptr)) {}

KSPTapiCall::KSPTapiCall(const KSPTapiCall& source) : m_hdCall(KSPNewDriverHandle()) {
  std::lock_guard guard(source.m_lock);
  m_dwReason = source.m_dwReason;
  m_dwOrigin = source.m_dwOrigin;
  m_Parties = source.m_Parties;
  m_strTrunk = source.m_strTrunk;
  m_strUserUserInfo = source.m_strUserUserInfo;
  m_strTag = source.m_strTag;
  m_strOtherParty = source.m_strOtherParty;
  m_strDisplay = source.m_strDisplay;
  m_strDisplay2 = source.m_strDisplay2;
  m_dwCountryCode = source.m_dwCountryCode;
  m_dwAppSpecific = source.m_dwAppSpecific;
  m_dwCallParamFlags = source.m_dwCallParamFlags;
  m_CallData = source.m_CallData;
  m_dwCallDataSize = source.m_dwCallDataSize;
  m_dwCompletionID = source.m_dwCompletionID;
  m_tCreationTime = source.m_tCreationTime;
  m_byBusyReason = source.m_byBusyReason;
  m_nBargeIn = source.m_nBargeIn;
  m_nReusedMark = source.m_nReusedMark;
  m_strSavedHoldTarget = source.m_strSavedHoldTarget;
}

HTAPICALL KSPTapiCall::GetTapiHandle() const {
  std::lock_guard guard(m_lock);
  return m_htCall;
}

void KSPTapiCall::SetTapiHandle(HTAPICALL htCall) {
  std::lock_guard guard(m_lock);
  m_htCall = htCall;
}

DWORD KSPTapiCall::GetCallState() const { return m_dwCallState.load(); }

DWORD KSPTapiCall::GetCallMode() const { return m_dwCallStateMode.load(); }

void KSPTapiCall::SetCallState(DWORD state) {
  std::lock_guard guard(m_lock);
  m_dwCallState = state;
}

void KSPTapiCall::SetCallMode(DWORD mode) {
  std::lock_guard guard(m_lock);
  m_dwCallStateMode = mode;
}

SYSTEMTIME KSPTapiCall::GetStateEntryTime() const {
  std::lock_guard guard(m_lock);
  return m_StateEntryTime;
}

void KSPTapiCall::SetStateEntryTime(const SYSTEMTIME& time) {
  std::lock_guard guard(m_lock);
  m_StateEntryTime = time;
}

DWORD KSPTapiCall::GetReason() const {
  std::lock_guard guard(m_lock);
  return m_dwReason;
}

void KSPTapiCall::SetReason(DWORD reason) {
  std::lock_guard guard(m_lock);
  m_dwReason = reason;
}

DWORD KSPTapiCall::GetOrigin() const {
  std::lock_guard guard(m_lock);
  return m_dwOrigin;
}

void KSPTapiCall::SetOrigin(DWORD origin) {
  std::lock_guard guard(m_lock);
  m_dwOrigin = origin;
}

std::string KSPTapiCall::GetOtherParty() const {
  std::lock_guard guard(m_lock);
  return m_strOtherParty;
}

void KSPTapiCall::SetOtherParty(std::string number) {
  std::lock_guard guard(m_lock);
  m_strOtherParty = std::move(number);
}

bool KSPTapiCall::IsOtherParty(const std::string& number) const {
  std::lock_guard guard(m_lock);
  return m_strOtherParty == number;
}

void KSPTapiCall::SetPartyID(KSPCallParty party, std::string number, std::string name) {
  std::lock_guard guard(m_lock);
  Party& entry = m_Parties[static_cast<int>(party)];
  entry.m_strNumber = std::move(number);
  entry.m_strName = std::move(name);
}

std::string KSPTapiCall::GetPartyNumber(KSPCallParty party) const {
  std::lock_guard guard(m_lock);
  return m_Parties[static_cast<int>(party)].m_strNumber;
}

std::string KSPTapiCall::GetPartyName(KSPCallParty party) const {
  std::lock_guard guard(m_lock);
  return m_Parties[static_cast<int>(party)].m_strName;
}

void KSPTapiCall::SetCallerID(std::string number, std::string name) {
  SetPartyID(KSPCallParty::Caller, std::move(number), std::move(name));
}

void KSPTapiCall::SetCalledID(std::string number, std::string name) {
  SetPartyID(KSPCallParty::Called, std::move(number), std::move(name));
}

std::string KSPTapiCall::GetTrunk() const {
  std::lock_guard guard(m_lock);
  return m_strTrunk;
}

void KSPTapiCall::SetTrunk(std::string trunk) {
  std::lock_guard guard(m_lock);
  m_strTrunk = std::move(trunk);
}

std::string KSPTapiCall::GetTag() const {
  std::lock_guard guard(m_lock);
  return m_strTag;
}

void KSPTapiCall::SetTag(std::string tag) {
  std::lock_guard guard(m_lock);
  m_strTag = std::move(tag);
}

void KSPTapiCall::SetDisplay(std::string display, std::string secondDisplay) {
  std::lock_guard guard(m_lock);
  m_strDisplay = std::move(display);
  m_strDisplay2 = std::move(secondDisplay);
}

void KSPTapiCall::SetUserUserInfo(std::string info) {
  std::lock_guard guard(m_lock);
  m_strUserUserInfo = std::move(info);
}

void KSPTapiCall::SetCountryCode(DWORD code) {
  std::lock_guard guard(m_lock);
  m_dwCountryCode = code;
}

DWORD KSPTapiCall::GetAppSpecific() const {
  std::lock_guard guard(m_lock);
  return m_dwAppSpecific;
}

void KSPTapiCall::SetAppSpecific(DWORD value) {
  std::lock_guard guard(m_lock);
  m_dwAppSpecific = value;
}

void KSPTapiCall::SetCallParamFlags(DWORD flags) {
  std::lock_guard guard(m_lock);
  m_dwCallParamFlags = flags;
}

DWORD KSPTapiCall::GetCompletionID() const {
  std::lock_guard guard(m_lock);
  return m_dwCompletionID;
}

void KSPTapiCall::SetCompletionID(DWORD id) {
  std::lock_guard guard(m_lock);
  m_dwCompletionID = id;
}

BYTE KSPTapiCall::GetBusyReason() const {
  std::lock_guard guard(m_lock);
  return m_byBusyReason;
}

void KSPTapiCall::SetBusyReason(BYTE reason) {
  std::lock_guard guard(m_lock);
  m_byBusyReason = reason;
}

std::time_t KSPTapiCall::GetCreationTime() const {
  std::lock_guard guard(m_lock);
  return m_tCreationTime;
}

LONG KSPTapiCall::SetCallData(const void* data, DWORD length) {
  std::lock_guard guard(m_lock);
  const DWORD size = std::min(length, KSP_CALL_DATA_SIZE);
  if (size == 0 || data == nullptr) {
    m_CallData.fill(0);
    m_dwCallDataSize = 0;
  } else {
    std::memcpy(m_CallData.data(), data, size);
    m_dwCallDataSize = size;
  }
  return KSP_STEP_DONE;
}

LONG KSPTapiCall::FillCallInfo(LINECALLINFO* info) {
  std::lock_guard guard(m_lock);
  if (info->dwTotalSize < kHeaderSize) return LINEERR_STRUCTURETOOSMALL;

  DWORD needed = KSP_CALLINFO_FIXED_SIZE;
  for (Party& party : m_Parties) {
    if (party.m_strNumber.empty()) continue;
    party.m_dwIDFlags = LINECALLPARTYID_ADDRESS;
    needed += WideSize(win::AnsiToUtf16(party.m_strNumber));
    if (!party.m_strName.empty()) {
      party.m_dwIDFlags |= LINECALLPARTYID_NAME;
      needed += WideSize(win::AnsiToUtf16(party.m_strName));
    }
  }
  const std::string& display = m_strDisplay.empty() ? m_strDisplay2 : m_strDisplay;
  if (!display.empty()) needed += ByteSize(display);
  if (!m_strUserUserInfo.empty()) needed += ByteSize(m_strUserUserInfo);
  needed += m_dwCallDataSize;
  info->dwNeededSize = needed;

  // The fixed part is only written into a structure that holds it.
  if (info->dwTotalSize < KSP_CALLINFO_FIXED_SIZE) {
    info->dwUsedSize = kHeaderSize;
    return 0;
  }
  info->dwUsedSize = KSP_CALLINFO_FIXED_SIZE;
  info->dwBearerMode = LINEBEARERMODE_VOICE;
  info->dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
  info->dwAppSpecific = m_dwAppSpecific;
  info->dwCallParamFlags = m_dwCallParamFlags;
  info->dwCallStates = KSP_CALLINFO_STATES;
  info->dwOrigin = m_dwOrigin;
  info->dwReason = m_dwReason;
  info->dwCountryCode = m_dwCountryCode;
  const int trunk = KSPIndexedNumber(m_strTrunk);
  info->dwTrunk = trunk != 0 ? static_cast<DWORD>(trunk) : 0xFFFFFFFFu;
  if (info->dwTotalSize < needed) return 0;

  struct Fields {
    DWORD& flags;
    DWORD& size;
    DWORD& offset;
    DWORD& nameSize;
    DWORD& nameOffset;
  };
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
  for (int i = 0; i < KSP_CALL_PARTY_COUNT; ++i) fields[i].flags = m_Parties[i].m_dwIDFlags;
  for (int i = 0; i < KSP_CALL_PARTY_COUNT; ++i) {
    const Party& party = m_Parties[i];
    if (party.m_dwIDFlags == LINECALLPARTYID_UNAVAIL) continue;
    AppendWide(info, party.m_strNumber, fields[i].size, fields[i].offset);
    AppendWide(info, party.m_strName, fields[i].nameSize, fields[i].nameOffset);
  }
  AppendBytes(info, display, info->dwDisplaySize, info->dwDisplayOffset);
  AppendBytes(info, m_strUserUserInfo, info->dwUserUserInfoSize, info->dwUserUserInfoOffset);
  if (m_dwCallDataSize != 0) {
    Append(info, m_CallData.data(), m_dwCallDataSize, info->dwCallDataSize, info->dwCallDataOffset);
  }
  return 0;
}

LONG KSPTapiCall::FillCallStatus(LINECALLSTATUS* status) const {
  std::lock_guard guard(m_lock);
  if (status->dwTotalSize < kHeaderSize) return LINEERR_STRUCTURETOOSMALL;
  status->dwNeededSize = KSP_CALLSTATUS_FIXED_SIZE;
  status->dwUsedSize =
      status->dwTotalSize < KSP_CALLSTATUS_FIXED_SIZE ? kHeaderSize : KSP_CALLSTATUS_FIXED_SIZE;
  if (status->dwTotalSize < KSP_CALLSTATUS_FIXED_SIZE) return 0;

  status->dwCallState = m_dwCallState;
  status->dwCallStateMode = m_dwCallStateMode;
  status->tStateEntryTime = m_StateEntryTime;
  const CallFeatures features = FeaturesOf(m_dwCallState, !m_strTrunk.empty());
  status->dwCallFeatures = features.dwCallFeatures;
  status->dwCallFeatures2 = features.dwCallFeatures2;
  if (m_dwCallState == LINECALLSTATE_BUSY) {
    // The busy reason travels as one device-specific byte behind the fixed part.
    status->dwNeededSize = KSP_CALLSTATUS_FIXED_SIZE + 1;
    if (status->dwTotalSize >= status->dwNeededSize) {
      reinterpret_cast<BYTE*>(status)[KSP_CALLSTATUS_FIXED_SIZE] = m_byBusyReason;
      status->dwDevSpecificSize = 1;
      status->dwDevSpecificOffset = KSP_CALLSTATUS_FIXED_SIZE;
      status->dwUsedSize = status->dwNeededSize;
    }
  }
  return 0;
}

std::vector<BYTE> KSPTapiCall::GetCallData() const {
  std::lock_guard guard(m_lock);
  return std::vector<BYTE>(m_CallData.begin(), m_CallData.begin() + m_dwCallDataSize);
}

int KSPTapiCall::GetBargeIn() const {
  std::lock_guard guard(m_lock);
  return m_nBargeIn;
}

void KSPTapiCall::SetBargeIn(int bargeIn) {
  std::lock_guard guard(m_lock);
  m_nBargeIn = bargeIn;
}

int KSPTapiCall::GetReusedMark() const {
  std::lock_guard guard(m_lock);
  return m_nReusedMark;
}

void KSPTapiCall::SetReusedMark(int mark) {
  std::lock_guard guard(m_lock);
  m_nReusedMark = mark;
}

std::string KSPTapiCall::GetSavedHoldTarget() const {
  std::lock_guard guard(m_lock);
  return m_strSavedHoldTarget;
}

void KSPTapiCall::SetSavedHoldTarget(std::string number) {
  std::lock_guard guard(m_lock);
  m_strSavedHoldTarget = std::move(number);
}
