// The station status the exchange reports: do-not-disturb, forwarding, waiting messages,
// callbacks, the lock, the vacant-station message, the name, voice-mail and day/night modes,
// instant messages and the status snapshot. Each keeps its part of the line's standing status
// (the first 280 bytes of its address-status header and the line's flags), drives the pending
// request with its reply code and tells TAPI about the change.
#include <algorithm>

#include "link/trace.h"
#include "provider/line_handler.h"

namespace {

// Forwarding replies are computed from this value: ApplyForwardType adds the distance of the
// forward type from 16, so types 17 to 21 give 62 to 66. Those codes therefore have no constants
// of their own, and changing this number moves all of them.
constexpr KSPReplyCode kReplyForwardCleared = 61;
constexpr KSPReplyCode kReplyDNDOff = 67;
constexpr KSPReplyCode kReplyDNDOn = 68;
constexpr KSPReplyCode kReplyForwardByDND = 79;
constexpr KSPReplyCode kReplyStationLock = 74;
constexpr KSPReplyCode kReplyVacantMessage = 75;
constexpr KSPReplyCode kReplyVoiceMailCount = 93;
constexpr KSPReplyCode kReplyVoiceMailAutoAnswer = 95;
constexpr KSPReplyCode kReplyVoiceMailRecord = 97;
constexpr KSPReplyCode kReplyDayNight = 99;
constexpr KSPReplyCode kReplyIMResponse = 115;
constexpr KSPReplyCode kReplyRegisterToVL = 119;
constexpr KSPReplyCode kReplyCallbackList = 1010;

// Besides marking the cancel case, this is the zero point of the reply arithmetic in
// ApplyForwardType.
constexpr int kForwardClear = 16;
constexpr int kForwardAll = 17;
constexpr int kIMBroadcast = 1;
constexpr int kCallbackSet = 1;

// One row links the exchange's forward type to the mode kept in the line's status;
// ApplyForwardType searches the rows by type.
struct ForwardType {
  int type;
  // Stored unchanged in m_dwForwardMode. The rows use TAPI's LINEFORWARDMODE values, except
  // forwarding by do-not-disturb, which has a provider value.
  DWORD mode;
  // Used for trace output only.
  const char* trace;
};

// Type 16, the cancel, is left out because it has no mode and is handled before the search. A new
// row also needs its reply checked: the computed codes run straight into the do-not-disturb codes
// 67 and 68.
constexpr ForwardType kForwardTypes[] = {
    {17, LINEFORWARDMODE_UNCOND, "FORWARD_ALL"},
    {18, LINEFORWARDMODE_BUSY, "FORWARD_BUSY"},
    {19, LINEFORWARDMODE_NOANSW, "FORWARD NOANS"},
    {20, LINEFORWARDMODE_BUSYNA, "FORWARD BUSYNOANS"},
    {21, LINEFORWARDMODE_UNCONDEXTERNAL, "FORWARD EXTERNAL"},
    {22, KSP_FORWARDMODE_BY_DND, "FORWARD DND"},
};

// Numbers into consecutive 6-byte slots from offset, at most slots of them; later slots keep
// what they held.
void PutNumberSlots(KSPAddressHeader& header, int offset, int slots,
                    const std::vector<std::string>& numbers) {
  // Numbers beyond the slots are dropped silently, so a count stored beside them can be larger
  // than the number of filled slots. An empty vector writes nothing.
  const int count = std::min<int>(slots, static_cast<int>(numbers.size()));
  for (int i = 0; i < count; ++i) {
    KSPPutSlotText(header, offset + i * KSP_AS_NUMBER_SLOT, KSP_AS_NUMBER_SLOT, numbers[i]);
  }
}

// Expects the caller to hold m_AddressStatusLock, since it writes straight into the header.
void PutName(KSPAddressHeader& header, const std::string& name) {
  // The whole field is zeroed first so that a shorter name leaves no tail of the previous one.
  std::fill_n(header.begin() + KSP_AS_STATION_NAME, KSP_AS_STATION_NAME_SIZE, BYTE{0});
  // A name as long as the field or longer is cut to its size and fills it completely, leaving no
  // terminating zero, so readers must stop at KSP_AS_STATION_NAME_SIZE.
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), KSP_AS_STATION_NAME_SIZE),
              header.begin() + KSP_AS_STATION_NAME);
}

// Takes m_AddressStatusLock itself, so it must be called without it. The count goes to both the
// header and the status, and both change under one lock.
void PutWaitingMessages(KSPTapiLineDevice& line, int count,
                        const std::vector<std::string>& senders) {
  std::lock_guard guard(line.m_AddressStatusLock);
  KSPPutDword(line.m_AddressStatus.data(), KSP_AS_MW_COUNT, static_cast<DWORD>(count));
  // When fewer senders arrive than before, older numbers stay in the later slots. Only the count
  // tells a reader how many are current: after three senders and then one, slots two and three
  // still hold the old numbers.
  PutNumberSlots(line.m_AddressStatus, KSP_AS_MW_SENDERS, KSP_AS_MW_SENDER_SLOTS, senders);
  line.UpdateStatus([&](KSPStationStatus& s) { s.m_nWaitingMessages = count; });
}

// The callback list as the line keeps it, into the header: count and the first 30 numbers.
void PutCallbacks(KSPTapiLineDevice& line) {
  // Takes no lock: the caller must already hold m_AddressStatusLock, which covers the list as well
  // as the header. The three callers do so.
  line.UpdateStatus([&](KSPStationStatus& s) {
    s.m_nCallbackCount = static_cast<int>(line.m_CallbackNumbers.size());
  });
  // This is the full length of the list, not the number of slots filled. With 32 callbacks the
  // header says 32 while the slots hold the first 30.
  KSPPutDword(line.m_AddressStatus.data(), KSP_AS_CALLBACK_COUNT,
              static_cast<DWORD>(line.m_CallbackNumbers.size()));
  PutNumberSlots(line.m_AddressStatus, KSP_AS_CALLBACKS, KSP_AS_CALLBACK_SLOTS,
                 line.m_CallbackNumbers);
}

// Takes m_AddressStatusLock itself, like PutWaitingMessages. The number is kept only in the
// header, while the text goes to both the header and the status.
void PutVacantMessage(KSPTapiLineDevice& line, int number, const std::string& text) {
  std::lock_guard guard(line.m_AddressStatusLock);
  KSPPutDword(line.m_AddressStatus.data(), KSP_AS_VACANT_NUMBER, static_cast<DWORD>(number));
  KSPPutSlotText(line.m_AddressStatus, KSP_AS_VACANT_TEXT, KSP_AS_VACANT_TEXT_SIZE, text);
  line.UpdateStatus([&](KSPStationStatus& s) { s.m_strVacantMessage = text; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Do-not-disturb and forwarding

int KSPLineHandler::ProcessDNDEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessDNDEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  // An unknown station ends the event here with 0, before any request is completed or any change
  // is reported.
  if (!line) return 0;
  // A state other than 0 or 1 leaves the flag alone and keeps reply 0, but the completion and the
  // notification below still run.
  KSPReplyCode reply = 0;
  if (event.m_nState == 1) {
    KSPTrace(2, ">>> KSPLineHandler :ProcessDNDEvent - DND ON");
    line->UpdateStatus([&](KSPStationStatus& s) { s.m_bDND = 1; });
    reply = kReplyDNDOn;
  } else if (event.m_nState == 0) {
    KSPTrace(2, ">>> KSPLineHandler :ProcessDNDEvent - DND OFF");
    line->UpdateStatus([&](KSPStationStatus& s) { s.m_bDND = 0; });
    reply = kReplyDNDOff;
  }
  CompleteRequest(reply, line->GetDeviceNumber(), std::string());
  // Do-not-disturb changes are announced under the same address state as forwarding changes.
  line->NotifyStatusChange(LINEADDRESSSTATE_FORWARD, 0);
  return 1;
}

KSPReplyCode KSPLineHandler::ApplyForwardType(KSPTapiLineDevice& line, int type,
                                              const std::string& destination) {
  // Cancelling drops the flag and the destination but leaves m_dwForwardMode at its last value, so
  // the mode means something only while m_bForwarding is 1.
  if (type == kForwardClear) {
    KSPTrace(2, ">>> KSPLineHandler::ProcessForwardingEvent - ALL CLEAR");
    line.UpdateStatus([&](KSPStationStatus& s) {
      s.m_bForwarding = 0;
      s.m_strForwardDestination = std::string();
    });
    return kReplyForwardCleared;
  }
  // Shared by the forwarding event and the snapshot. It only updates the status and returns the
  // reply code, leaving completion and notification to the caller.
  for (const ForwardType& forward : kForwardTypes) {
    if (forward.type != type) continue;
    KSPTrace(2, ">>> KSPLineHandler::ProcessForwardingEvent - %s", forward.trace);
    line.UpdateStatus([&](KSPStationStatus& s) {
      s.m_bForwarding = 1;
      s.m_dwForwardMode = forward.mode;
    });
    line.UpdateStatus([&](KSPStationStatus& s) { s.m_strForwardDestination = destination; });
    // Type 20 gives 61 + (20 - 16) = 65. Type 22 is singled out because the same sum would give
    // 67, the code for do-not-disturb off, and so answer with the wrong reply.
    return type == 22 ? kReplyForwardByDND : kReplyForwardCleared + (type - kForwardClear);
  }
  // A type that is neither the cancel nor in the table changes nothing in the status and yields 0.
  return 0;
}

int KSPLineHandler::ProcessForwardingEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessForwardingEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const KSPReplyCode reply = ApplyForwardType(*line, event.m_nForwardType, event.m_strDestination);
  // Forwarding is the one case in this file that hands text to CompleteRequest: the destination
  // goes along with the reply. The other handlers pass an empty string.
  CompleteRequest(reply, line->GetDeviceNumber(), event.m_strDestination);
  line->NotifyStatusChange(LINEADDRESSSTATE_FORWARD, 0);
  return 1;
}

// The forward-all answer names only the destination: forwarding of every call to it.
int KSPLineHandler::ProcessForwardAllEvent(const KSPVRXQueryResponseEvent& event) {
  // The event is const, so the type is set on a copy. The normal forwarding path then applies type
  // 17 and completes with reply 62.
  KSPVRXQueryResponseEvent forward = event;
  forward.m_nForwardType = kForwardAll;
  return ProcessForwardingEvent(forward);
}

// ---------------------------------------------------------------------------------------------
// Waiting messages and callbacks

int KSPLineHandler::ProcessMsgWaitingEvent(const KSPVRXQueryResponseEvent& event) {
  // The record carries the senders it could hold whole (at most five); they are the count.
  const int count = static_cast<int>(event.m_vecTexts.size());
  KSPTrace(2, ">>> KSPLineHandler-%s::ProcessMsgWaitingEvent --> Message Count : %d",
           event.m_number.m_strText.c_str(), count);
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  PutWaitingMessages(*line, count, event.m_vecTexts);
  CompleteRequest(count, line->GetDeviceNumber(), std::string());
  // Callback changes are announced with this same pair of codes, so a listener has to read the
  // stored counts to tell which of the two changed.
  line->NotifyStatusChange(LINEADDRESSSTATE_DEVSPECIFIC, LINEDEVSTATE_NUMCOMPLETIONS);
  return 1;
}

int KSPLineHandler::ProcessSetResetCallbackEvent(const KSPVRXCallbackSetEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler:ProcessSetResetCallbackEvent");
  // The line found here is the one whose callback list changes; m_other carries the number that is
  // added to or removed from it.
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const std::string& number = event.m_other.m_strText;
  // Every option other than kCallbackSet is treated as a removal.
  const bool set = event.m_nOption == kCallbackSet;
  {
    // The list is changed first in its own locked block, the request is completed with the lock
    // released, and a second block copies the list to the header. That copy takes the list as it
    // stands then, including any change made in between.
    std::lock_guard guard(line->m_AddressStatusLock);
    std::vector<std::string>& list = line->m_CallbackNumbers;
    const auto found = std::find(list.begin(), list.end(), number);
    if (set) {
      KSPTrace(2, ">>> Callback On Recieved : Callback Number - %s.", number.c_str());
      // A repeated set for the same number is ignored, so this path adds no duplicates, and an
      // empty number is never stored.
      if (!number.empty() && found == list.end()) list.push_back(number);
    } else {
      KSPTrace(2, ">>> Callback Off Recieved : Callback Number - %s.", number.c_str());
      // Removes the first match only; a number that is not in the list leaves it unchanged.
      if (found != list.end()) list.erase(found);
    }
  }
  CompleteRequest(event.m_nOption, line->GetDeviceNumber(), std::string());
  {
    std::lock_guard guard(line->m_AddressStatusLock);
    // Slots the shorter list no longer reaches are emptied with it.
    std::fill_n(line->m_AddressStatus.begin() + KSP_AS_CALLBACKS,
                KSP_AS_CALLBACK_SLOTS * KSP_AS_NUMBER_SLOT, BYTE{0});
    PutCallbacks(*line);
  }
  KSPTrace(2, ">>> Callback Data Copied for Line - %s[Total Count - %d].",
           line->GetDeviceNumber().c_str(), line->StatusOf(&KSPStationStatus::m_nCallbackCount));
  line->NotifyStatusChange(LINEADDRESSSTATE_DEVSPECIFIC, LINEDEVSTATE_NUMCOMPLETIONS);
  if (!set) return 1;
  // A camp-on that became a callback: the waiting call on the caller's line is cleared.
  const KSPTapiLineDevicePtr caller = FindLineDeviceByNumber(number);
  // From here on the callback itself is already recorded and reported, so finding no caller or no
  // call still counts as success.
  if (!caller) return 1;
  // Looks on the caller's line for the call whose other party is this station. Only a call with
  // the camped-on reason is cleared; an ordinary call between the two stays up.
  const KSPTapiCallPtr call = caller->FindCallByNumber(line->GetDeviceNumber());
  if (!call || call->Get(&KSPCallFields::m_dwReason) != LINECALLREASON_CAMPEDON) return 1;
  KSPTrace(2, ">>> Send the OnHook for CampedOn Call[Source - %s, Dest - %s].", number.c_str(),
           line->GetDeviceNumber().c_str());
  KSPVRXPartyEvent onHook;
  // The two numbers change places: the callback event names the called station first, while the
  // on-hook must be for the caller, on whose line the camped-on call was found.
  onHook.m_number = event.m_other;
  onHook.m_other = event.m_number;
  ProcessOnHookEvent(onHook);
  return 1;
}

int KSPLineHandler::ProcessQueryCallbackEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessQueryCallbackEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  {
    std::lock_guard guard(line->m_AddressStatusLock);
    // The answer replaces the list as a whole, so numbers missing from it are forgotten. They are
    // taken as they come, without the duplicate and empty checks used for a single set.
    line->m_CallbackNumbers = event.m_vecTexts;
    // Clearing every slot first keeps numbers of a longer earlier list from staying behind the new
    // ones.
    std::fill_n(line->m_AddressStatus.begin() + KSP_AS_CALLBACKS,
                KSP_AS_CALLBACK_SLOTS * KSP_AS_NUMBER_SLOT, BYTE{0});
    PutCallbacks(*line);
  }
  // Completed after the lock is released, with the new list and header already in place. No status
  // change is announced for a query.
  CompleteRequest(kReplyCallbackList, line->GetDeviceNumber(), std::string());
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Lock, vacant message, name

int KSPLineHandler::ProcessStationLockEvent(const KSPVRXStationLockEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler ::ProcessStationLockEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  // Called without m_AddressStatusLock held. The state is narrowed to one byte, the width it has
  // in the header.
  line->SetStationLockState(static_cast<BYTE>(event.m_nLockState));
  CompleteRequest(kReplyStationLock, line->GetDeviceNumber(), std::string());
  line->NotifyStatusChange(LINEADDRESSSTATE_DEVSPECIFIC, LINEDEVSTATE_DISCONNECTED);
  return 1;
}

int KSPLineHandler::ProcessVacantStationMessage(const KSPVRXVacantStationMessageEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler ::ProcessVacantStationMessage");
  // Runs before the lookup and uses the number from the event, so the request is completed even
  // when no line matches. The other handlers look up the line first.
  CompleteRequest(kReplyVacantMessage, event.m_number.m_strText, std::string());
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  PutVacantMessage(*line, event.m_byMessage, event.m_strText);
  line->NotifyStatusChange(LINEADDRESSSTATE_DEVSPECIFIC, 0);
  return 1;
}

int KSPLineHandler::ProcessStationNameEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessStationNameEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  {
    std::lock_guard guard(line->m_AddressStatusLock);
    // An empty name is stored too, which clears the field.
    PutName(line->m_AddressStatus, event.m_strName);
  }
  // Clearing the name is silent: only a non-empty name is announced, even if it equals the stored
  // one. No request is completed here.
  if (!event.m_strName.empty()) {
    line->NotifyStatusChange(LINEADDRESSSTATE_DEVSPECIFIC, LINEDEVSTATE_OTHER);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Voice mail and day/night

int KSPLineHandler::StoreStationValue(const KSPVRXQueryResponseEvent& event, int offset,
                                      DWORD value, KSPReplyCode reply) {
  // Common path of the voice-mail and day/night handlers, which differ only in the offset, value
  // and reply they pass. The offset is a byte position in the header with room for a DWORD.
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  {
    std::lock_guard guard(line->m_AddressStatusLock);
    // The flag is raised under the same lock as the value, before the request completes and the
    // change is announced.
    line->UpdateStatus([&](KSPStationStatus& s) { s.m_bEventData = 1; });
    KSPPutDword(line->m_AddressStatus.data(), offset, value);
  }
  CompleteRequest(reply, line->GetDeviceNumber(), std::string());
  line->NotifyStatusChange(LINEADDRESSSTATE_DEVSPECIFIC, LINEDEVSTATE_OTHER);
  return 1;
}

int KSPLineHandler::ProcessVoiceMailCountEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessVoiceMailCountEvent");
  return StoreStationValue(event, KSP_AS_VM_COUNT, static_cast<DWORD>(event.m_nCount),
                           kReplyVoiceMailCount);
}

int KSPLineHandler::ProcessVoiceMailAutoAnswerEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessVoiceMailAutoAnswerEvent");
  // Only the low byte is kept, so a state of -1 is stored as 255 rather than as 0xFFFFFFFF. The
  // record and day/night handlers mask in the same way.
  return StoreStationValue(event, KSP_AS_VM_AUTO_ANSWER, event.m_nState & 0xFF,
                           kReplyVoiceMailAutoAnswer);
}

int KSPLineHandler::ProcessVoiceMailRecordEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessVoiceMailRecordEvent");
  return StoreStationValue(event, KSP_AS_VM_RECORD, event.m_nState & 0xFF, kReplyVoiceMailRecord);
}

int KSPLineHandler::ProcessDayNightEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessDayNightEvent");
  return StoreStationValue(event, KSP_AS_DAY_NIGHT, event.m_nState & 0xFF, kReplyDayNight);
}

// ---------------------------------------------------------------------------------------------
// Instant messages

int KSPLineHandler::ProcessRegisterToVLEvent(const KSPVRXRegisterToVLEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessRegisterToVLEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  KSPAddressData data(KDF_FLAG_VL_REGISTER);
  // Only a result of exactly 1 is reported as success; every other value becomes 0.
  data.SetField(KSP_AS_RESULT, event.m_nResult == 1 ? 1 : 0);
  // The data is handed to the line before the request completes, so that it is already there when
  // the reply arrives. The instant-message response keeps the same order.
  line->PutAddressData(std::move(data), true);
  CompleteRequest(kReplyRegisterToVL, line->GetDeviceNumber(), std::string());
  return 1;
}

int KSPLineHandler::ProcessIMResponseEvent(const KSPVRXIMResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessIMResponseEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  KSPAddressData data(KDF_FLAG_IM_RESPONSE);
  // Unlike the registration result, the code is passed on as it is, cut to its low byte.
  data.SetField(KSP_AS_RESULT, static_cast<DWORD>(event.m_nResult & 0xFF));
  line->PutAddressData(std::move(data), true);
  CompleteRequest(kReplyIMResponse, line->GetDeviceNumber(), std::string());
  return 1;
}

int KSPLineHandler::ProcessIMEvent(const KSPVRXIMEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessIMEvent");
  // Holds every line that gets the message: many for a broadcast, one or none for a direct
  // message.
  std::vector<KSPTapiLineDevicePtr> targets;
  if (event.m_nKind == kIMBroadcast) {
    targets = ConsoleLines(std::string());
    // The station named in m_other is taken out, so a broadcast does not come back to it.
    std::erase_if(targets, [&](const KSPTapiLineDevicePtr& line) {
      return line->GetDeviceNumber() == event.m_other.m_strText;
    });
  } else if (KSPTapiLineDevicePtr target = FindLineDeviceByNumber(event.m_number.m_strText)) {
    targets.push_back(std::move(target));
  }
  // The length is the data the link decoded, never what the exchange declared.
  const std::vector<BYTE>& message = event.m_vecData;
  for (const KSPTapiLineDevicePtr& line : targets) {
    // Each line gets its own object with its own copy of the message, because the object is moved
    // away at the end of the pass.
    KSPAddressData data(KDF_FLAG_IM_EVENT);
    data.SetField(KSP_AS_IM_LENGTH, static_cast<DWORD>(message.size()));
    data.m_Block = message;
    line->PutAddressData(std::move(data), false);
    line->NotifyStatusChange(LINEADDRESSSTATE_OTHER, LINEDEVSTATE_OTHER);
  }
  // 0 means nobody received the message: the direct number was unknown, or no line was left for
  // the broadcast.
  return targets.empty() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The status snapshot
//
// Status bytes of the snapshot as this provider reads them: 9 do-not-disturb (0 off, 1 on);
// 10..11 voice-mail count; 12 voice-mail record, 13 auto-answer, 14 day/night; 15 bit 0 out of
// service, bit 1 the line's call status known; 16..19 the forward device, 37 the forward type,
// 39.. its digits; 20 the vacant message number and 21..36 its text.

int KSPLineHandler::ProcessStatusSnapshotEvent(const KSPVRXQueryResponseEvent& event) {
  KSPTrace(2, ">>> KSPLineHandler::ProcessStatusSnapshotEvent");
  const KSPTapiLineDevicePtr line = FindLineDeviceByNumber(event.m_number.m_strText);
  if (!line) return 0;
  const KSPVRXStatusSnapshot& snapshot = event.m_snapshot;
  // Handled as one refresh of the standing status: this method itself completes no request and
  // announces no change, and signals m_EventSnapshot at the end instead.
  line->UpdateStatus([&](KSPStationStatus& s) {
    s.m_bSnapshotRequested = 0;
    s.m_bSnapshotReceived = 1;
  });

  // Any value other than 0 or 1 leaves do-not-disturb as it was.
  if (snapshot.m_nStatus9 == 0) line->UpdateStatus([&](KSPStationStatus& s) { s.m_bDND = 0; });
  if (snapshot.m_nStatus9 == 1) line->UpdateStatus([&](KSPStationStatus& s) { s.m_bDND = 1; });
  std::string destination = snapshot.m_device16.m_strText;
  // Extra digits follow the device after a dash: device 200 with digits 15 gives "200-15". Without
  // digits the device stands alone, with no dash.
  if (!snapshot.m_strDigits39.empty()) destination += "-" + snapshot.m_strDigits39;
  // The reply code is dropped because no forwarding request is being answered. A type outside 16
  // to 22 leaves the stored forwarding untouched.
  ApplyForwardType(*line, snapshot.m_nStatus37, destination);
  // This call and the next take m_AddressStatusLock themselves, so they must stay outside the
  // locked block below.
  PutVacantMessage(*line, snapshot.m_byByte20, snapshot.m_strDigits21);
  PutWaitingMessages(*line, static_cast<int>(snapshot.m_vecSenders.size()), snapshot.m_vecSenders);
  {
    std::lock_guard guard(line->m_AddressStatusLock);
    KSPAddressHeader& header = line->m_AddressStatus;
    // The order in the array is record, auto-answer, day/night and then the service bits, which
    // are read after the block.
    KSPPutDword(header.data(), KSP_AS_VM_RECORD, static_cast<DWORD>(snapshot.m_anStatus12[0]));
    KSPPutDword(header.data(), KSP_AS_VM_AUTO_ANSWER, static_cast<DWORD>(snapshot.m_anStatus12[1]));
    KSPPutDword(header.data(), KSP_AS_VM_COUNT, static_cast<DWORD>(snapshot.m_nValue10));
    KSPPutDword(header.data(), KSP_AS_DAY_NIGHT, static_cast<DWORD>(snapshot.m_anStatus12[2]));
    // Without a lock state in the snapshot, the byte already in the header is kept.
    if (snapshot.m_bLockStatePresent) {
      header[KSP_AS_LOCK_STATE] = static_cast<BYTE>(snapshot.m_nLockState);
    }
    // The snapshot's callbacks replace the list; the header slots it does not reach keep theirs.
    line->m_CallbackNumbers = snapshot.m_vecCallbacks;
    PutCallbacks(*line);
    // The name is cleared even when the snapshot brings none, so an old name does not outlive it.
    std::fill_n(header.begin() + KSP_AS_STATION_NAME, KSP_AS_STATION_NAME_SIZE, BYTE{0});
    if (!snapshot.m_strName.empty()) PutName(header, snapshot.m_strName);
  }
  const int service = snapshot.m_anStatus12[3];
  // Bit 0 can only take the line out of service here; when it is clear, m_bInService keeps its
  // value. Bit 1 is followed both ways. With 3, the line is out of service and its call status is
  // known; with 0, only the call status flag changes, to 0.
  if ((service & 1) != 0) line->UpdateStatus([&](KSPStationStatus& s) { s.m_bInService = 0; });
  line->UpdateStatus(
      [&](KSPStationStatus& s) { s.m_bLineCallStatusKnown = (service & 2) != 0 ? 1 : 0; });
  // The extra block waits for the next read, unless data waits already.
  if (snapshot.m_bExtraPresent && !line->HasAddressData()) {
    // Set only when the block is really stored. If other data is waiting, the block is dropped and
    // the flag is not touched.
    line->UpdateStatus([&](KSPStationStatus& s) { s.m_bSnapshotExtraBlock = 1; });
    KSPAddressData data(KDF_FLAG_STATUS_SNAPSHOT);
    data.SetBlock(snapshot.m_abyExtra.data(), snapshot.m_abyExtra.size(), KSP_SNAPSHOT_BLOCK);
    line->PutAddressData(std::move(data), false);
  }
  // Signalled last, so that a thread waiting for the snapshot finds all of it stored. An unknown
  // station returns earlier and signals nothing.
  line->m_EventSnapshot.Set();
  return 1;
}
