/*
 * Turns a request struct into a frame and back without code per function. Encode starts the frame
 * with the function number, then hands the members that Fields() ties together to the WriteField
 * overloads; Decode walks the same tie with a FieldReader and returns its verdict. Order and types
 * come from the struct alone, so a change to Fields() changes the wire format and both ends must
 * be built from the same description. The compile-time checks after the structs keep their list in
 * step with the function numbers.
 */
#pragma once
// The arguments of each request libtapi sends to tapisrv, described once: a plain struct per
// function whose Fields() lists its members in wire order. Numbers travel in the frame's number
// list and byte strings in its byte list, each in the order they are listed; one Encode and one
// Decode serve every function.
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/functions.h"
#include "common/wire.h"
#include "tapi/tapi.h"

namespace tapi::wire {

// Largest structure an application may ask the service to fill.
constexpr DWORD kMaxStruct = 1u << 20;

// An optional text or structure: absent, or its bytes (which may be empty).
using OptBytes = std::optional<std::string>;

// The dwTotalSize of a structure the caller wants filled; zero where the structure is optional
// and left out.
struct OutSize {
  // Wrapped in a type of its own so that overload resolution picks the Read that applies
  // kMaxStruct; a plain DWORD member would be read without that limit.
  DWORD dwTotalSize = 0;
  bool operator==(const OutSize&) const = default;
};

struct Initialize {
  static constexpr Function kFunction = fnInitialize;
  std::string friendlyAppName;
  auto Fields() { return std::tie(friendlyAppName); }
};

struct Shutdown {
  static constexpr Function kFunction = fnShutdown;
  // An empty tie gives a frame with n = {fnShutdown} and no byte strings; Decode then reads
  // nothing and returns 0.
  auto Fields() { return std::tie(); }
};

struct NegotiateAPIVersion {
  static constexpr Function kFunction = fnNegotiateAPIVersion;
  DWORD dwDeviceID = 0;
  DWORD dwAPILowVersion = 0;
  DWORD dwAPIHighVersion = 0;
  auto Fields() { return std::tie(dwDeviceID, dwAPILowVersion, dwAPIHighVersion); }
};

struct NegotiateExtVersion {
  static constexpr Function kFunction = fnNegotiateExtVersion;
  DWORD dwDeviceID = 0;
  DWORD dwAPIVersion = 0;
  DWORD dwExtLowVersion = 0;
  DWORD dwExtHighVersion = 0;
  auto Fields() { return std::tie(dwDeviceID, dwAPIVersion, dwExtLowVersion, dwExtHighVersion); }
};

struct GetDevCaps {
  static constexpr Function kFunction = fnGetDevCaps;
  DWORD dwDeviceID = 0;
  DWORD dwAPIVersion = 0;
  DWORD dwExtVersion = 0;
  OutSize size;
  // The size lands in n[4], behind the function and three DWORDs. A dwTotalSize of 4096 is taken
  // as it is; 2097152 is past kMaxStruct and makes Decode return LINEERR_NOMEM.
  auto Fields() { return std::tie(dwDeviceID, dwAPIVersion, dwExtVersion, size); }
};

struct GetAddressCaps {
  static constexpr Function kFunction = fnGetAddressCaps;
  DWORD dwDeviceID = 0;
  DWORD dwAddressID = 0;
  DWORD dwAPIVersion = 0;
  DWORD dwExtVersion = 0;
  OutSize size;
  auto Fields() { return std::tie(dwDeviceID, dwAddressID, dwAPIVersion, dwExtVersion, size); }
};

struct GetDevConfig {
  static constexpr Function kFunction = fnGetDevConfig;
  DWORD dwDeviceID = 0;
  OutSize size;
  std::string deviceClass;
  auto Fields() { return std::tie(dwDeviceID, size, deviceClass); }
};

struct Open {
  static constexpr Function kFunction = fnOpen;
  DWORD dwDeviceID = 0;
  DWORD dwAPIVersion = 0;
  DWORD dwExtVersion = 0;
  // Pointer-sized, so it goes through the DWORD_PTR overloads; declared as DWORD it would lose its
  // upper half in a 64-bit build.
  DWORD_PTR dwCallbackInstance = 0;
  DWORD dwPrivileges = 0;
  DWORD dwMediaModes = 0;
  auto Fields() {
    return std::tie(dwDeviceID, dwAPIVersion, dwExtVersion, dwCallbackInstance, dwPrivileges,
                    dwMediaModes);
  }
};

struct Close {
  static constexpr Function kFunction = fnClose;
  HLINE hLine = 0;
  auto Fields() { return std::tie(hLine); }
};

struct SetStatusMessages {
  static constexpr Function kFunction = fnSetStatusMessages;
  HLINE hLine = 0;
  DWORD dwLineStates = 0;
  DWORD dwAddressStates = 0;
  auto Fields() { return std::tie(hLine, dwLineStates, dwAddressStates); }
};

struct GetDevStatus {
  static constexpr Function kFunction = fnGetDevStatus;
  HLINE hLine = 0;
  OutSize size;
  auto Fields() { return std::tie(hLine, size); }
};

struct GetAddressStatus {
  static constexpr Function kFunction = fnGetAddressStatus;
  HLINE hLine = 0;
  DWORD dwAddressID = 0;
  OutSize size;
  auto Fields() { return std::tie(hLine, dwAddressID, size); }
};

struct GetID {
  static constexpr Function kFunction = fnGetID;
  HLINE hLine = 0;
  DWORD dwAddressID = 0;
  HCALL hCall = 0;
  DWORD dwSelect = 0;
  OutSize size;
  std::string deviceClass;
  // The line, address and call are all sent whatever dwSelect says, so the one string,
  // deviceClass, is b[0] and the size is n[5].
  auto Fields() { return std::tie(hLine, dwAddressID, hCall, dwSelect, size, deviceClass); }
};

struct GetNewCalls {
  static constexpr Function kFunction = fnGetNewCalls;
  HLINE hLine = 0;
  DWORD dwAddressID = 0;
  DWORD dwSelect = 0;
  OutSize size;
  auto Fields() { return std::tie(hLine, dwAddressID, dwSelect, size); }
};

struct GetConfRelatedCalls {
  static constexpr Function kFunction = fnGetConfRelatedCalls;
  HCALL hCall = 0;
  OutSize size;
  auto Fields() { return std::tie(hCall, size); }
};

struct GetCallInfo {
  static constexpr Function kFunction = fnGetCallInfo;
  HCALL hCall = 0;
  OutSize size;
  auto Fields() { return std::tie(hCall, size); }
};

struct GetCallStatus {
  static constexpr Function kFunction = fnGetCallStatus;
  HCALL hCall = 0;
  OutSize size;
  auto Fields() { return std::tie(hCall, size); }
};

struct SetCallPrivilege {
  static constexpr Function kFunction = fnSetCallPrivilege;
  HCALL hCall = 0;
  DWORD dwCallPrivilege = 0;
  auto Fields() { return std::tie(hCall, dwCallPrivilege); }
};

struct SetAppSpecific {
  static constexpr Function kFunction = fnSetAppSpecific;
  HCALL hCall = 0;
  DWORD dwAppSpecific = 0;
  auto Fields() { return std::tie(hCall, dwAppSpecific); }
};

struct DeallocateCall {
  static constexpr Function kFunction = fnDeallocateCall;
  HCALL hCall = 0;
  auto Fields() { return std::tie(hCall); }
};

struct GenerateDigits {
  static constexpr Function kFunction = fnGenerateDigits;
  HCALL hCall = 0;
  DWORD dwDigitMode = 0;
  std::string digits;
  DWORD dwDuration = 0;
  // A string between numbers takes no place in the number list: digits is b[0], and dwDuration
  // follows dwDigitMode directly as n[3].
  auto Fields() { return std::tie(hCall, dwDigitMode, digits, dwDuration); }
};

struct MakeCall {
  static constexpr Function kFunction = fnMakeCall;
  HLINE hLine = 0;
  OptBytes destAddress;
  DWORD dwCountryCode = 0;
  OptBytes callParams;
  // Both optional values are sent even when absent. A call with no address but with parameters has
  // b = {empty, marker + parameters}, which keeps callParams at b[1].
  auto Fields() { return std::tie(hLine, destAddress, dwCountryCode, callParams); }
};

struct Dial {
  static constexpr Function kFunction = fnDial;
  HCALL hCall = 0;
  // A plain string carries no presence marker, so no address and an empty address look the same to
  // the receiver.
  std::string destAddress;
  DWORD dwCountryCode = 0;
  auto Fields() { return std::tie(hCall, destAddress, dwCountryCode); }
};

struct Answer {
  static constexpr Function kFunction = fnAnswer;
  HCALL hCall = 0;
  // Travels with its length, so zero bytes inside it survive.
  std::string userUserInfo;
  auto Fields() { return std::tie(hCall, userUserInfo); }
};

struct Drop {
  static constexpr Function kFunction = fnDrop;
  HCALL hCall = 0;
  std::string userUserInfo;
  auto Fields() { return std::tie(hCall, userUserInfo); }
};

struct Hold {
  static constexpr Function kFunction = fnHold;
  HCALL hCall = 0;
  auto Fields() { return std::tie(hCall); }
};

struct Unhold {
  static constexpr Function kFunction = fnUnhold;
  HCALL hCall = 0;
  auto Fields() { return std::tie(hCall); }
};

struct SwapHold {
  static constexpr Function kFunction = fnSwapHold;
  HCALL hActiveCall = 0;
  HCALL hHeldCall = 0;
  // Both members have the same type, so exchanging them here would still compile; a peer built
  // with the other order would then take the held call for the active one without any error.
  auto Fields() { return std::tie(hActiveCall, hHeldCall); }
};

struct BlindTransfer {
  static constexpr Function kFunction = fnBlindTransfer;
  HCALL hCall = 0;
  std::string destAddress;
  DWORD dwCountryCode = 0;
  auto Fields() { return std::tie(hCall, destAddress, dwCountryCode); }
};

struct SetupTransfer {
  static constexpr Function kFunction = fnSetupTransfer;
  HCALL hCall = 0;
  OptBytes callParams;
  auto Fields() { return std::tie(hCall, callParams); }
};

struct CompleteTransfer {
  static constexpr Function kFunction = fnCompleteTransfer;
  HCALL hCall = 0;
  HCALL hConsultCall = 0;
  DWORD dwTransferMode = 0;
  auto Fields() { return std::tie(hCall, hConsultCall, dwTransferMode); }
};

struct SetupConference {
  static constexpr Function kFunction = fnSetupConference;
  HCALL hCall = 0;
  HLINE hLine = 0;
  DWORD dwNumParties = 0;
  OptBytes callParams;
  // Decode looks at no handle values: a zero in hCall or hLine is a field that is present, not a
  // missing one.
  auto Fields() { return std::tie(hCall, hLine, dwNumParties, callParams); }
};

struct PrepareAddToConference {
  static constexpr Function kFunction = fnPrepareAddToConference;
  HCALL hConfCall = 0;
  OptBytes callParams;
  auto Fields() { return std::tie(hConfCall, callParams); }
};

struct AddToConference {
  static constexpr Function kFunction = fnAddToConference;
  HCALL hConfCall = 0;
  HCALL hConsultCall = 0;
  auto Fields() { return std::tie(hConfCall, hConsultCall); }
};

struct RemoveFromConference {
  static constexpr Function kFunction = fnRemoveFromConference;
  HCALL hCall = 0;
  auto Fields() { return std::tie(hCall); }
};

struct Pickup {
  static constexpr Function kFunction = fnPickup;
  HLINE hLine = 0;
  DWORD dwAddressID = 0;
  OptBytes destAddress;
  OptBytes groupID;
  // With only a groupID given, the empty string sent for destAddress holds its place; left out,
  // the group would be read as the address.
  auto Fields() { return std::tie(hLine, dwAddressID, destAddress, groupID); }
};

struct Park {
  static constexpr Function kFunction = fnPark;
  HCALL hCall = 0;
  DWORD dwParkMode = 0;
  OutSize size;  // of the non-directed address, zero when the caller wants none
  OptBytes dirAddress;
  // The size and dirAddress are sent in every mode, the unused one as 0 or as an empty string.
  auto Fields() { return std::tie(hCall, dwParkMode, size, dirAddress); }
};

struct Unpark {
  static constexpr Function kFunction = fnUnpark;
  HLINE hLine = 0;
  DWORD dwAddressID = 0;
  std::string destAddress;
  auto Fields() { return std::tie(hLine, dwAddressID, destAddress); }
};

struct Redirect {
  static constexpr Function kFunction = fnRedirect;
  HCALL hCall = 0;
  std::string destAddress;
  DWORD dwCountryCode = 0;
  auto Fields() { return std::tie(hCall, destAddress, dwCountryCode); }
};

struct CompleteCall {
  static constexpr Function kFunction = fnCompleteCall;
  HCALL hCall = 0;
  DWORD dwCompletionMode = 0;
  DWORD dwMessageID = 0;
  auto Fields() { return std::tie(hCall, dwCompletionMode, dwMessageID); }
};

struct Forward {
  static constexpr Function kFunction = fnForward;
  HLINE hLine = 0;
  // A DWORD rather than a bool, since FieldReader has no Read for bool; a nonzero value arrives
  // unchanged.
  DWORD bAllAddresses = 0;
  DWORD dwAddressID = 0;
  OptBytes forwardList;
  DWORD dwNumRingsNoAnswer = 0;
  OptBytes callParams;
  auto Fields() {
    // forwardList and callParams are b[0] and b[1], so dwNumRingsNoAnswer comes right after
    // dwAddressID as n[4].
    return std::tie(hLine, bAllAddresses, dwAddressID, forwardList, dwNumRingsNoAnswer, callParams);
  }
};

struct DevSpecific {
  static constexpr Function kFunction = fnDevSpecific;
  HLINE hLine = 0;
  DWORD dwAddressID = 0;
  HCALL hCall = 0;
  // Passed through as raw bytes; nothing on the way converts or interprets them.
  std::string params;
  auto Fields() { return std::tie(hLine, dwAddressID, hCall, params); }
};

struct SetCallData {
  static constexpr Function kFunction = fnSetCallData;
  HCALL hCall = 0;
  std::string callData;
  auto Fields() { return std::tie(hCall, callData); }
};

// Every described request, in function order.
using Requests =
    std::tuple<Initialize, Shutdown, NegotiateAPIVersion, NegotiateExtVersion, GetDevCaps,
               GetAddressCaps, GetDevConfig, Open, Close, SetStatusMessages, GetDevStatus,
               GetAddressStatus, GetID, GetNewCalls, GetConfRelatedCalls, GetCallInfo,
               GetCallStatus, SetCallPrivilege, SetAppSpecific, DeallocateCall, GenerateDigits,
               MakeCall, Dial, Answer, Drop, Hold, Unhold, SwapHold, BlindTransfer, SetupTransfer,
               CompleteTransfer, SetupConference, PrepareAddToConference, AddToConference,
               RemoveFromConference, Pickup, Park, Unpark, Redirect, CompleteCall, Forward,
               DevSpecific, SetCallData>;

// Each function has its description, at the index of its number.
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  // Shutdown, at index 1, must be fnInitialize + 1, and so on down the list. A struct out of
  // place, or a number inserted between two others, stops the build here.
  return ((std::tuple_element_t<I, Requests>::kFunction == fnInitialize + I) && ...);
}(std::make_index_sequence<std::tuple_size_v<Requests>>()));
// The 43 entries require fnLast to be 43. A function added at the end without a struct gets past
// the check above, which looks only at listed entries, and is caught by this one.
static_assert(std::tuple_size_v<Requests> == fnLast);

// Reads a request's fields in order; a missing field or a structure size past kMaxStruct
// marks the request refused.
class FieldReader {
 public:
  // Keeps a reference, so the frame must outlive the reader.
  explicit FieldReader(const Frame& frame) : m_frame(frame) {}
  // Keeps the low 32 bits of the number; a wider value is cut without being refused.
  void Read(DWORD& v);
  void Read(DWORD_PTR& v);
  void Read(std::string& v);
  void Read(OptBytes& v);
  void Read(OutSize& v);
  // 0, or why the request is refused: LINEERR_INVALPARAM for a missing field, else
  // LINEERR_NOMEM for a structure too large.
  LONG Refusal() const;

 private:
  // Null, with m_missing set, when the list is used up. The position does not move then, so later
  // reads from that list fail as well, while the other list can still be read. The pointer leads
  // into the frame.
  const std::uint64_t* Number();
  const std::string* Bytes();
  const Frame& m_frame;
  std::size_t m_number = 1;  // n[0] is the function
  std::size_t m_bytes = 0;
  // The flags are set and never cleared, so a good read after a bad one cannot hide the refusal.
  bool m_missing = false;
  bool m_tooBig = false;
};

// A member of a new type needs an overload here and a Read in FieldReader that use the same list
// and the same number of entries; otherwise the fields behind it shift.
void WriteField(Frame& f, DWORD v);
void WriteField(Frame& f, DWORD_PTR v);
void WriteField(Frame& f, const std::string& v);
void WriteField(Frame& f, const OptBytes& v);
void WriteField(Frame& f, OutSize v);

// The request is taken by value because Fields() is not const and returns references to the
// members; the copy lives until the frame is built. The sequence number is not set here.
template <class Request>
Frame Encode(Request request) {
  Frame f;
  f.kind = kRequest;
  f.n.push_back(Request::kFunction);
  // A fold over the comma runs from left to right, which is what puts the fields in wire order. A
  // Drop with hCall 7 and the info "bye" gives n = {fnDrop, 7} and b = {"bye"}.
  std::apply([&](const auto&... field) { (WriteField(f, field), ...); }, request.Fields());
  return f;
}

// Fills *request from the frame; 0, or the error to answer instead of running the request.
// Arguments past the described ones are ignored.
template <class Request>
LONG Decode(const Frame& frame, Request* request) {
  // The function number in n[0] is not compared with Request::kFunction, so the caller must have
  // chosen the type by it.
  FieldReader reader(frame);
  // Fields are stored before the verdict is known. A Drop frame with n = {fnDrop} and no strings
  // leaves hCall 0 and the info empty and returns LINEERR_INVALPARAM, so use *request only after a
  // 0.
  std::apply([&](auto&... field) { (reader.Read(field), ...); }, request->Fields());
  return reader.Refusal();
}

}  // namespace tapi::wire
