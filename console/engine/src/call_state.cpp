// Call states and call information of every line; the operator line's state machine, the
// redirects of offered calls, caller-number translation, and the transfer queues of lines that
// become free.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/helpers.h"
#include "console/messages.h"
#include "console/string_ids.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"
#include "read_growing.h"
#include "tapi/error_names.h"
#include "win/clock.h"

namespace {

// First guess for the reply size; ReadCallInfo enlarges the buffer when a call's information needs
// more.
constexpr DWORD KTR_FIRST_CALLINFO_SIZE = 424;
constexpr DWORD KTR_FIRST_COUNTRYLIST_SIZE = 20504;
// Least time between the starts of two queued blind transfers, in milliseconds.
constexpr DWORD KTR_XFER_PACING_MS = 1000;
// Longest number or name that GetCallInfo takes over from a party's text.
constexpr std::size_t KTR_PARTY_TEXT = 100;
// The dwTrunk value that means the call has no known trunk. Trunk 0 is a different value and still
// passes the hasTrunk test.
constexpr DWORD KTR_NO_TRUNK = 0xFFFFFFFF;

// These two go with the caption text in WMUSER_XFER_CAPTION: toggle while a consultation call is
// connected beside a held one, transfer once the held call leaves that state.
constexpr LPARAM IDB_TOGGLE = 629;
constexpr LPARAM IDB_TRANSFER = 605;
constexpr UINT KTR_WM_COMMAND = 0x0111;  // the engine links no window layer

// Never returns null, so callers can append the result to a std::string.
const char* CallStateName(DWORD state) {
  const char* name = tapi::LineCallStateName(state);
  return name ? name : "LINECALLSTATE_UNDEFINED";
}

// Both bounds are included. atoi turns text without leading digits into 0, which lies outside the
// ranges used here.
bool InRange(const std::string& digits, int low, int high) {
  const int value = std::atoi(digits.c_str());
  return value >= low && value <= high;
}

// Seoul's numbers whose "2" is part of the number rather than the area code.
bool KeepsSeoulTwo(const std::string& fourDigits) {
  return InRange(fourDigits, 2200, 2299) || InRange(fourDigits, 2600, 2649);
}

}  // namespace

// Without a main frame the message is dropped, so callers need no check of their own.
void CTAPILine::PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IConsoleFrame* frame = GetMainFrame()) frame->PostMessage(message, wParam, lParam);
}

void CTAPILine::PostInfoPage(UINT page) {
  IConsoleFrame* frame = GetMainFrame();
  if (IConsoleView* board = frame ? frame->FindView(ConsoleView::InfoBoard) : nullptr)
    board->PostMessage(WMUSER_INFO_PAGE, page, 0);
}

// Returns the line if its events can be handled from the event's data alone, else -1. The operator
// line and the m_nBlkLine line give -1 because their calls need the full read through GetCallInfo.
int CTAPILine::MonitoredEventLine(int eventLine) const {
  if (!IsValidLine(eventLine) || eventLine == m_nOperatorLine || eventLine == m_nBlkLine) return -1;
  const LINERECORD& record = m_pLines[static_cast<std::size_t>(eventLine)];
  return record.hLine && record.pCallList ? eventLine : -1;
}

void CTAPILine::HandleCallState(HCALL hCall, DWORD dwCallState, DWORD dwCallStateMode,
                                int eventLine) {
  if (!m_bCallProcessing) {
    TraceLog("[CTAPILine::HandleCallState] call state ignored while initialization");
    return;
  }
  // A monitored line's lamp needs only the state the event carries; the origin of a call seen
  // for the first time is read after the batch, while the operator's calls are read at once.
  int line = MonitoredEventLine(eventLine);
  int origin = -1;
  if (line >= 0) {
    // A call already in the list has had its origin queued or read, and an idle one is about to
    // leave the list, so neither is queued.
    const CLineCallList& calls = *m_pLines[static_cast<std::size_t>(line)].pCallList;
    if (!calls.HasCall(hCall) && dwCallState != LINECALLSTATE_IDLE)
      m_pendingOrigins.emplace_back(hCall, line);
  } else {
    DWORD read = 0;
    // With an origin pointer GetCallInfo just reports line and origin and leaves the call entry
    // alone. If the read fails the line is -100 and the origin stays 0.
    line = GetCallInfo(hCall, &read);
    origin = static_cast<int>(read);
  }
  if (!IsValidLine(line)) return;
  LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  if (!record.pCallList) return;
  // The lamp state must be stored before anything below runs: the frame is told to look at this
  // line next, and ServeTransferQueue tests the same field. For a monitored line the origin is
  // still -1 here, meaning not yet known.
  record.dwLampState = record.pCallList->UpdateCall(hCall, dwCallState, origin);
  if (record.bGroupMember)
    if (IConsoleFrame* frame = GetMainFrame()) frame->SendMessage(WMUSER_CALL_STATE, 0, line);

  if (line == m_nOperatorLine) {
    HandleOperatorCallState(hCall, dwCallState, dwCallStateMode);
    // The nested waits above may have closed the line meanwhile.
    if (dwCallState == LINECALLSTATE_IDLE && record.pCallList) record.pCallList->RemoveCall(hCall);
    return;
  }
  // Without automatic dropping this line is treated like a monitored one from here on.
  if (line == m_nBlkLine && m_bBlkAutoDrop) {
    HandleBlkCallState(hCall, dwCallState, dwCallStateMode);
    if (dwCallState == LINECALLSTATE_IDLE && record.pCallList) record.pCallList->RemoveCall(hCall);
    return;
  }
  if (dwCallState == LINECALLSTATE_IDLE) {
    // Other lines have no call entry, so the handle is given back here. The call leaves the list
    // before the queue is served, so a transfer to this line starts with the ended call gone.
    lineDeallocateCall(hCall);
    record.pCallList->RemoveCall(hCall);
    ServeTransferQueue(line);
  }
  TraceLog("%s]", ("CTAPILine::HandleCallState [Device Tel : " + record.strAddress + " - " +
                   CallStateName(dwCallState))
                      .c_str());
}

void CTAPILine::HandleCallInfo(HCALL hCall, DWORD dwCallInfoState, int eventLine) {
  if (!m_bCallProcessing) {
    TraceLog("[CTAPILine::HandleCallInfo] call info ignored while initialization");
    return;
  }
  // A monitored line keeps only its calls' origins.
  if (const int monitored = MonitoredEventLine(eventLine); monitored >= 0) {
    if (dwCallInfoState & LINECALLINFOSTATE_ORIGIN) m_pendingOrigins.emplace_back(hCall, monitored);
    return;
  }
  // The null origin pointer selects the full read, which updates the operator call's entry and its
  // row in the view. The returned line serves just the check below.
  const int line = GetCallInfo(hCall, nullptr);
  if (!IsValidLine(line))
    TraceLog("[Invalid Device ID %d] LINECALLINFOSTATE_CID Info Recieved", line);
}

void CTAPILine::ReadPendingOrigins() {
  std::vector<std::pair<HCALL, int>> pending;
  // Swapping empties the member first, so origins queued while this loop runs land in a fresh list
  // for the next round and cannot disturb the iteration.
  pending.swap(m_pendingOrigins);
  for (const auto& [hCall, line] : pending) {
    // A call that went idle in the batch is gone from its list and asks nothing.
    if (!IsValidLine(line)) continue;
    LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
    if (!record.pCallList || !record.pCallList->HasCall(hCall)) continue;
    DWORD origin = 0;
    // The call must still be on the line it was queued for; one that has moved, or whose read
    // failed with -100, is skipped.
    if (GetCallInfo(hCall, &origin) != line) continue;
    // Taken before SetOrigin so that the frame is told only when the origin shown by the lamp
    // really changes.
    const DWORD shownBefore = record.pCallList->GetConnectedOrigin();
    record.pCallList->SetOrigin(hCall, origin);
    // The origin colours a connected lamp only.
    if (record.bGroupMember && record.pCallList->GetConnectedOrigin() != shownBefore)
      if (IConsoleFrame* frame = GetMainFrame()) frame->SendMessage(WMUSER_CALL_STATE, 0, line);
  }
}

// lineGetCallInfo into buffer, grown as the reply asks: false with the failure traced.
bool CTAPILine::ReadCallInfo(HCALL hCall, CTapiBuffer& buffer) {
  LONG failure = 0;
  // TAPI reports success even when the buffer was too small and says so through dwNeededSize. If
  // 424 bytes were offered and 600 are needed, the buffer is enlarged and the call repeated; the
  // limit stops a reply that keeps growing from holding the loop.
  for (int read = 0; read < KTR_MAX_STRUCT_READS; ++read) {
    failure = lineGetCallInfo(hCall, buffer.As<LINECALLINFO>());
    if (failure != 0) break;
    const DWORD needed = buffer.As<LINECALLINFO>()->dwNeededSize;
    if (needed <= buffer.Size()) break;
    if (!ResizeTapiStruct(buffer, needed, "lineGetCallInfo")) return false;
  }
  if (failure != 0) {
    ReportLineError("lineGetCallInfo", failure);
    return false;
  }
  return true;
}

// Works in two ways. With an origin pointer it reports device and origin and changes nothing; with
// null it also fills the operator call's entry from the party identifiers, the call reason and the
// contact look-up, then refreshes the view. Returns the call's device, or -100 if the information
// can't be read.
int CTAPILine::GetCallInfo(HCALL hCall, DWORD* origin) {
  CTapiBuffer buffer(KTR_FIRST_CALLINFO_SIZE);
  if (!ReadCallInfo(hCall, buffer)) return -100;
  // Copies the fixed part only. The texts stay in buffer and are reached by offset, so buffer has
  // to live as long as info is used.
  const LINECALLINFO info = *buffer.As<LINECALLINFO>();
  const int device = static_cast<int>(info.dwLineDeviceID);
  const bool hasTrunk = info.dwTrunk != KTR_NO_TRUNK;
  if (origin) {
    switch (info.dwOrigin) {
      case LINECALLORIGIN_EXTERNAL: *origin = 2; break;
      case LINECALLORIGIN_INTERNAL: *origin = 1; break;
      case LINECALLORIGIN_OUTBOUND: *origin = hasTrunk ? 4 : 3; break;
      default: *origin = 0; break;
    }
    return device;
  }
  const int index = FindCallByHandle(hCall);
  // Calls on other lines have no entry to fill. Handles 0 and 1 do not stand for a real TAPI call;
  // EndCall skips them as well before deallocating.
  if (device != m_nOperatorLine || index < 0 || hCall <= 1) return device;
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];

  switch (info.dwOrigin) {
    case LINECALLORIGIN_INTERNAL: entry.nOrigin = 1; break;
    case LINECALLORIGIN_EXTERNAL: entry.nOrigin = 2; break;
    // Here trunk 0 counts as no trunk and gives 3, unlike the origin-only path above, where it
    // gives 4.
    case LINECALLORIGIN_OUTBOUND: entry.nOrigin = hasTrunk && info.dwTrunk != 0 ? 4 : 3; break;
    default: entry.nOrigin = info.dwOrigin; break;
  }
  // -1 marks a call that does not run over an outside line.
  entry.nTrunk = entry.nOrigin == 2 || entry.nOrigin == 4 ? static_cast<int>(info.dwTrunk) : -1;

  // Each text is written only if its flag says that it is present, so a missing part leaves what
  // an earlier identifier supplied.
  auto party = [&](DWORD flags, DWORD numSize, DWORD numOffset, DWORD nameSize, DWORD nameOffset,
                   std::string* number, std::string* name) {
    if (flags & LINECALLPARTYID_ADDRESS)
      *number = buffer.Text(numOffset, numSize).substr(0, KTR_PARTY_TEXT);
    if (flags & LINECALLPARTYID_NAME)
      *name = buffer.Text(nameOffset, nameSize).substr(0, KTR_PARTY_TEXT);
  };
  std::string number, name, did;
  party(info.dwConnectedIDFlags, info.dwConnectedIDSize, info.dwConnectedIDOffset,
        info.dwConnectedIDNameSize, info.dwConnectedIDNameOffset, &number, &name);
  const std::string trunkText = hasTrunk ? std::to_string(info.dwTrunk) : std::string();
  // The connected number may be just the trunk the call runs on, for example "12" on trunk 12.
  // That says nothing about the party, so it is dropped, as is the connected number of an external
  // call without a trunk; the next step then finds another source.
  if ((hasTrunk && number == trunkText) || (!hasTrunk && info.dwOrigin == LINECALLORIGIN_EXTERNAL))
    number.clear();
  // The far party is the called one on outgoing calls and the caller on incoming ones. A name
  // taken from the connected identifier survives if this identifier has none.
  if (number.empty()) {
    if (info.dwOrigin == LINECALLORIGIN_OUTBOUND)
      party(info.dwCalledIDFlags, info.dwCalledIDSize, info.dwCalledIDOffset,
            info.dwCalledIDNameSize, info.dwCalledIDNameOffset, &number, &name);
    else if (info.dwOrigin == LINECALLORIGIN_INTERNAL || info.dwOrigin == LINECALLORIGIN_EXTERNAL)
      party(info.dwCallerIDFlags, info.dwCallerIDSize, info.dwCallerIDOffset,
            info.dwCallerIDNameSize, info.dwCallerIDNameOffset, &number, &name);
  }
  // On an incoming external call the called address is the number the caller dialled, which
  // HandleNewOperatorCall later matches against the DID list.
  if (info.dwOrigin == LINECALLORIGIN_EXTERNAL && (info.dwCalledIDFlags & LINECALLPARTYID_ADDRESS))
    did = buffer.Text(info.dwCalledIDOffset, info.dwCalledIDSize).substr(0, KTR_PARTY_TEXT);

  const std::string redirecting =
      (info.dwRedirectingIDFlags & LINECALLPARTYID_ADDRESS)
          ? buffer.Text(info.dwRedirectingIDOffset, info.dwRedirectingIDSize)
          : std::string();
  // Runs before trimming and look-up because a forwarded call can replace the number with that of
  // the party it went to.
  SetCallReason(entry, info, buffer, redirecting, &number, &name);
  number = TrimBlanks(number);
  // Compares the new number with the entry's old one, so it has to run before strNumber is stored
  // below.
  LookUpCallContact(entry, info.dwOrigin, number, hasTrunk, trunkText, &name);
  name = TrimBlanks(name);
  did = TrimBlanks(did);
  // A changed number takes its name along even when that is empty, or the previous party's name
  // would stay beside the new number. With an unchanged number an empty name leaves the old one in
  // place.
  if (!number.empty() && !EqualNoCase(number, entry.strNumber)) entry.strName = name;
  if (!name.empty()) entry.strName = name;
  if (!number.empty()) entry.strNumber = number;
  // The trunk number is the last resort, so the row has something to show for an outside call that
  // brings no number.
  if (entry.strNumber.empty() && hasTrunk) entry.strNumber = trunkText;
  if (!did.empty()) entry.strDialledDID = did;
  // viewKind 0 means that the call is in no view yet, and reading its information must not put it
  // there.
  if (entry.viewKind != 0) ShowCallInView(index, entry.viewKind, FALSE);
  return device;
}

// The entry's reason text from the call's reason; a forwarded outgoing call that rings shows
// the party it went to.
void CTAPILine::SetCallReason(CALLENTRY& entry, const LINECALLINFO& info, const CTapiBuffer& buffer,
                              const std::string& redirecting, std::string* numberOut,
                              std::string* nameOut) {
  std::string& number = *numberOut;
  std::string& name = *nameOut;
  // Reasons without a case leave the entry's earlier text standing, so a later information event
  // does not wipe it.
  switch (info.dwReason) {
    case LINECALLREASON_FWDBUSY:
    case LINECALLREASON_FWDNOANSWER:
    case LINECALLREASON_FWDUNCOND:
      entry.strReason = FormatText(CallText(IDS_FORWARDED_FROM), {redirecting});
      // The entry's own origin and state are tested, so GetCallInfo must have set nOrigin before
      // it calls this.
      if ((entry.nOrigin == 3 || entry.nOrigin == 4) && entry.dwState == LINECALLSTATE_RINGBACK &&
          (info.dwRedirectionIDFlags & LINECALLPARTYID_ADDRESS)) {
        number = buffer.Text(info.dwRedirectionIDOffset, info.dwRedirectionIDSize);
        if (entry.strName.empty() && (info.dwRedirectionIDFlags & LINECALLPARTYID_NAME))
          name = buffer.Text(info.dwRedirectionIDNameOffset, info.dwRedirectionIDNameSize);
      }
      break;
    case LINECALLREASON_PICKUP:
      entry.strReason = FormatText(CallText(IDS_PICKED_UP_FROM), {redirecting});
      break;
    case LINECALLREASON_UNPARK:
      entry.strReason = FormatText(CallText(IDS_RETRIEVED_FROM), {redirecting});
      break;
    case LINECALLREASON_TRANSFER:
      entry.strReason = FormatText(CallText(IDS_TRANSFERRED_FROM), {redirecting});
      break;
    case LINECALLREASON_CALLCOMPLETION: entry.strReason = CallText(IDS_CALL_BACK); break;
    case LINECALLREASON_REMINDER: {
      std::string target, action;
      // The document tells what the operator last did with this number: 1 is a hold, 2 a transfer,
      // 4 and 5 a park. Any other kind leaves the action empty and shows the redirecting party.
      const int kind = m_pDoc ? m_pDoc->GetDiversionAction(number, &target) : 0;
      if (kind == 1) {
        action = CallText(IDS_ACTION_HOLD);
      } else if (kind == 2) {
        action = CallText(IDS_ACTION_XFER);
        // The party that TAPI names is preferred to the remembered target, which stays as the
        // fallback.
        if (!redirecting.empty()) target = redirecting;
      } else if (kind == 4 || kind == 5) {
        action = CallText(IDS_ACTION_PARK);
        // Leading zeros of the park zone are dropped: "007" becomes "Zone7". A target of zeros
        // alone, or an empty one, becomes "Zone0".
        const std::size_t digit = target.find_first_not_of('0');
        target = "Zone" + (digit == std::string::npos ? std::string("0") : target.substr(digit));
      } else {
        target = redirecting;
      }
      // The separator is added only with a target, so the text does not end in a bare colon.
      if (!target.empty()) target = ": " + target;
      entry.strReason = FormatText(CallText(IDS_RECALL_OF), {action, target});
      break;
    }
    default: break;
  }
}

// The contact's name for the number when the origin's look-up is on: the phone book first,
// then for external calls the CLI list.
void CTAPILine::LookUpCallContact(CALLENTRY& entry, DWORD origin, const std::string& number,
                                  bool hasTrunk, const std::string& trunkText,
                                  std::string* nameOut) {
  std::string& name = *nameOut;
  const bool lookUp = (origin == LINECALLORIGIN_INTERNAL && m_bPBookInternal) ||
                      (origin == LINECALLORIGIN_EXTERNAL && m_bPBookExternal) ||
                      (origin == LINECALLORIGIN_OUTBOUND && m_bPBookOutbound);
  // Information events repeat during a call; a number equal to the stored one has been looked up
  // already and is not searched again.
  if (lookUp && !EqualNoCase(number, entry.strNumber)) {
    std::string key;
    // Without a trunk the number is searched as it stands; with one it is first brought to the
    // form TranslateCallerNumber builds. A number that is merely the trunk's leaves the key empty,
    // and the phone book is not asked.
    if (!hasTrunk)
      key = number;
    else if (number != trunkText)
      key = TranslateCallerNumber(number, entry.nOrigin);
    bool found = false;
    if (!key.empty() && m_pDoc) {
      // The entry holds one contact record at a time, so the old one is released before the
      // pointer is overwritten.
      m_pDoc->ReleaseCallInfo(entry.pCallInfo);
      std::string contact;
      entry.pCallInfo = m_pDoc->SearchContactRecord(key, entry.nOrigin, &contact);
      found = entry.pCallInfo != nullptr;
      if (!contact.empty()) name = contact;
    }
    std::string cliName;
    // The CLI list is asked for external calls when the phone book found no record, and its name
    // replaces the one TAPI sent.
    if (!number.empty() && !found && origin == LINECALLORIGIN_EXTERNAL && m_bPBookCLI == 1 &&
        m_CLIList.Lookup(number, &cliName) && !cliName.empty()) {
      name = cliName;
      if (m_pDoc) {
        // If the key was empty the phone book step was skipped, and the entry can still hold the
        // previous number's record.
        m_pDoc->ReleaseCallInfo(entry.pCallInfo);
        entry.pCallInfo = m_pDoc->AddCallInfoRecord(cliName);
      }
    }
  }
}

// Builds the search key for an outside number, mostly as country code, dash, and number without
// its leading zero. Numbers of up to four characters, and calls with an origin other than 2 or 4,
// come back unchanged.
std::string CTAPILine::TranslateCallerNumber(const std::string& number, DWORD origin) {
  if (number.size() <= 4 || (origin != 2 && origin != 4)) return number;
  char country[10] = {}, area[10] = {};
  tapiGetLocationInfo(country, area);
  // The arrays start zeroed and strnlen stops at their end, so a code that fills its array without
  // a terminator is still read within bounds.
  const std::string countryCode = std::string(country, strnlen(country, sizeof country));
  const std::string areaCode = std::string(area, strnlen(area, sizeof area));
  std::string result = number;
  // Only incoming numbers under country code 82 are normalized. Afterwards a number of the own
  // area has no leading zero, which decides which of the rules below applies to it.
  if (origin == 2 && countryCode == "82") NormalizeNumber(result, areaCode);
  if (result.rfind("00", 0) == 0) {
    // After the international prefix the number begins with a country code: "0082212345678"
    // becomes "82-212345678". If no code is found, the digits are returned without the prefix.
    const std::string rest = result.substr(2);
    std::string code;
    if (FindCountryCode(rest, &code) == 0) return code + "-" + rest.substr(code.size());
    return rest;
  }
  // Tested before the rule for a leading zero, because Italian numbers keep theirs after the
  // country code.
  if (countryCode == "39") return "39-" + result;
  // Under country code 1 the key has no country part; seven characters or fewer get the local area
  // code, so "5551234" in area 212 becomes "2125551234".
  if (countryCode == "1") return result.size() <= 7 ? areaCode + result : result;
  // A leading zero shows that the area code is present, so the country code replaces it:
  // "0201234567" under 44 becomes "44-201234567". Without the zero the number is local and the
  // last line puts the area code in.
  if (!result.empty() && result[0] == '0') return countryCode + "-" + result.substr(1);
  return countryCode + "-" + areaCode + result;
}

// Rewrites the number in place so that one in the own area loses its area code and one from
// elsewhere begins with 0. TranslateCallerNumber relies on this: "0212345678" in area 2 becomes
// "12345678" here and "82-212345678" there.
void CTAPILine::NormalizeNumber(std::string& number, const std::string& areaCode) {
  const std::size_t n = number.size();
  // substr throws when its start lies past the end, so the count is capped at the length.
  auto strip = [&](std::size_t k) { number = number.substr(std::min(k, n)); };
  if (number.rfind("00", 0) == 0) return;
  if (!number.empty() && number[0] == '0') {
    if (n >= 10) {
      // Ten or more characters with a zero carry an area code. Just the own one is removed,
      // together with the zero; a number such as "0311234567" in area 2 stays whole.
      if (!areaCode.empty() && number.compare(1, areaCode.size(), areaCode) == 0)
        strip(1 + areaCode.size());
      return;
    }
    if (n == 9 && number[1] == '2') {
      if (areaCode != "2") return;
      // In area 2 the "2" after the zero can be area code or number. "022345678" tests 2234 and
      // keeps it, giving "22345678"; "023456789" tests 2345 and loses it, giving "3456789".
      if (KeepsSeoulTwo(number.substr(1, 4)))
        strip(1);
      else
        strip(2);
      return;
    }
    strip(1);  // 9 characters not beginning "02", or 8 and fewer
    return;
  }
  if (n >= 9) {
    // At this length the area code is there but its zero is missing. In area 2, "212345678"
    // becomes "12345678" and "311234567" becomes "0311234567". An empty area code matches every
    // number and strips nothing.
    if (number.rfind(areaCode, 0) == 0)
      strip(areaCode.size());
    else
      number = "0" + number;
    return;
  }
  // Eight characters from "2" on are ambiguous in the same way: in area 2, "22345678" stays and
  // "23456789" becomes "3456789", while elsewhere the missing zero is added. Other short numbers
  // are local already.
  if (n == 8 && number[0] == '2') {
    if (areaCode != "2")
      number = "0" + number;
    else if (!KeepsSeoulTwo(number.substr(0, 4)))
      strip(1);
  }
}

// Finds which country code the number begins with. Returns 0 with the code set, -1 if none fits or
// the list is malformed, or the TAPI error; code is written only on success.
LONG CTAPILine::FindCountryCode(const std::string& number, std::string* code) {
  CTapiBuffer buffer(KTR_FIRST_COUNTRYLIST_SIZE);
  LONG failure = 0;
  for (int read = 0; read < KTR_MAX_STRUCT_READS; ++read) {
    // Country 0 asks TAPI for the whole list, which is why the first buffer is so large.
    failure = lineGetCountry(0, m_dwAPIVersion, buffer.As<LINECOUNTRYLIST>());
    if (failure != 0) break;
    const DWORD needed = buffer.As<LINECOUNTRYLIST>()->dwNeededSize;
    if (needed <= buffer.Size()) break;
    if (!ResizeTapiStruct(buffer, needed, "lineGetCountry")) return LINEERR_NOMEM;
  }
  if (failure != 0) {
    ReportLineError("lineGetCountry", failure);
    return failure;
  }
  const std::string trimmed = TrimBlanks(number);
  // A number shorter than the prefix gives -1, which equals no country code.
  auto prefix = [&](std::size_t length) {
    return trimmed.size() >= length ? std::atoi(trimmed.substr(0, length).c_str()) : -1;
  };
  const int one = prefix(1), two = prefix(2), three = prefix(3);
  const auto* list = buffer.As<LINECOUNTRYLIST>();
  // Computed in 64 bits so that a large count or offset cannot wrap round and pass the check. The
  // entries must end within both the bytes TAPI filled and the bytes allocated.
  const std::uint64_t end = std::uint64_t{list->dwCountryListOffset} +
                            std::uint64_t{list->dwNumCountries} * sizeof(LINECOUNTRYENTRY);
  if (end > std::min(list->dwUsedSize, buffer.Size())) return -1;
  const auto* entries = reinterpret_cast<const LINECOUNTRYENTRY*>(
      reinterpret_cast<const BYTE*>(list) + list->dwCountryListOffset);
  for (DWORD i = 0; i < list->dwNumCountries; ++i) {
    const auto country = static_cast<int>(entries[i].dwCountryCode);
    // Each code is compared with as many leading digits as it has itself. For "82212345678" the
    // prefixes are 8, 82 and 822, and country 82 matches the second.
    const int value = country < 10 ? one : country >= 100 ? three : two;
    if (value == country) {
      *code = std::to_string(country);
      return 0;
    }
  }
  return -1;
}

// Entry point for every state event of the operator line. It sends the event to one of three
// handlers, depending on whether the call has no entry yet, is the conference call, or has an
// ordinary entry.
void CTAPILine::HandleOperatorCallState(HCALL hCall, DWORD dwCallState, DWORD dwCallStateMode) {
  // Dialling, redirecting and deallocating need owner privilege in TAPI, so it is requested before
  // any handler runs.
  lineSetCallPrivilege(hCall, LINECALLPRIVILEGE_OWNER);
  if (dwCallState == LINECALLSTATE_DISCONNECTED &&
      dwCallStateMode == LINEDISCONNECTMODE_BADADDRESS) {
    IConsoleFrame* frame = GetMainFrame();
    if (frame && frame->HasWindow())
      m_ui.MessageBox(IDS_BAD_ADDRESS, MB_OK);
    else
      TraceLog(
          "[ERROR] The number which you have dialed is either Invalid or the station is plugged "
          "out.");
  }
  // Looked up after the message box, so an index found earlier cannot go stale while the box is
  // open.
  const int index = FindCallByHandle(hCall);
  if (index < 0)
    HandleNewOperatorCall(hCall, dwCallState, dwCallStateMode);
  else if (index == ConfCallFlag)
    HandleConferenceCall(index, dwCallState);
  else
    HandleKnownCall(index, dwCallState, dwCallStateMode);
}

// Returns where the call's entry is after the redirect, negative if it is gone. Callers must take
// over the new index and fetch the entry again; the outcome is in result, 0 for success.
int CTAPILine::RedirectOffering(HCALL hCall, int index, const std::string& number, LONG* result) {
  *result = RedirectCall(hCall, number);
  // The wait let other events run: the entry may be gone or serve another call by now.
  return FindCallByHandle(hCall);
}

void CTAPILine::HandleNewOperatorCall(HCALL hCall, DWORD state, DWORD mode) {
  // A call first seen when it is already over gets no entry; for an idle one there is just the
  // handle to give back.
  if (state == LINECALLSTATE_DISCONNECTED || state == LINECALLSTATE_UNKNOWN) return;
  if (state == LINECALLSTATE_IDLE) {
    lineDeallocateCall(hCall);
    return;
  }
  if (state == LINECALLSTATE_ONHOLDPENDCONF) {
    // The conference call gets an entry and ConfCallFlag, but does not take the current place or
    // enter a view in this function.
    const int conf = AllocCallSlot();
    if (conf < 0) return;
    ConfCallFlag = conf;
    CALLENTRY& entry = m_Calls[static_cast<std::size_t>(conf)];
    entry.hCall = hCall;
    entry.dwState = state;
    entry.strName = CallText(IDS_CONFERENCE_CALL);
    RefreshConferenceCalls(hCall, state);
    return;
  }
  // Runs before the slot is taken and before CurrentFlag is tested below, so a finished current
  // call need not push the new one into second place. An offered call does not compete for that
  // place.
  if (state != LINECALLSTATE_OFFERING) ReleaseIdleCurrentCall();
  int index = AllocCallSlot();
  if (index < 0) {
    TraceLog("[CTAPILine::HandleOperatorCallState] all %d call entries in use; call %u ignored",
             KTR_MAX_CALLS, hCall);
    return;
  }
  // GetCallInfo finds the entry by its handle, so the handle must be stored before the read.
  m_Calls[static_cast<std::size_t>(index)].hCall = hCall;
  m_Calls[static_cast<std::size_t>(index)].dwState = state;
  GetCallInfo(hCall, nullptr);

  if (state == LINECALLSTATE_OFFERING) {
    // Puts a failed redirect into the reason text of the call. index is captured by reference, so
    // the text goes to the entry as found after the wait. Errors other than these three leave the
    // reason as it was.
    auto refused = [&](LONG result, const std::string& to) {
      UINT text = 0;
      if (result == LINEERR_INVALADDRESSSTATE) text = IDS_REDIRECT_BUSY;
      if (result == LINEERR_ADDRESSBLOCKED) text = IDS_REDIRECT_DND;
      if (result == LINEERR_INVALADDRESS) text = IDS_REDIRECT_INVALID;
      if (text)
        m_Calls[static_cast<std::size_t>(index)].strReason = FormatText(CallText(text), {to});
    };
    LONG result = 0;
    // Copied, so the check does not depend on the entry.
    const std::string caller = m_Calls[static_cast<std::size_t>(index)].strNumber;
    if (IsValidLine(m_nBlkLine) && m_pDoc && m_pDoc->IsBlockedNumber(caller)) {
      index = RedirectOffering(hCall, index, m_strBlkCallsTo, &result);
      // Nothing is left to show once the call has been redirected or its entry is gone. A refused
      // redirect goes on below, and the call rings at the operator after all.
      if (result == 0 || index < 0) return;
      refused(result, m_strBlkCallsTo);
    }
    // Fetched after the first redirect, since its wait can change which slot holds the call.
    CALLENTRY* entry = &m_Calls[static_cast<std::size_t>(index)];
    if (entry->nOrigin == 2 && !entry->strDialledDID.empty()) {
      CDIDItem* did = nullptr;
      const DWORD checked = m_DIDList.Match(entry->strDialledDID, &did);
      // A listed DID number whose check is off is sent away if a target is set; without a target
      // it rings here under its DID name.
      if (did && !checked && !m_strDIDRedirect.empty()) {
        // Number and name are copied before the redirect, so did is not read after the wait.
        const std::string didTel = did->strNumber, didName = did->strName;
        index = RedirectOffering(hCall, index, m_strDIDRedirect, &result);
        if (result == 0 || index < 0) return;
        refused(result, m_strDIDRedirect);
        entry = &m_Calls[static_cast<std::size_t>(index)];
        entry->strDIDTel = didTel;
        entry->strDIDName = didName;
      } else if (did) {
        entry->strDIDTel = did->strNumber;
        entry->strDIDName = did->strName;
      }
    }
    if (!m_bAvailable && !m_strForwardTel.empty()) {
      // Set before the redirect so that the text is already in the entry if the call ends during
      // the wait; InsertCallLog writes it to the note column. It is taken back below if the
      // redirect fails.
      m_Calls[static_cast<std::size_t>(index)].strRedirect =
          FormatText(CallText(IDS_REDIRECTED_ON_UNAVAIL), {m_strForwardTel});
      index = RedirectOffering(hCall, index, m_strForwardTel, &result);
      if (index < 0) return;
      if (result != 0) m_Calls[static_cast<std::size_t>(index)].strRedirect.clear();
    }
    if (m_pDoc && m_pDoc->IsUrgentNumber(m_Calls[static_cast<std::size_t>(index)].strNumber))
      m_Calls[static_cast<std::size_t>(index)].bUrgent = 1;
  }
  // While a call is held for transfer and has no partner yet, the new call becomes the
  // consultation call.
  if (OHPTCallFlag >= 0 && ConsultCallFlag < 0) ConsultCallFlag = index;

  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  if (state == LINECALLSTATE_OFFERING) {
    // The state is read again because the redirects above waited, and the call may have moved on
    // from offering.
    if (entry.dwState == LINECALLSTATE_OFFERING) {
      ShowCallInView(index, 1, FALSE);
      if (m_bInfoHelp) PostInfoPage(CurrentFlag < 0 ? 322 : 317);
    }
  } else if (state == LINECALLSTATE_ONHOLD) {
    // No earlier state was seen, so the hold time runs from the start of the entry.
    entry.tmStateStart = entry.tmStart;
    ShowCallInView(index, 3, FALSE);
  } else {
    // The first active call becomes the current one and is selected. A further one takes the
    // second place if that is free, and moves up when the current call goes on hold.
    if (CurrentFlag < 0) {
      CurrentFlag = index;
      ShowCallInView(index, 2, TRUE);
    } else {
      if (SecondCallFlag < 0) SecondCallFlag = index;
      ShowCallInView(index, 2, FALSE);
    }
    // In this mode the far end has put the call on hold. TAPI still calls it connected, so the
    // entry gets a state of its own.
    if (state == LINECALLSTATE_CONNECTED && mode == LINECONNECTEDMODE_ACTIVEHELD)
      entry.dwState = CALLSTATE_CONNECTED_HELD;
    if (state == LINECALLSTATE_CONFERENCED && ConfCallFlag < 0 && ConsultCallFlag < 0)
      ConfCallFlag = index;
    if (state == LINECALLSTATE_CONNECTED || state == LINECALLSTATE_CONFERENCED) {
      entry.bAnswered = 1;
      // The call was already answered when first seen, so both clocks start now and no ringing
      // time is counted.
      entry.tmStart = entry.tmStateStart = std::time(nullptr);
    }
  }
  // The second read brings the view up to date now that the entry is shown. A call with mere dial
  // tone has no party to read yet.
  if (state != LINECALLSTATE_DIALTONE) GetCallInfo(hCall, nullptr);
}

// The end time, the view and the handle are dealt with while the entry is still filled; the slot
// is freed after that. The time spent in the last state is not accounted here, so callers use it
// where there is none worth keeping.
void CTAPILine::EndCall(int index) {
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  entry.tmEnd = std::time(nullptr);
  RemoveCallFromView(index);
  if (entry.hCall > 1) lineDeallocateCall(entry.hCall);
  FreeCallSlot(index);
  UpdateConnectedCall(index);
}

// Ends a current call whose previous state is DISCONNECTED. CurrentCallStateChanged sets that mark
// on a call that lost its dial tone during a conference, and this takes it away at the
// conference's next connect or end.
void CTAPILine::CleanUpDisconnectedCurrent() {
  if (CurrentFlag >= 0 &&
      m_Calls[static_cast<std::size_t>(CurrentFlag)].dwPrevState == LINECALLSTATE_DISCONNECTED)
    EndCall(CurrentFlag);
}

void CTAPILine::HandleConferenceCall(int index, DWORD state) {
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  // Kept before the new state overwrites it, because AccountOldState needs to know which state the
  // elapsed time belongs to.
  const DWORD old = entry.dwState;
  entry.dwState = state;
  const std::time_t now = std::time(nullptr);
  if (state == LINECALLSTATE_IDLE) {
    entry.tmEnd = now;
    AccountOldState(entry, old, now);
    // Noted first, since the steps that follow empty the slot.
    const bool wasCurrent = index == CurrentFlag;
    if (entry.hCall > 1) lineDeallocateCall(entry.hCall);
    RemoveCallFromView(index);
    FreeCallSlot(index);
    if (wasCurrent) UpdateConnectedCall(index);
    ConfCallFlag = -1;
    CleanUpDisconnectedCurrent();
  } else if (state == LINECALLSTATE_CONNECTED) {
    // The two clean-ups below can free slots, so the conference is found again by handle instead
    // of by index.
    const HCALL hCall = entry.hCall;
    CleanUpDisconnectedCurrent();
    ReleaseIdleCurrentCall();
    const int again = FindCallByHandle(hCall);
    if (again < 0) return;
    CALLENTRY& conf = m_Calls[static_cast<std::size_t>(again)];
    // Just the first connect closes the waiting time and starts the clock; later ones, after
    // members were added, leave it running.
    if (!conf.bAnswered) {
      conf.bAnswered = 1;
      AccountOldState(conf, old, now);
      conf.tmStateStart = now;
    }
    RefreshConferenceCalls(hCall, LINECALLSTATE_CONNECTED);
  } else if (state == LINECALLSTATE_ONHOLDPENDCONF) {
    if (index == CurrentFlag) {
      ShowCallInView(index, 2, FALSE);
      UpdateConnectedCall(index);
    }
    RefreshConferenceCalls(entry.hCall, LINECALLSTATE_ONHOLDPENDCONF);
  }
}

void CTAPILine::HandleKnownCall(int index, DWORD state, DWORD mode) {
  const HCALL hCall = m_Calls[static_cast<std::size_t>(index)].hCall;
  // Dialling may show a message box, so the entry is fetched after it.
  if (index == DialCallFlag) DialWaitingCall(index, hCall);
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  const DWORD old = entry.dwState;
  // An IDLE that follows DISCONNECTED keeps the older state: CONNECTED, DISCONNECTED, IDLE leaves
  // CONNECTED here. The call log reads this field to tell how far the call got.
  if (state == LINECALLSTATE_DISCONNECTED || old != LINECALLSTATE_DISCONNECTED)
    entry.dwPrevState = old;
  entry.dwState = state;
  const std::time_t now = std::time(nullptr);
  // At IDLE the state before is DISCONNECTED: the ringing or hold time that the far end ended
  // counts now, or the call log loses it.
  if (state == LINECALLSTATE_DISCONNECTED && old != LINECALLSTATE_DISCONNECTED) {
    AccountOldState(entry, old, now);
    entry.tmStateStart = now;
  }
  if (index == CurrentFlag)
    CurrentCallStateChanged(index, state, mode, old, now);
  else
    OtherCallStateChanged(index, state, old, now);
  if (m_bInfoHelp) PostStateInfoPage(hCall, state);
}

// The dial-tone call the operator dials on: it becomes the current call and gets the number.
void CTAPILine::DialWaitingCall(int index, HCALL hCall) {
  // Cleared first, so a further event for this call cannot dial the number twice.
  DialCallFlag = -1;
  if (CurrentFlag < 0) {
    CurrentFlag = index;
    ShowCallInView(index, 2, TRUE);
  }
  // lineDial returns a positive request number when it has started and a negative error when it
  // has not, so success is not yet known here.
  if (lineDial(hCall, m_strDialString.c_str(), 0) < 0) {
    IConsoleFrame* frame = GetMainFrame();
    if (frame && frame->HasWindow())
      m_ui.MessageBox(IDS_DIAL_FAILED, MB_OK);
    else
      TraceLog("[ERROR] Cannot dial the number[%s]!", m_strDialString.c_str());
  }
}

// Closes the previous period and starts the connected one, on the first answer or on return from
// another view such as held. A repeated CONNECTED in the active view changes nothing. It must run
// before MoveCallToActive, which sets the viewKind tested here.
void CTAPILine::StartConnectedTime(CALLENTRY& entry, DWORD old, std::time_t now) {
  if (!entry.bAnswered) {
    entry.bAnswered = 1;
    AccountOldState(entry, old, now);
    entry.tmStateStart = now;
  } else if (entry.viewKind != 2) {
    AccountOldState(entry, old, now);
    entry.tmStateStart = now;
  }
}

void CTAPILine::MoveCallToActive(int index, BOOL select) {
  RemoveCallFromView(index);
  ShowCallInView(index, 2, select);
}

void CTAPILine::MoveCallToHeld(int index) {
  // A call in no view has nothing to remove, and one already in the held view is merely refreshed.
  if (m_Calls[static_cast<std::size_t>(index)].viewKind != 0 &&
      m_Calls[static_cast<std::size_t>(index)].viewKind != 3)
    RemoveCallFromView(index);
  ShowCallInView(index, 3, FALSE);
  UpdateConnectedCall(index);
  if (SecondCallFlag >= 0) {
    // The waiting second call becomes current after UpdateConnectedCall has run, so the place
    // assigned here is the final one.
    CurrentFlag = SecondCallFlag;
    SecondCallFlag = -1;
  }
}

void CTAPILine::CurrentCallStateChanged(int index, DWORD state, DWORD mode, DWORD old,
                                        std::time_t now) {
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  const HCALL hCall = entry.hCall;
  switch (state) {
    case LINECALLSTATE_IDLE:
      if (index == SecondCallFlag) SecondCallFlag = -1;
      // A call that went from dial tone to idle reached nobody, so EndCall drops it without
      // accounting. The others go through DeallocateCall with the state they came from.
      if (entry.dwPrevState == LINECALLSTATE_DIALTONE) {
        EndCall(index);
      } else {
        DeallocateCall(index, old);
        ReleaseIdleCurrentCall();
      }
      break;
    case LINECALLSTATE_BUSY:
      GetCallInfo(hCall, nullptr);
      MoveCallToActive(index, TRUE);
      break;
    case LINECALLSTATE_ONHOLD:
      // A repeated ONHOLD must not restart the hold time.
      if (old != LINECALLSTATE_ONHOLD) entry.tmStateStart = now;
      MoveCallToHeld(index);
      break;
    case LINECALLSTATE_CONFERENCED:
      if (ConfCallFlag >= 0) UpdateConnectedCall(index);
      break;
    case LINECALLSTATE_CONNECTED:
      StartConnectedTime(entry, old, now);
      MoveCallToActive(index, TRUE);
      // The consultation call has been answered while another is held for transfer, so the
      // operator can now switch between the two.
      if (OHPTCallFlag >= 0 && index == ConsultCallFlag)
        PostToFrame(WMUSER_XFER_CAPTION, IDS_TOGGLE, IDB_TOGGLE);
      if (mode == LINECONNECTEDMODE_ACTIVEHELD) entry.dwState = CALLSTATE_CONNECTED_HELD;
      break;
    case LINECALLSTATE_ONHOLDPENDTRANSFER:
      ShowCallInView(index, 2, FALSE);
      // A new transfer begins, so the consultation call of an earlier one is forgotten;
      // HandleNewOperatorCall fills the place with the next new call.
      if (OHPTCallFlag < 0) ConsultCallFlag = -1;
      OHPTCallFlag = index;
      UpdateConnectedCall(index);
      if (SecondCallFlag >= 0) {
        CurrentFlag = SecondCallFlag;
        SecondCallFlag = -1;
      }
      break;
    case LINECALLSTATE_DISCONNECTED:
      // Marks the call for CleanUpDisconnectedCurrent, which the conference handler runs later.
      if (entry.dwPrevState == LINECALLSTATE_DIALTONE && ConfCallFlag >= 0)
        entry.dwPrevState = LINECALLSTATE_DISCONNECTED;
      // The call stays visible until its IDLE event arrives.
      ShowCallInView(index, 2, FALSE);
      break;
    default: MoveCallToActive(index, TRUE); break;
  }
}

void CTAPILine::OtherCallStateChanged(int index, DWORD state, DWORD old, std::time_t now) {
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(index)];
  // Cleared before the switch, so the cases below already see that the transfer hold is over.
  if (index == OHPTCallFlag && state != LINECALLSTATE_ONHOLDPENDTRANSFER) {
    OHPTCallFlag = -1;
    PostToFrame(WMUSER_XFER_CAPTION, IDS_TRANSFER, IDB_TRANSFER);
  }
  switch (state) {
    case LINECALLSTATE_IDLE:
      if (index == SecondCallFlag) SecondCallFlag = -1;
      entry.tmEnd = now;
      // The last period is added while the entry still exists; the slot is freed at the end.
      AccountOldState(entry, old, now);
      if (entry.hCall > 1) lineDeallocateCall(entry.hCall);
      RemoveCallFromView(index);
      FreeCallSlot(index);
      break;
    case LINECALLSTATE_OFFERING:
      // The hold time so far is added before the clock restarts: held since 1000 and offered again
      // at 1030 adds 30 seconds.
      if (old == LINECALLSTATE_ONHOLD) entry.tsHeld += now - entry.tmStateStart;
      if (old != LINECALLSTATE_OFFERING) entry.tmStateStart = now;
      if (entry.viewKind != 1) RemoveCallFromView(index);
      ShowCallInView(index, 1, FALSE);
      break;
    case LINECALLSTATE_DIALTONE:
      if (SecondCallFlag < 0) SecondCallFlag = index;
      break;
    case LINECALLSTATE_ONHOLD: MoveCallToHeld(index); break;
    case LINECALLSTATE_CONFERENCED:
      if (entry.viewKind != 2) RemoveCallFromView(index);
      ShowCallInView(index, 2, FALSE);
      break;
    case LINECALLSTATE_CONNECTED:
    case LINECALLSTATE_RINGBACK:
      if (state == LINECALLSTATE_CONNECTED) {
        StartConnectedTime(entry, old, now);
        // This call is the partner of the one held for transfer, so the caption changes to toggle.
        if (OHPTCallFlag >= 0 && OHPTCallFlag != index)
          PostToFrame(WMUSER_XFER_CAPTION, IDS_TOGGLE, IDB_TOGGLE);
      }
      // A finished current call may still hold the place; it is released first so that this call
      // can take it.
      ReleaseIdleCurrentCall();
      if (CurrentFlag < 0) {
        CurrentFlag = index;
        MoveCallToActive(index, TRUE);
      } else if (state == LINECALLSTATE_CONNECTED && index == CurrentFlag && ConfCallFlag < 0 &&
                 ConsultCallFlag < 0 && OHPTCallFlag < 0 && SecondCallFlag < 0) {
        // Reached only if the release above made this very call current, since the caller sends
        // the current call elsewhere.
        if (entry.viewKind != 2) RemoveCallFromView(index);
        ShowCallInView(index, 2, FALSE);
      }
      break;
    default: break;
  }
}

// The information board's page for the call's state, after everything the change did.
void CTAPILine::PostStateInfoPage(HCALL hCall, DWORD state) {
  // The entry of this call, if it still has one, after everything above.
  const int now_index = FindCallByHandle(hCall);
  // The entry's state is preferred to the event's because it can be CALLSTATE_CONNECTED_HELD,
  // which TAPI does not report.
  const DWORD shown = now_index >= 0 ? m_Calls[static_cast<std::size_t>(now_index)].dwState : state;
  UINT page = 315;
  if (now_index >= 0 && now_index == CurrentFlag) {
    // A conference outranks a call held for transfer, and both outrank the plain call: ringing
    // with a held call and no conference gives page 318.
    const bool conference = ConfCallFlag >= 0, held = OHPTCallFlag >= 0;
    if (shown == LINECALLSTATE_RINGBACK) {
      page = conference ? 319 : held ? 318 : 321;
      if (conference) PostToFrame(KTR_WM_COMMAND, ID_VIEW_F3, 0);
    } else if (shown == LINECALLSTATE_BUSY) {
      page = conference ? 315 : held ? 334 : 336;
    } else if (shown == LINECALLSTATE_CONNECTED || shown == CALLSTATE_CONNECTED_HELD) {
      page = conference ? 311 : held ? 312 : 313;
    }
  } else if (CurrentFlag < 0) {
    // With no current call, just an offered or a held call has a page of its own; everything else
    // keeps 315.
    if (shown == LINECALLSTATE_OFFERING) page = 322;
    if (shown == LINECALLSTATE_ONHOLD) page = 316;
  }
  PostInfoPage(page);
}

// Starts or schedules the first waiting transfer to a line that has become idle. One call at most
// is taken per idle event, since the transfer itself occupies the line again.
void CTAPILine::ServeTransferQueue(int line) {
  LINERECORD& record = m_pLines[static_cast<std::size_t>(line)];
  if (record.dwLampState != LINECALLSTATE_IDLE || !record.pXferQueue ||
      record.pXferQueue->IsEmpty())
    return;
  const int held = record.pXferQueue->Head()->nCallIndex;
  if (held < 0 || held >= KTR_MAX_CALLS || !IsValidLine(m_nOperatorLine)) return;
  CALLENTRY& entry = m_Calls[static_cast<std::size_t>(held)];
  const LINERECORD& operatorLine = m_pLines[static_cast<std::size_t>(m_nOperatorLine)];
  const bool external = entry.nOrigin == 2 || entry.nOrigin == 4;
  // An external held call needs the operator line merely settled, while any other needs it free.
  const bool ready = operatorLine.pCallList && (external ? operatorLine.pCallList->IsSettled()
                                                         : operatorLine.pCallList->IsFree());
  if (!ready) {
    entry.strNote = CallText(IDS_TRAF_CANCELLED);
    TraceLog("[console] update the note of held call with TRAF cancelled");
    // The note is shown once and then cleared, so the next refresh of the row drops it. The queue
    // keeps its head, and the line's next idle event tries again.
    ShowCallInView(held, 3, FALSE);
    entry.strNote.clear();
    return;
  }
  record.pXferQueue->RemoveHead();
  const DWORD now = GetTickCount();
  TraceLog("[console] new dwCurrTick = %u", now);
  TraceLog("[console] old m_tmLastTargetXfer = %u", m_tmLastTargetXfer);
  // The pause between transfers is kept by the frame's timer, never by sleeping on this thread.
  DWORD due = m_tmLastTargetXfer + KTR_XFER_PACING_MS;
  // Each waiting transfer pushes the due time back: with the last one at 5000 and one waiting for
  // 6000, this one is due at 7000.
  for (const PacedTransfer& waiting : m_pacedTransfers)
    due = std::max(due, waiting.dwDue + KTR_XFER_PACING_MS);
  const DWORD elapsed = now - m_tmLastTargetXfer;
  // The unsigned difference stays right when the tick count wraps to zero. A transfer may run at
  // once only if none is waiting, or it would overtake them.
  if (m_pacedTransfers.empty() && elapsed >= KTR_XFER_PACING_MS) {
    TraceLog("[console] elapsed time between blind xfers (%u, %u): %u", now, m_tmLastTargetXfer,
             elapsed);
    RunBlindTransfer(held, line);
    return;
  }
  TraceLog("[console] sleep between blind xfers (%u, %u): %u", now, m_tmLastTargetXfer, due - now);
  // The handle is stored, not the slot index, because the slot can serve another call by the time
  // the transfer is due.
  m_pacedTransfers.push_back({entry.hCall, line, due});
  PostToFrame(WMUSER_XFER_PACING, 0, static_cast<LPARAM>(due - now));
}

void CTAPILine::RunBlindTransfer(int heldIndex, int line) {
  // Stamped before the transfer starts, so the pause is measured from start to start.
  m_tmLastTargetXfer = GetTickCount();
  TraceLog("[console] new m_tmLastTargetXfer = %u", m_tmLastTargetXfer);
  const std::string target =
      IsValidLine(line) ? m_pLines[static_cast<std::size_t>(line)].strAddress : "";
  BlindTransfer(line, target, heldIndex);
}

// Milliseconds until the first waiting transfer, 0 if it is due or none waits. The first suffices
// because later ones get later due times.
DWORD CTAPILine::PendingTransferDelay() const {
  if (m_pacedTransfers.empty()) return 0;
  const DWORD now = GetTickCount();
  const DWORD due = m_pacedTransfers.front().dwDue;
  // Read as signed, the difference tells past from future even across a wrap of the tick count:
  // due 6900 at 7000 gives -100, hence 0.
  return static_cast<LONG>(due - now) > 0 ? due - now : 0;
}

void CTAPILine::OnTransferTimer() {
  while (!m_pacedTransfers.empty() && PendingTransferDelay() == 0) {
    // Copied and removed before it runs, so the transfer cannot be started twice and may change
    // the list meanwhile.
    const PacedTransfer next = m_pacedTransfers.front();
    m_pacedTransfers.erase(m_pacedTransfers.begin());
    // The held call may have ended while it waited.
    const int index = FindCallByHandle(next.hCall);
    if (index >= 0) RunBlindTransfer(index, next.nLine);
  }
  // Asks for another timer for the next one. A timer that fires too early ends here as well and
  // just sets a new delay.
  if (!m_pacedTransfers.empty())
    PostToFrame(WMUSER_XFER_PACING, 0, static_cast<LPARAM>(PendingTransferDelay()));
}
