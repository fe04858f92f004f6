// Forwarding and do-not-disturb set from TAPI's forward list or the forward request 'H', and
// call completion on a busy or ringing party. Both complete at once: the exchange's forwarding
// and status events then update the line.
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "link/trace.h"
#include "provider/station_device.h"
#include "win/text.h"

namespace {

// The destination working buffer of a forward entry, in bytes.
constexpr DWORD kMaxForwardDestBytes = 512;

// Modes the exchange has a forward command for; every other mode with a destination is refused.
bool ForwardModeAccepted(DWORD mode) {
  // A mode added here is passed to SendForward unchanged, so it must be one the exchange command
  // can express. Do-not-disturb is not listed, because entries without a destination never reach
  // this check.
  switch (mode) {
    case LINEFORWARDMODE_UNCOND:
    case LINEFORWARDMODE_UNCONDEXTERNAL:
    case LINEFORWARDMODE_BUSY:
    case LINEFORWARDMODE_NOANSW:
    case LINEFORWARDMODE_BUSYNA:
    case LINEFORWARDMODE_UNKNOWN: return true;
    default: return false;
  }
}

// One SendForward command. The mode is either a TAPI LINEFORWARDMODE value or
// KSP_FORWARDMODE_DND_ON, and in the latter case digits is empty.
struct ForwardOrder {
  std::string digits;
  DWORD mode;
};

// The forward list's entries as orders, or the error that refuses the whole list: every entry is
// checked before anything goes to the exchange.
LONG ReadForwardList(const LINEFORWARDLIST& list, const std::string& own,
                     std::vector<ForwardOrder>& orders) {
  // The bytes before the entry array. sizeof(LINEFORWARDLIST) would be too large, as the structure
  // already contains one entry.
  constexpr DWORD kHead = offsetof(LINEFORWARDLIST, ForwardList);
  // The size is tested first so that the subtraction cannot wrap, and dividing avoids overflow in
  // entries times size. With 24-byte entries after an 8-byte head, a total of 56 allows (56 - 8) /
  // 24 = 2 entries.
  if (list.dwTotalSize < kHead ||
      list.dwNumEntries > (list.dwTotalSize - kHead) / sizeof(LINEFORWARD)) {
    return LINEERR_INVALPARAM;
  }
  const BYTE* base = reinterpret_cast<const BYTE*>(&list);
  for (DWORD i = 0; i < list.dwNumEntries; ++i) {
    LINEFORWARD entry;
    std::memcpy(&entry, base + kHead + i * sizeof(LINEFORWARD), sizeof entry);
    // No destination means do-not-disturb, whatever forward mode the entry carries.
    if (entry.dwDestAddressSize == 0) {
      orders.push_back({std::string(), KSP_FORWARDMODE_DND_ON});
      continue;
    }
    if (!ForwardModeAccepted(entry.dwForwardMode)) return LINEERR_INVALPARAM;
    // Compares by subtraction because offset plus size could wrap: 0xFFFFFFF0 + 0x20 is 0x10 in 32
    // bits and would pass a test on the sum.
    if (entry.dwDestAddressOffset > list.dwTotalSize ||
        entry.dwDestAddressSize > list.dwTotalSize - entry.dwDestAddressOffset) {
      return LINEERR_INVALPARAM;
    }
    if (entry.dwDestAddressSize > kMaxForwardDestBytes) return LINEERR_INVALADDRESS;
    // The size is in bytes and the text in 16-bit units, so an odd last byte is dropped: 7 bytes
    // give 3 units.
    std::u16string wide(entry.dwDestAddressSize / 2, u'\0');
    std::memcpy(wide.data(), base + entry.dwDestAddressOffset, wide.size() * 2);
    // Cuts the text at its first terminator. A text without one is fine, since c_str() supplies
    // it.
    wide.resize(win::WcsLen(wide.c_str()));
    const std::string digits = KSPTapiLineDevice::FilterDigits(win::Utf16ToAnsi(wide));
    // A station cannot forward to itself. The comparison uses the filtered digits, the same form
    // that is sent.
    if (digits == own) return LINEERR_INVALADDRESS;
    orders.push_back({digits, entry.dwForwardMode});
  }
  return 0;
}

}  // namespace

KSPStepResult KSPTapiLineDevice::LineForward(DRV_REQUESTID requestID, DWORD allAddresses,
                                             DWORD addressID, const LINEFORWARDLIST* forwardList,
                                             DWORD numRingsNoAnswer, HTAPICALL htConsultCall,
                                             LPHDRVCALL lphdConsultCall,
                                             const LINECALLPARAMS* callParams) {
  const std::string numberText = GetDeviceNumber();
  const char* number = numberText.c_str();
  KSPTrace(2, ">>> KSPTapiLineDevice-%s:: LineForward --> Request ID : %ld", number,
           static_cast<long>(requestID));
  // The address ID counts only when a single address is meant; with allAddresses set it is
  // ignored.
  if (allAddresses == 0 && addressID != m_dwAddressID) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s:: LineForward --> AddressID is wrong. return "
             "LINEERR_INVALADDRESSID",
             number);
    return LINEERR_INVALADDRESSID;
  }
  return ForwardStart(GetDeviceNumber(), forwardList);
}

KSPStepResult KSPStationLineDevice::ForwardStart(std::string own,
                                                 const LINEFORWARDLIST* forwardList) {
  // The null test must come first, since a null list is a valid way to cancel.
  if (forwardList == nullptr || forwardList->dwNumEntries == 0) {
    // An empty list cancels whatever is active.
    if (StatusOf(&KSPStationStatus::m_bForwarding) != 0 &&
        SendForward(own, "", KSP_FORWARDMODE_CANCEL) != KSP_SEND_QUEUED) {
      return LINEERR_OPERATIONFAILED;
    }
    // Do-not-disturb is cancelled separately from forwarding, as both may be active. If neither
    // is, nothing is sent and the step still succeeds.
    if (StatusOf(&KSPStationStatus::m_bDND) != 0 &&
        SendForward(own, "", KSP_FORWARDMODE_DND_OFF) != KSP_SEND_QUEUED) {
      return LINEERR_OPERATIONFAILED;
    }
    return KSP_STEP_DONE;
  }
  std::vector<ForwardOrder> orders;
  // Zero means accepted. A nonzero result is returned before any order has been sent.
  if (const LONG refused = ReadForwardList(*forwardList, own, orders)) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s:: ForwardStart --> the forward list is refused (0x%lX)",
             own.c_str(), static_cast<unsigned long>(refused));
    return refused;
  }
  for (const ForwardOrder& order : orders) {
    KSPTrace(2, ">>> KSPTapiLineDevice-%s:: ForwardStart --> mode 0x%lX to [%s]", own.c_str(),
             static_cast<unsigned long>(order.mode), order.digits.c_str());
    // Orders go out in list order and stop at the first that is not queued; those already queued
    // are not taken back.
    if (SendForward(own, order.digits, order.mode) != KSP_SEND_QUEUED) {
      return LINEERR_INVALADDRESS;
    }
  }
  return KSP_STEP_DONE;
}

// Option 1 sets and option 0 cancels; any other option sends nothing and returns done.
KSPStepResult KSPStationLineDevice::ForwardSetStart(std::string own, int option, int kind,
                                                    std::string destination) {
  if (option == 1) {
    if (destination == own) return LINEERR_INVALADDRESS;
    // Indexed by kind, so the order is part of the request's format: kind 0 is do-not-disturb, and
    // kind 3 gives LINEFORWARDMODE_NOANSW.
    static constexpr DWORD kModes[] = {KSP_FORWARDMODE_DND_ON, LINEFORWARDMODE_UNCOND,
                                       LINEFORWARDMODE_BUSY,   LINEFORWARDMODE_NOANSW,
                                       LINEFORWARDMODE_BUSYNA, LINEFORWARDMODE_UNKNOWN};
    if (kind < 0 || kind >= static_cast<int>(std::size(kModes))) return LINEERR_INVALPARAM;
    return SendForward(own, destination, kModes[kind]) == KSP_SEND_QUEUED ? KSP_STEP_DONE
                                                                          : LINEERR_INVALADDRESS;
  }
  if (option == 0) {
    // Starts as queued so that cancelling something inactive counts as success.
    int sent = KSP_SEND_QUEUED;
    // Kind 1 cancels whichever forwarding is active, not just the unconditional one.
    if (kind == 1 && StatusOf(&KSPStationStatus::m_bForwarding) != 0)
      sent = SendForward(own, "", KSP_FORWARDMODE_CANCEL);
    if (kind == 0 && StatusOf(&KSPStationStatus::m_bDND) != 0)
      sent = SendForward(own, "", KSP_FORWARDMODE_DND_OFF);
    if (sent != KSP_SEND_QUEUED) return LINEERR_OPERATIONFAILED;
  }
  return KSP_STEP_DONE;
}

KSPStepResult KSPTapiLineDevice::LineCompleteCall(DRV_REQUESTID requestID, HDRVCALL hdCall,
                                                  LPDWORD lpdwCompletionID, DWORD completionMode,
                                                  DWORD messageID) {
  // Holds the string for the whole method, because number points into it for the traces.
  const std::string numberText = GetDeviceNumber();
  const char* number = numberText.c_str();
  KSPTrace(2, ">>> KSPTapiLineDevice-%s::LineCompleteCall --> Request ID : %ld, HRDVCALL : 0x%X",
           number, static_cast<long>(requestID), hdCall);
  const KSPTapiCallPtr call = FindCall(hdCall);
  if (!call) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineCompleteCall --> Call Handle not found. return "
             "LINEERR_INVALCALLHANDLE",
             number);
    return LINEERR_INVALCALLHANDLE;
  }
  const std::string party = call->GetOtherParty();
  KSPTrace(2, ">>> The Destination DeviceID is -- %s", party.c_str());
  const DWORD state = call->GetCallState();
  const bool busy = state == LINECALLSTATE_BUSY;
  const bool ringingOrBusy = busy || state == LINECALLSTATE_RINGBACK;
  bool stateMatches = false;
  // Camp-on and intrusion need a busy party, while callback and message also accept one that is
  // ringing. In ringback, camp-on gives LINEERR_INVALCALLSTATE but callback goes ahead. An unknown
  // mode is refused before the state is judged.
  switch (completionMode) {
    case LINECALLCOMPLMODE_CAMPON:
    case LINECALLCOMPLMODE_INTRUDE: stateMatches = busy; break;
    case LINECALLCOMPLMODE_CALLBACK:
    case LINECALLCOMPLMODE_MESSAGE: stateMatches = ringingOrBusy; break;
    default:
      KSPTrace(2,
               ">>> KSPTapiLineDevice-%s::LineCompleteCall --> Completion Mode is wrong. return "
               "LINEERR_INVALCALLCOMPLMODE",
               number);
      return LINEERR_INVALCALLCOMPLMODE;
  }
  if (!stateMatches) {
    KSPTrace(2,
             ">>> KSPTapiLineDevice-%s::LineCompleteCall --> Call State not matched. return "
             "LINEERR_INVALCALLSTATE",
             number);
    return LINEERR_INVALCALLSTATE;
  }
  // The completion is known by the call it was made on.
  call->Update([&](KSPCallFields& c) { c.m_dwCompletionID = hdCall; });
  // The ID is stored and returned before the command is sent, so it stays set even if the send
  // then fails.
  if (lpdwCompletionID != nullptr) *lpdwCompletionID = hdCall;
  switch (completionMode) {
    case LINECALLCOMPLMODE_CAMPON: return CampOnStart(GetDeviceNumber(), party);
    case LINECALLCOMPLMODE_CALLBACK: return ClearCallbackStart(GetDeviceNumber(), party, 1);
    case LINECALLCOMPLMODE_INTRUDE: return IntrudeStart(GetDeviceNumber(), party);
    // Only the message mode can reach this, as the first switch has already refused unknown modes.
    default: return CompleteCallStart(GetDeviceNumber(), party, 1);
  }
}
