/*
 * Turns text commands into changes on a list of calls and into the event payloads that the
 * exchange sends for them. Run picks the method for a verb; that method takes m_lock, looks up an
 * entry in m_calls by party and state, sends the events and then updates, adds or erases the
 * entry. An empty string means the command was carried out, and a refusal comes back as a message.
 * Helpers such as DialOut, PickUp and HangupLocked expect the lock to be held already. The
 * builders at the top only lay out bytes and touch no call state.
 */
#include "exchange/call_model.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "event_bytes.h"

namespace exchange {

namespace {

constexpr int kDivertPickup = 2;
constexpr int kTransferRecall = 8;

void Append(Bytes& payload, const Bytes& more) {
  payload.insert(payload.end(), more.begin(), more.end());
}

// Gives one byte per character, so the size of the result is also the number of digits.
Bytes Digits(const std::string& digits) {
  Bytes bytes;
  for (char c : digits) bytes.push_back(DigitCode(c));
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Header(char letter, const std::string& device) {
  return EventHeader(letter, DeviceField(device), 0);
}

// Many events open with this header and two device fields; their builders append the rest behind
// it, so a change here moves the fields of all of those.
Bytes PartyEvent(char letter, const std::string& device, const std::string& other) {
  Bytes payload = Header(letter, device);
  Append(payload, DeviceField(other));
  return payload;
}

// Caps a string at 32 bytes. The length byte and the copy that follows must both use this value:
// 40 digits are announced as 32 and only the first 32 are written, so a reader stays in step.
std::uint8_t Length(const Bytes& bytes) {
  return static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), 32));
}

}  // namespace

Bytes DeviceModifiedEvent(const std::string& device, const std::string& newNumber) {
  return PartyEvent('m', device, newNumber);
}

Bytes InitiatedEvent(const std::string& device) { return Header('I', device); }

Bytes DeliveredEvent(const Delivered& d) {
  Bytes payload = PartyEvent('D', d.calling, d.alerting);
  Append(payload, DeviceField(d.forwarding));
  const Bytes strings[] = {Digits(d.dnisDigits), Text(d.dnisName), Digits(d.aniDigits),
                           Text(d.aniName)};
  // The four lengths come first as a block and the strings follow in the same order. With "200",
  // no name, "5551234" and "Desk" the lengths are 3, 0, 7 and 4, followed by 14 bytes of text and
  // digits.
  for (const Bytes& s : strings) payload.push_back(Length(s));
  for (const Bytes& s : strings) payload.insert(payload.end(), s.begin(), s.begin() + Length(s));
  payload.push_back(static_cast<std::uint8_t>(d.callReason));
  payload.push_back(static_cast<std::uint8_t>(d.groupReason));
  // The group device is present only with a nonzero group reason; with reason 0 the payload ends
  // at the reason byte.
  if (d.groupReason != 0) Append(payload, DeviceField(d.groupDevice));
  return payload;
}

Bytes ConnectedEvent(const std::string& device, const std::string& other, int bargeIn) {
  Bytes payload = PartyEvent('E', device, other);
  payload.push_back(static_cast<std::uint8_t>(bargeIn));
  return payload;
}

Bytes OnHookEvent(const std::string& device, const std::string& other, int reason) {
  Bytes payload = PartyEvent('N', device, other);
  payload.push_back(static_cast<std::uint8_t>(reason));
  return payload;
}

Bytes HeldEvent(const std::string& holding, const std::string& held, int holdType) {
  Bytes payload = PartyEvent('H', holding, held);
  payload.push_back(static_cast<std::uint8_t>(holdType));
  return payload;
}

Bytes RetrievedEvent(const std::string& retrieving, const std::string& retrieved) {
  return PartyEvent('R', retrieving, retrieved);
}

// After the three device fields and the mode come the length of ani, the length of dnis and a zero
// byte, and only then the two digit strings in that order.
Bytes TransferredEvent(const std::string& transferring, const std::string& held,
                       const std::string& activeDestination, int mode, const std::string& ani,
                       const std::string& dnis) {
  Bytes payload = PartyEvent('T', transferring, held);
  Append(payload, DeviceField(activeDestination));
  payload.push_back(static_cast<std::uint8_t>(mode));
  const Bytes aniBytes = Digits(ani);
  const Bytes dnisBytes = Digits(dnis);
  payload.push_back(Length(aniBytes));
  payload.push_back(Length(dnisBytes));
  payload.push_back(0x00);
  payload.insert(payload.end(), aniBytes.begin(), aniBytes.begin() + Length(aniBytes));
  payload.insert(payload.end(), dnisBytes.begin(), dnisBytes.begin() + Length(dnisBytes));
  return payload;
}

Bytes ConferencedEvent(const std::string& device) { return Header('C', device); }

// The order in the payload differs from that of the parameters: control, then target, then
// calling. Swapped arguments would still compile, since all three are strings.
Bytes DivertedEvent(const std::string& control, const std::string& calling,
                    const std::string& target, int divertReason) {
  Bytes payload = PartyEvent('V', control, target);
  Append(payload, DeviceField(calling));
  payload.push_back(static_cast<std::uint8_t>(divertReason));
  return payload;
}

Bytes DirectedParkEvent(const std::string& parking, const std::string& target,
                        const std::string& parked) {
  Bytes payload = PartyEvent('p', parking, target);
  Append(payload, DeviceField(parked));
  return payload;
}

Bytes ParkedCallRetrievalEvent(const std::string& retrieving, const std::string& retrieved) {
  return PartyEvent('r', retrieving, retrieved);
}

Bytes PageParkedEvent(const std::string& paging, const std::string& parked, int zone) {
  Bytes payload = PartyEvent('P', paging, parked);
  payload.push_back(static_cast<std::uint8_t>(zone));
  return payload;
}

// The reason stands between the two device fields, which is why PartyEvent cannot build the start
// of this one.
Bytes FailedEvent(const std::string& device, int reason, const std::string& other) {
  Bytes payload = Header('F', device);
  payload.push_back(static_cast<std::uint8_t>(reason));
  Append(payload, DeviceField(other));
  return payload;
}

Bytes NetworkReachedEvent(const std::string& device, const std::string& trunk,
                          const std::string& digits) {
  Bytes payload = PartyEvent('W', device, trunk);
  const Bytes digitBytes = Digits(digits);
  payload.push_back(Length(digitBytes));
  payload.insert(payload.end(), digitBytes.begin(), digitBytes.begin() + Length(digitBytes));
  payload.push_back(0x00);  // no group reason
  Append(payload, DeviceField({}));
  return payload;
}

CallModel::CallModel(TestExchange& exchange) : m_exchange(exchange) {}

// A number the exchange does not list counts as no trunk, so callers treat it like a station.
bool CallModel::IsTrunk(const std::string& number) const {
  for (const exchange::Device& device : m_exchange.Devices()) {
    if (device.number == number) return device.type == kAnalogTrunk || device.type == kIsdnTrunk;
  }
  return false;
}

// Expects party to be one end of the call. For a party that is neither end it returns from,
// without any sign of the mismatch.
std::string CallModel::OtherOf(const Entry& call, const std::string& party) {
  return call.from == party ? call.to : call.from;
}

// Returns the first matching entry, or null. The pointer aims into m_calls, so a push_back or an
// erase can make it stale; callers finish their reads and writes through it before they change the
// list.
CallModel::Entry* CallModel::Find(const std::string& party, State state) {
  for (Entry& call : m_calls) {
    if (call.state != state) continue;
    // A held, parked, released or conference call belongs to its holder.
    const bool holds =
        (state == State::Held || state == State::ConsultHeld || state == State::Parked ||
         state == State::Released || state == State::Conference)
            ? call.holder == party
            : call.from == party || call.to == party;
    if (holds) return &call;
  }
  return nullptr;
}

// While m_quiet is set the event is dropped, but the caller still updates m_calls, so the model
// moves on without reporting.
void CallModel::Send(const Bytes& payload) {
  if (!m_quiet) m_exchange.Send(payload);
}

// Starts a ringing call without an Initiated event and without a busy check, unlike DialOut. The
// caller and did values are used only when the call comes in on a trunk; the name is used either
// way.
std::string CallModel::Call(const std::string& from, const std::string& to,
                            const std::string& caller, const std::string& name,
                            const std::string& did) {
  std::lock_guard guard(m_lock);
  Delivered delivered = Delivery(from, to);
  delivered.aniName = name;
  if (IsTrunk(from)) {
    delivered.aniDigits = caller;
    delivered.dnisDigits = did;
  }
  Send(DeliveredEvent(delivered));
  // Stores the phone that really rings. If 101 has follow-me to 102, a call to 101 is kept with
  // 102 as its destination, and Answer must name 102.
  m_calls.push_back({from, delivered.alerting, State::Ringing, {}, {}, delivered.aniDigits, name});
  return {};
}

std::string CallModel::Dial(const std::string& station, const std::string& target,
                            const std::string& digits) {
  std::lock_guard guard(m_lock);
  DialOut(station, target, digits);
  return {};
}

// Shared by Dial and Consult, which hold m_lock when they call it. It adds exactly one entry:
// Connected for a trunk, otherwise Busy or Ringing.
void CallModel::DialOut(const std::string& station, const std::string& target,
                        const std::string& digits) {
  // A station that got dial tone in SeizeTrunk has already been reported as Initiated. Removing it
  // here uses that dial tone up and avoids a second Initiated event.
  const auto offHook = std::find(m_dialTone.begin(), m_dialTone.end(), station);
  if (offHook != m_dialTone.end()) {
    m_dialTone.erase(offHook);
  } else {
    Send(InitiatedEvent(station));
  }
  // A trunk has nobody who could run Answer, so the call counts as connected at once.
  if (IsTrunk(target)) {
    Send(NetworkReachedEvent(station, target, digits));
    m_calls.push_back({station, target, State::Connected, {}, {}, {}, {}});
    return;
  }
  // Follow-me is applied before the busy check, so it is the destination that must be free. If 102
  // follows to 103 and 103 is talking, the busy event and the entry both name 103, and CampOn or
  // Intrude later work on 103.
  const Delivered delivered = Delivery(station, target);
  if (IsEngaged(delivered.alerting)) {
    Send(BusyEvent(station, delivered.alerting));
    m_calls.push_back({station, delivered.alerting, State::Busy, {}, {}, {}, {}});
    return;
  }
  Send(DeliveredEvent(delivered));
  m_calls.push_back({station, delivered.alerting, State::Ringing, {}, {}, {}, {}});
}

std::string CallModel::Answer(const std::string& station) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Ringing || call.to != station) continue;
    Send(ConnectedEvent(call.from, call.to));
    call.state = State::Connected;
    // transferredBy matters only while a transferred call still rings, for Recall.
    call.transferredBy.clear();
    return {};
  }
  return "no call ringing at " + station;
}

// Callbacks are tried only after the hangup has updated m_calls, because RingCallbacksOn does
// nothing while the station still counts as engaged, for example through a second call.
std::string CallModel::Hangup(const std::string& station) {
  std::lock_guard guard(m_lock);
  std::string error = HangupLocked(station);
  if (error.empty()) RingCallbacksOn(station);
  return error;
}

// Ends one thing per hangup, and the order of the checks decides which: the station's own
// intrusion, a conference it leads, a call the other side has already left, a call on which it is
// held, then a connected, ringing or busy call. Needs m_lock held. The loops return right after an
// erase, since their iterators and references are no longer valid then.
std::string CallModel::HangupLocked(const std::string& station) {
  for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
    if (it->state != State::Intruding || it->from != station) continue;
    // The intruder leaves; the call it listened to goes on.
    Send(OnHookEvent(station, station));
    m_calls.erase(it);
    return {};
  }
  // Those listening in on the station are dropped along with its call. This may erase entries, so
  // it has to run before Find hands out a pointer.
  EndIntrusionsOn(station);
  if (Entry* conference = Find(station, State::Conference)) {
    // The master leaves: the other two stay together.
    Send(OnHookEvent(station, station));
    conference->state = State::Connected;
    conference->holder.clear();
    return {};
  }
  // Second half of a hangup between two stations. When 101 leaves 102, the entry becomes Released
  // with 102 as holder; when 102 then hangs up, its on-hook is sent and the entry goes.
  if (Entry* released = Find(station, State::Released)) {
    Send(OnHookEvent(station, OtherOf(*released, station)));
    m_calls.erase(m_calls.begin() + (released - m_calls.data()));
    return {};
  }
  for (Entry& held : m_calls) {
    if (held.state != State::Held || held.holder == station ||
        (held.from != station && held.to != station))
      continue;
    // The held party gives up: the holder's held call ends.
    Send(OnHookEvent(station, held.holder));
    m_calls.erase(m_calls.begin() + (&held - m_calls.data()));
    return {};
  }
  // A talking call ends before a ringing one, so a station with a waiting call first drops the
  // call it is in and the waiting one keeps ringing.
  for (State state : {State::Connected, State::Ringing, State::Busy}) {
    Entry* call = Find(station, state);
    // Only the caller has a busy call to end.
    if (!call || (state == State::Busy && call->from != station)) continue;
    // Copied, because it is still needed when the entry is changed or erased below.
    const std::string other = OtherOf(*call, station);
    Send(OnHookEvent(station, other));
    if (state != State::Connected || IsTrunk(other)) {
      // A ringing phone stops, and a trunk is free at once.
      if (state == State::Ringing && !IsTrunk(other)) Send(OnHookEvent(other, station));
      m_calls.erase(m_calls.begin() + (call - m_calls.data()));
    } else {
      // The other station still has its handset off, so the entry stays until that station, now
      // the holder, hangs up as well.
      call->state = State::Released;
      call->holder = other;
    }
    return {};
  }
  return "no call at " + station;
}

// Either end may hold. The holder field records which one did, and Find later matches a held call
// by that field alone, so only this station can retrieve it.
std::string CallModel::Hold(const std::string& station) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Connected);
  if (!call) return "no connected call at " + station;
  // The hold completes when the station puts its handset down.
  Send(HeldEvent(station, OtherOf(*call, station), 1));
  Send(OnHookEvent(station, station));
  call->state = State::Held;
  call->holder = station;
  return {};
}

// Takes back a plain hold only. A call held for a consultation is in ConsultHeld and is looked up
// by Transfer and Conference instead.
std::string CallModel::Retrieve(const std::string& station) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Held);
  if (!call) return "no held call at " + station;
  Send(RetrievedEvent(station, OtherOf(*call, station)));
  call->state = State::Connected;
  call->holder.clear();
  return {};
}

// Success means that the second call was placed, not that the target can talk. With a busy target
// the station is left with a ConsultHeld and a Busy entry, and Transfer and Conference both refuse
// that pair.
std::string CallModel::Consult(const std::string& station, const std::string& target) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Connected);
  if (!call) return "no connected call at " + station;
  Send(HeldEvent(station, OtherOf(*call, station), 0));
  // The entry must be finished before DialOut, whose push_back may move m_calls to new memory and
  // leave call pointing at the old one.
  call->state = State::ConsultHeld;
  call->holder = station;
  DialOut(station, target, {});
  return {};
}

// Folds two entries into one. With 101 holding 102 and ringing 103, the held entry becomes 102 to
// 103, Ringing, transferredBy 101, and the consultation entry is erased. Had 103 answered, it
// would be Connected with transferredBy empty.
std::string CallModel::Transfer(const std::string& station) {
  std::lock_guard guard(m_lock);
  Entry* held = Find(station, State::ConsultHeld);
  if (!held) return "no consultation at " + station;
  Entry* consult = nullptr;
  // There is no break, so the last match wins: new calls are appended, which makes the
  // consultation the later one if the station has several outgoing calls.
  for (Entry& call : m_calls) {
    if (call.from == station && (call.state == State::Ringing || call.state == State::Connected)) {
      consult = &call;
    }
  }
  if (!consult) return "no consulted party at " + station;
  const std::string party = OtherOf(*held, station);
  const std::string target = consult->to;
  Send(TransferredEvent(station, party, target));
  // The transferring station hangs up; that on-hook belongs to the transfer.
  Send(OnHookEvent(station, station));
  held->from = party;
  held->to = target;
  held->state = consult->state;
  held->holder.clear();
  held->transferredBy = consult->state == State::Ringing ? station : std::string();
  // Erased last, because the erase shifts later entries and would spoil held if it stood behind
  // consult.
  m_calls.erase(m_calls.begin() + (consult - m_calls.data()));
  return {};
}

// Takes no lock itself, since Consult and Transfer each take it. Transfer accepts a target that is
// still ringing, which is what makes the transfer blind. If the target is busy, Transfer's error
// is returned and the held and busy entries remain.
std::string CallModel::BlindTransfer(const std::string& station, const std::string& target) {
  if (std::string error = Consult(station, target); !error.empty()) return error;
  return Transfer(station);
}

// Unlike Transfer, this needs the consulted party to have answered; one that still rings is
// refused and nothing changes.
std::string CallModel::Conference(const std::string& station) {
  std::lock_guard guard(m_lock);
  Entry* held = Find(station, State::ConsultHeld);
  if (!held) return "no consultation at " + station;
  for (std::size_t i = 0; i < m_calls.size(); ++i) {
    Entry& consult = m_calls[i];
    if (consult.from != station || consult.state != State::Connected) continue;
    Send(ConferencedEvent(station));
    // One entry for the three: its parties stay joined when the master leaves.
    held->from = OtherOf(*held, station);
    // Must follow the change of from, as OtherOf reads the old destination: in a held call from
    // 101 to 102, writing 103 here first would make OtherOf return 103 instead of 102.
    held->to = consult.to;
    held->state = State::Conference;
    held->holder = station;
    m_calls.erase(m_calls.begin() + static_cast<std::ptrdiff_t>(i));
    return {};
  }
  return "no connected consulted party at " + station;
}

// The entry is rewritten from the parked party's side. If 101 parks 102 at 105, it becomes 102 to
// 105 with holder 105, so Unpark has to be run for 105, and afterwards 102 and 105 are connected.
std::string CallModel::Park(const std::string& station, const std::string& target) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Connected);
  if (!call) return "no connected call at " + station;
  const std::string party = OtherOf(*call, station);
  Send(DirectedParkEvent(station, target, party));
  call->from = party;
  call->to = target;
  call->state = State::Parked;
  call->holder = target;
  return {};
}

std::string CallModel::Unpark(const std::string& station) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Parked);
  if (!call) return "no call parked at " + station;
  Send(ParkedCallRetrievalEvent(station, call->from));
  call->state = State::Connected;
  call->holder.clear();
  return {};
}

std::string CallModel::Pickup(const std::string& station, const std::string& ringing) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Ringing || call.to != ringing) continue;
    PickUp(call, station);
    return {};
  }
  return "no call ringing at " + ringing;
}

// Both events are sent before the entry changes, because the diverted event needs the phone that
// was ringing, which is overwritten below.
void CallModel::PickUp(Entry& call, const std::string& station) {
  Send(DivertedEvent(call.to, call.from, station, kDivertPickup));
  Send(ConnectedEvent(call.from, station));
  call.to = station;
  call.state = State::Connected;
}

// Takes the first ringing call in the list that is not at the station itself. No group membership
// is consulted, so a call at any other station qualifies; calls out to a trunk are passed over.
std::string CallModel::GroupPickup(const std::string& station) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Ringing || call.to == station || IsTrunk(call.to)) continue;
    PickUp(call, station);
    return {};
  }
  return "no call ringing for the group of " + station;
}

// Sends a transferred call that nobody answered back to the station that transferred it. After 101
// moved 102 to 103, the entry 102 to 103 becomes 102 to 101, still ringing. The event is filled in
// directly, not through Delivery, so follow-me at 101 does not apply.
std::string CallModel::Recall(const std::string& station) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Ringing || call.transferredBy != station) continue;
    Delivered delivered;
    delivered.calling = call.from;
    delivered.alerting = station;
    delivered.callReason = kTransferRecall;
    Send(DeliveredEvent(delivered));
    call.to = station;
    // Once cleared, a second recall of the same call is refused.
    call.transferredBy.clear();
    return {};
  }
  return "no transfer of " + station + " to recall";
}

// Announces the new number only; entries in m_calls keep the old one.
std::string CallModel::Renumber(const std::string& device, const std::string& newNumber) {
  std::lock_guard guard(m_lock);
  Send(DeviceModifiedEvent(device, newNumber));
  return {};
}

// known tells whether the verb exists, not whether it worked: a wrong argument count still leaves
// it true. It must be checked before the result, since an unknown verb can also return an empty
// string.
std::string CallModel::Run(const std::string& verb, std::istream& in, bool* known) {
  *known = true;
  std::vector<std::string> words;
  std::string caller, name, did, digits;
  // Options may stand anywhere among the arguments and are not counted as words. A value ends at
  // the first space, so "name=Front Desk" leaves "Desk" as an extra word and the call is refused
  // for its argument count.
  for (std::string word; in >> word;) {
    if (word.rfind("caller=", 0) == 0) {
      caller = word.substr(7);
    } else if (word.rfind("name=", 0) == 0) {
      name = word.substr(5);
    } else if (word.rfind("did=", 0) == 0) {
      did = word.substr(4);
    } else if (word.rfind("digits=", 0) == 0) {
      digits = word.substr(7);
    } else {
      words.push_back(word);
    }
  }
  // The count is exact, so words[0] and words[1] are read only when they exist.
  const auto needs = [&](std::size_t count) { return words.size() == count; };
  const std::string usage = verb + ": wrong arguments";
  if (verb == "call") return needs(2) ? Call(words[0], words[1], caller, name, did) : usage;
  if (verb == "dial") return needs(2) ? Dial(words[0], words[1], digits) : usage;
  if (verb == "answer") return needs(1) ? Answer(words[0]) : usage;
  if (verb == "hangup") return needs(1) ? Hangup(words[0]) : usage;
  if (verb == "hold") return needs(1) ? Hold(words[0]) : usage;
  if (verb == "retrieve") return needs(1) ? Retrieve(words[0]) : usage;
  if (verb == "consult") return needs(2) ? Consult(words[0], words[1]) : usage;
  if (verb == "transfer") return needs(1) ? Transfer(words[0]) : usage;
  if (verb == "blind-transfer") return needs(2) ? BlindTransfer(words[0], words[1]) : usage;
  if (verb == "conference") return needs(1) ? Conference(words[0]) : usage;
  if (verb == "park") return needs(2) ? Park(words[0], words[1]) : usage;
  if (verb == "unpark") return needs(1) ? Unpark(words[0]) : usage;
  if (verb == "pickup") return needs(2) ? Pickup(words[0], words[1]) : usage;
  if (verb == "recall") return needs(1) ? Recall(words[0]) : usage;
  if (verb == "renumber") return needs(2) ? Renumber(words[0], words[1]) : usage;
  if (verb == "orbit-park" || verb == "orbit-unpark") {
    if (!needs(2)) return usage;
    // Both verbs build the orbit name the same way, so the same number leads to the same orbit.
    // atoi yields 0 for text that does not start with a number.
    const std::string orbit = OrbitName(std::atoi(words[1].c_str()));
    return verb == "orbit-park" ? ParkToOrbit(words[0], orbit) : UnparkFromOrbit(words[0], orbit);
  }
  if (verb == "intrude") return needs(2) ? Intrude(words[0], words[1]) : usage;
  if (verb == "reset") return needs(1) ? Reset(words[0]) : usage;
  *known = false;
  // The handler gets the plain words joined by single spaces; the options taken out above are not
  // passed on. It receives known as false and has to set it for a verb it handles.
  if (m_extraVerbs) {
    std::istringstream rest;
    std::string line;
    for (const std::string& word : words) line += word + " ";
    rest.str(line);
    return m_extraVerbs(verb, rest, known);
  }
  return {};
}

std::vector<std::string> CallModel::Describe() const {
  // Indexed by the numeric value of State, so the names must stay in the order of that enum, and a
  // new state needs its name at the matching place.
  static constexpr const char* kStates[] = {"ringing",      "connected", "held",
                                            "consult-held", "parked",    "released",
                                            "conference",   "busy",      "intruding"};
  std::lock_guard guard(m_lock);
  std::vector<std::string> lines;
  for (const Entry& call : m_calls) {
    // Gives lines such as "101 102 held 101"; the holder is added only when one is set.
    std::string line = call.from + " " + call.to + " " + kStates[static_cast<int>(call.state)];
    if (!call.holder.empty()) line += " " + call.holder;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace exchange
