/*
 * Turns each call command a client sends into one operation of the call model and reports a
 * failure event when that operation returns a text. Install routes the command letters to Take,
 * which first applies a fault set for the letter (refuse, never, late) and otherwise hands the
 * command to Answer. Answer decodes the device fields and digits and picks the operation. The
 * CallModel operations here look up a call by its state under the model's lock, send the events,
 * and rewrite the entry in place, so later commands find it in its new state. Orbit reports are
 * built from those same entries.
 */
#include "exchange/call_control_answers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "event_bytes.h"
#include "exchange/station_data.h"

namespace exchange {

namespace {

// Command layout: 0x02, the letter, two filler bytes, device field A at 4, the line byte at 8,
// then the command's own bytes.
constexpr std::size_t kOwnDevice = 4;
// Byte 9 has two readings: a digit count or other argument for some commands, the start of a
// second device field for others. The two constants are equal for that reason.
constexpr std::size_t kArguments = 9;
constexpr std::size_t kSecondDevice = 9;
// The refuse verb accepts reasons 0 to 16; Refuse itself takes its reason as given.
constexpr int kLastFailureReason = 16;

// The destination of 't' follows its second device field.
constexpr std::size_t kTransferDestination = kSecondDevice + kDeviceBytes;

// Case matters: 'H' holds a call while 'h' takes a held trunk. A letter added here also needs a
// case in Answer, or its command is answered with a failure. 'S' is left out because Install
// registers it by sub-code.
const char kLetters[] = {'D', 'L', 'F', 'N', 'O', 'H', 'R', 'T', 'f', 'C', 'n', 'P',
                         'V', 'z', 'h', 'p', 'G', 't', 'r', 'E', 'q', 'M', 'W', 'd'};
// The one station setting that changes where calls ring; the others are station data.
constexpr char kFollowMe = 'W';
// Byte 9 holds the setting's sub-code and byte 10 is not read here, so the device field starts at
// 11.
constexpr std::size_t kFollowMeDestination = kArguments + 2;

char DigitChar(std::uint8_t code) {
  if (code <= 9) return static_cast<char>('0' + code);
  if (code == 0x0A) return '*';
  if (code == 0x0B) return '#';
  // Marks a code that is no digit, such as the 0xFF of an unused position. DeviceAt ends the
  // number there, DigitsAt skips it.
  return '\0';
}

// The codes 2, 0, 1, 0xFF give "201". A command that ends early gives a shorter or empty number
// instead of a read past its end.
std::string DeviceAt(const Bytes& command, std::size_t at) {
  std::string number;
  for (std::size_t i = at; i < at + kDeviceBytes && i < command.size(); ++i) {
    const char c = DigitChar(command[i]);
    if (c == '\0') break;
    number += c;
  }
  return number;
}

// A count byte at at, then that many digit codes.
std::string DigitsAt(const Bytes& command, std::size_t at) {
  std::string digits;
  if (at >= command.size()) return digits;
  const std::size_t count = command[at];
  // The count is bounded by the command's real size: a count of 3 with two codes left yields two
  // digits at most.
  for (std::size_t i = at + 1; i <= at + count && i < command.size(); ++i) {
    if (const char c = DigitChar(command[i]); c != '\0') digits += c;
  }
  return digits;
}

// A byte beyond the end reads as 0, so a short command is handled as if that argument were zero.
std::uint8_t At(const Bytes& command, std::size_t at) {
  return at < command.size() ? command[at] : 0;
}

// An unknown version counts as able to. System 13 qualifies whatever its version; for the others
// the border is 2.60, so 2.59 waits for the on-hook while 2.60 and 3.0 do not.
bool CompletesBlindTransfer(const std::optional<SwitchVersion>& version) {
  if (!version) return true;
  return version->systemId == 13 || version->major >= 3 ||
         (version->major == 2 && version->minor >= 60);
}

// OrbitName writes this prefix and OrbitNumber recognises it; it tells a call parked in an orbit
// from one parked at a station, as both keep their place in the holder text.
constexpr const char* kOrbitPrefix = "orbit ";
// The orbit a parked call's holder names, or -1 for a station that holds it.
int OrbitNumber(const std::string& holder) {
  const std::string prefix = kOrbitPrefix;
  if (holder.compare(0, prefix.size(), prefix) != 0) return -1;
  // "orbit 12" gives 12; a prefix with no number behind it gives 0, not -1.
  return std::atoi(holder.c_str() + prefix.size());
}

// Orbit record: the orbit, the mode (1 parked), the orbit's number as digit codes in four bytes,
// the parked party's number in twenty and its name in twenty, blanks where there is nothing.
constexpr std::size_t kOrbitRecordBytes = 46;
// The fields follow one another without gaps: 2 + 4 = 6, 6 + 20 = 26, and 26 + 20 = 46, the
// record's size.
constexpr std::size_t kOrbitNumberAt = 2;
constexpr std::size_t kParkedNumberAt = 6;
constexpr std::size_t kParkedNameAt = 26;
constexpr std::size_t kOrbitTextBytes = 20;

}  // namespace

std::string OrbitName(int orbit) { return kOrbitPrefix + std::to_string(orbit); }

Bytes OrbitStatusEvent(const std::string& device, const OrbitState& state, bool more) {
  Bytes payload{'Q', 0x00, 0x00};
  const Bytes field = DeviceField(device);
  payload.insert(payload.end(), field.begin(), field.end());
  // The last byte is 1 while further records follow, 0 on the final or single one.
  payload.insert(payload.end(), {0x00, 'p', 0x01, static_cast<std::uint8_t>(more ? 1 : 0)});
  // Filled with blanks first, so short texts and a free orbit's text fields need no padding later.
  Bytes record(kOrbitRecordBytes, ' ');
  record[0] = static_cast<std::uint8_t>(state.orbit);
  record[1] = state.parked ? 1 : 0;
  char code[8];
  // Orbit 7 becomes "007"; the remainder keeps the text to three digits, which leaves room in the
  // four-byte field.
  std::snprintf(code, sizeof code, "%03d", state.orbit % 1000);
  const Bytes number = DeviceField(state.parked ? code : "");
  std::copy(number.begin(), number.end(), record.begin() + kOrbitNumberAt);
  if (state.parked) {
    const auto put = [&](const std::string& text, std::size_t at) {
      // Cut at 20 bytes, or a long number would run into the name and a long name past the end of
      // the record.
      std::copy_n(text.begin(), std::min(text.size(), kOrbitTextBytes), record.begin() + at);
    };
    put(state.number, kParkedNumberAt);
    put(state.name, kParkedNameAt);
  }
  payload.insert(payload.end(), record.begin(), record.end());
  return payload;
}

// --- The call model's operations for the commands -----------------------------------------------

std::string CallModel::OffHook(const std::string& station) {
  // Held over both the event and the change of state, because late answers run on threads of their
  // own and could otherwise slip in between.
  std::lock_guard guard(m_lock);
  Send(InitiatedEvent(station));
  m_dialTone.push_back(station);
  return {};
}

std::string CallModel::ConsultHold(const std::string& station) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Connected);
  if (!call) return "no connected call at " + station;
  Send(HeldEvent(station, OtherOf(*call, station), 0));
  // ConsultHeld is kept apart from Held: IsConsulting and SwapBack look for the first, while
  // RetrieveParty, TransferHeld and TakeHeldTrunk accept just the second.
  call->state = State::ConsultHeld;
  call->holder = station;
  Send(InitiatedEvent(station));
  m_dialTone.push_back(station);
  return {};
}

// The lock is released on return, so the operation chosen by this result has to look up the call
// again itself, as SwapBack does.
bool CallModel::IsConsulting(const std::string& station) {
  std::lock_guard guard(m_lock);
  return Find(station, State::ConsultHeld) != nullptr;
}

// Ends the consultation leg, if one was dialled, and reconnects the station with the party it had
// put on hold.
std::string CallModel::SwapBack(const std::string& station) {
  std::lock_guard guard(m_lock);
  Entry* held = Find(station, State::ConsultHeld);
  if (!held) return "no consultation at " + station;
  const std::string party = OtherOf(*held, station);
  // A station that has not dialled yet has dial tone but no second call, so this may be all there
  // is to undo.
  m_dialTone.erase(std::remove(m_dialTone.begin(), m_dialTone.end(), station), m_dialTone.end());
  for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
    // The consultation leg: ringing, talking, or hearing the target busy.
    if (it->from != station || (it->state != State::Ringing && it->state != State::Connected &&
                                it->state != State::Busy)) {
      continue;
    }
    Send(OnHookEvent(station, it->to));
    // A station still ringing gets an on-hook event of its own; a trunk does not, nor does a party
    // that was talking or busy.
    if (it->state == State::Ringing && !IsTrunk(it->to)) Send(OnHookEvent(it->to, station));
    m_calls.erase(it);
    // The erase invalidates the iterator, so the loop must end here.
    break;
  }
  // The erase may also have invalidated the earlier pointer, so the held call is looked up afresh
  // before it is changed.
  held = Find(station, State::ConsultHeld);
  Send(RetrievedEvent(station, party));
  held->state = State::Connected;
  held->holder.clear();
  return {};
}

std::string CallModel::RetrieveParty(const std::string& station, const std::string& party) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    // A station can hold several calls; the party decides which one comes back.
    if (call.state != State::Held || call.holder != station || OtherOf(call, station) != party) {
      continue;
    }
    Send(RetrievedEvent(station, party));
    call.state = State::Connected;
    call.holder.clear();
    return {};
  }
  return "no call of " + party + " held at " + station;
}

std::string CallModel::Redirect(const std::string& station, const std::string& target) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Ringing || call.to != station) continue;
    // Sent before the entry changes: first the call leaves this station, then it is delivered at
    // the target. The call stays in the ringing state throughout.
    Send(DivertedEvent(station, call.from, target, 0));
    Delivered delivered;
    delivered.calling = call.from;
    delivered.alerting = target;
    Send(DeliveredEvent(delivered));
    call.to = target;
    return {};
  }
  return "no call ringing at " + station;
}

std::string CallModel::ParkToOrbit(const std::string& station, const std::string& orbit) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Connected);
  if (!call) return "no connected call at " + station;
  const std::string party = OtherOf(*call, station);
  Send(HeldEvent(station, party, 1));
  Send(OnHookEvent(station, station));
  // The entry is turned so that from is the parked party, whichever side placed the call. Both
  // unpark operations and OrbitOf rely on that. The party was copied first because OtherOf reads
  // these fields.
  call->from = party;
  call->to = station;
  call->state = State::Parked;
  call->holder = orbit;
  // Must follow the changes above, since the report is built from the entries and would still show
  // the orbit as free.
  ReportOrbit(station, OrbitNumber(orbit));
  return {};
}

std::string CallModel::UnparkFromOrbit(const std::string& station, const std::string& orbit) {
  std::lock_guard guard(m_lock);
  // The orbit's name stands where a station's number is passed elsewhere; it must be spelt just as
  // ParkToOrbit stored it in holder.
  Entry* call = Find(orbit, State::Parked);
  if (!call) return "nothing parked in " + orbit;
  Send(ParkedCallRetrievalEvent(station, call->from));
  call->to = station;
  call->state = State::Connected;
  call->holder.clear();
  // The call is no longer parked by now, so the report shows the orbit as free.
  ReportOrbit(station, OrbitNumber(orbit));
  return {};
}

void CallModel::ReportOrbits() {
  {
    // Locked in a block of its own, so that the model's lock is free again before the handler is
    // registered with the exchange. Until the flag is set, ReportOrbit sends nothing.
    std::lock_guard guard(m_lock);
    m_reportOrbits = true;
  }
  m_exchange.OnQuery('p', [this](TestExchange&, const Bytes& query) {
    const std::string device = DeviceFieldText(query, kOwnDevice);
    // A snapshot taken once, so the lock is not held while the records go out.
    const std::vector<OrbitState> orbits = Orbits();
    // The loop variable has to be a reference: the mark for further records compares its address
    // with that of the last element.
    for (const OrbitState& orbit : orbits)
      m_exchange.Send(OrbitStatusEvent(device, orbit, &orbit != &orbits.back()));
  });
}

std::vector<OrbitState> CallModel::Orbits() const {
  std::lock_guard guard(m_lock);
  std::vector<OrbitState> orbits;
  // Free orbits are included, so the answer to a query covers the whole range from 0 to kOrbits -
  // 1.
  for (int orbit = 0; orbit < kOrbits; ++orbit) orbits.push_back(OrbitOf(orbit));
  return orbits;
}

// The caller holds m_lock; this function does not take it.
OrbitState CallModel::OrbitOf(int orbit) const {
  OrbitState state;
  state.orbit = orbit;
  for (const Entry& call : m_calls) {
    // A call parked at a station yields -1 here and so matches no orbit.
    if (call.state != State::Parked || OrbitNumber(call.holder) != orbit) continue;
    state.parked = true;
    // The caller's number is preferred when the entry has one; otherwise the parked device's
    // number stands in.
    state.number = call.caller.empty() ? call.from : call.caller;
    state.name = call.name;
  }
  return state;
}

void CallModel::ReportOrbit(const std::string& device, int orbit) {
  // An orbit outside the range, or the -1 of a holder that is no orbit, is left unreported
  // although the call itself is parked. The caller holds m_lock.
  if (m_reportOrbits && orbit >= 0 && orbit < kOrbits)
    Send(OrbitStatusEvent(device, OrbitOf(orbit), false));
}

std::string CallModel::RemoveFromConference(const std::string& station, const std::string& party) {
  std::lock_guard guard(m_lock);
  Entry* conference = Find(station, State::Conference);
  if (!conference || (conference->from != party && conference->to != party)) {
    return party + " is not in a conference of " + station;
  }
  Send(OnHookEvent(party, station));
  // The member who stays, read before the entry is rewritten.
  const std::string stays = OtherOf(*conference, party);
  // With 200 removing 201 from an entry between 201 and 202, stays is 202 and the entry becomes an
  // ordinary connected call from 200 to 202.
  conference->from = station;
  conference->to = stays;
  conference->state = State::Connected;
  conference->holder.clear();
  return {};
}

std::string CallModel::TakeHeldTrunk(const std::string& station, const std::string& trunk) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    // The holder is not compared, so a station can take a trunk that another one holds.
    if (call.state != State::Held || (call.from != trunk && call.to != trunk)) continue;
    Bytes payload = EventHeader('h', DeviceField(station), 0);
    const Bytes trunkField = DeviceField(trunk);
    payload.insert(payload.end(), trunkField.begin(), trunkField.end());
    Send(payload);
    // The trunk becomes the calling side even if the call had gone out on it.
    call.from = trunk;
    call.to = station;
    call.state = State::Connected;
    call.holder.clear();
    return {};
  }
  return "no held call of " + trunk;
}

std::string CallModel::TransferHeld(const std::string& station, const std::string& party,
                                    const std::string& target) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    if (call.state != State::Held || call.holder != station) continue;
    // An empty party accepts the first call this station holds.
    if (!party.empty() && OtherOf(call, station) != party) continue;
    const std::string held = OtherOf(call, station);
    // The exchange rings the number from the station, then hands that leg to the held party.
    Delivered delivered;
    delivered.calling = station;
    delivered.alerting = target;
    Send(DeliveredEvent(delivered));
    Send(TransferredEvent(station, held, target));
    // If 200 holds 201 and the target is 202, the events name 200 calling 202 and then the
    // transfer, and the entry is left ringing from 201 to 202.
    call.from = held;
    call.to = target;
    call.state = State::Ringing;
    call.holder.clear();
    call.transferredBy = station;
    return {};
  }
  return "no held call at " + station;
}

std::string CallModel::PagePark(const std::string& station, int zone) {
  std::lock_guard guard(m_lock);
  Entry* call = Find(station, State::Connected);
  if (!call) return "no connected call at " + station;
  const std::string party = OtherOf(*call, station);
  Send(PageParkedEvent(station, party, zone));
  // Parked at the paging station, which keeps it until someone takes it from there.
  call->from = party;
  call->to = station;
  call->state = State::Parked;
  // A station as holder means no orbit report; the call is taken back through UnparkFromStation.
  call->holder = station;
  return {};
}

std::string CallModel::UnparkFromStation(const std::string& station, const std::string& parked) {
  std::lock_guard guard(m_lock);
  for (Entry& call : m_calls) {
    // The search goes by the parked party's number, not by the place where the call is parked.
    if (call.state != State::Parked || call.from != parked) continue;
    Send(ParkedCallRetrievalEvent(station, parked));
    call.to = station;
    call.state = State::Connected;
    call.holder.clear();
    return {};
  }
  return "no parked call of " + parked;
}

// Goes by the order of the device table. Without a trunk the result is empty, which Answer turns
// into a failure.
std::string CallModel::FirstTrunk() const {
  for (const Device& device : m_exchange.Devices()) {
    if (device.type == kAnalogTrunk || device.type == kIsdnTrunk) return device.number;
  }
  return {};
}

bool CallModel::IsDevice(const std::string& number) const {
  const std::vector<Device> devices = m_exchange.Devices();
  return std::any_of(devices.begin(), devices.end(),
                     [&](const Device& device) { return device.number == number; });
}

// --- The answers -----------------------------------------------------------------------------

CallControlAnswers::CallControlAnswers(TestExchange& exchange, CallModel& calls)
    : m_exchange(exchange), m_calls(calls) {}

CallControlAnswers::~CallControlAnswers() {
  std::vector<std::thread> late;
  {
    std::lock_guard guard(m_lock);
    // Moved out under the lock and joined outside it, so that Take is not blocked for the length
    // of a delay.
    late.swap(m_late);
  }
  // The threads use this object, and destroying a joinable std::thread terminates the program, so
  // destruction waits out the delays still running.
  for (std::thread& thread : late) thread.join();
}

void CallControlAnswers::Install() {
  for (const char letter : kLetters) {
    m_exchange.OnCommand(letter, [this](TestExchange&, const Bytes& command) { Take(command); });
  }
  // Registering one sub-code leaves the other station settings to their own handlers. Take still
  // sees the letter 'S', so a fault set for 'S' affects follow-me alone.
  m_exchange.OnStationSetting(kFollowMe,
                              [this](TestExchange&, const Bytes& command) { Take(command); });
  m_calls.SetExtraVerbs([this](const std::string& verb, std::istream& arguments, bool* known) {
    return Run(verb, arguments, known);
  });
}

void CallControlAnswers::Refuse(char letter, int reason) {
  std::lock_guard guard(m_lock);
  // A letter has one fault at a time: a new one replaces the old, and it applies to each such
  // command until Normal removes it.
  m_faults[letter] = {Fault::Kind::Refuse, reason, {}};
}
void CallControlAnswers::Late(char letter, Milliseconds delay) {
  std::lock_guard guard(m_lock);
  m_faults[letter] = {Fault::Kind::Late, 0, delay};
}
void CallControlAnswers::Never(char letter) {
  std::lock_guard guard(m_lock);
  m_faults[letter] = {Fault::Kind::Never, 0, {}};
}
void CallControlAnswers::Normal(char letter) {
  std::lock_guard guard(m_lock);
  m_faults.erase(letter);
}

std::string CallControlAnswers::Run(const std::string& verb, std::istream& in, bool* known) {
  *known = true;
  std::string letter;
  in >> letter;
  // A missing or longer word is an error for the four verbs handled here. For another verb known
  // becomes false, and the empty text then does not mean success.
  if (letter.size() != 1) {
    *known = verb == "refuse" || verb == "late" || verb == "never" || verb == "normal";
    return *known ? verb + ": give one command letter" : std::string();
  }
  if (verb == "refuse" || verb == "late") {
    long value = -1;
    // "refuse D 17" is rejected, while "late D 500" is a delay of 500 ms; delays have no upper
    // limit here.
    if (!(in >> value) || value < 0 || (verb == "refuse" && value > kLastFailureReason)) {
      return verb + ": wrong arguments";
    }
    if (verb == "refuse") {
      Refuse(letter[0], static_cast<int>(value));
    } else {
      Late(letter[0], Milliseconds(value));
    }
    return {};
  }
  if (verb == "never") {
    Never(letter[0]);
    return {};
  }
  if (verb == "normal") {
    Normal(letter[0]);
    return {};
  }
  *known = false;
  return {};
}

void CallControlAnswers::Take(const Bytes& command) {
  const char letter = static_cast<char>(At(command, 1));
  std::optional<Fault> fault;
  {
    std::lock_guard guard(m_lock);
    // The fault is copied, so the lock is free before anything is sent or the call model runs.
    if (auto it = m_faults.find(letter); it != m_faults.end()) fault = it->second;
  }
  if (!fault) {
    // The text serves as a yes or no: the client gets a failure event with reason 0, whatever the
    // text says.
    if (!Answer(command).empty()) {
      m_exchange.Send(FailedEvent(DeviceAt(command, kOwnDevice), 0, {}));
    }
    return;
  }
  switch (fault->kind) {
    case Fault::Kind::Refuse:
      // Answer is not called, so a refused command leaves the calls as they were.
      m_exchange.Send(FailedEvent(DeviceAt(command, kOwnDevice), fault->reason, {}));
      return;
    // Neither an event nor a failure goes out, and the call model does not learn of the command.
    case Fault::Kind::Never: return;
    case Fault::Kind::Late: {
      std::lock_guard guard(m_lock);
      // A separate thread keeps the exchange reading, so a later command can overtake this one.
      // The command is copied because the handler's reference need not outlive the call. Threads
      // stay in the list, even finished ones, until the destructor joins them.
      m_late.emplace_back([this, command, delay = fault->delay] {
        std::this_thread::sleep_for(delay);
        // Judged against the calls as they stand after the delay, not when the command came in.
        if (!Answer(command).empty()) {
          m_exchange.Send(FailedEvent(DeviceAt(command, kOwnDevice), 0, {}));
        }
      });
      return;
    }
  }
}

// An empty text means the operation was carried out; anything else makes Take send the failure
// event.
std::string CallControlAnswers::Answer(const Bytes& command) {
  const char letter = static_cast<char>(At(command, 1));
  const std::string own = DeviceAt(command, kOwnDevice);
  // Decoded for each command but a device number just for those with a second field; for 'D' or
  // 'L' the same bytes are the count and the digits.
  const std::string second = DeviceAt(command, kSecondDevice);
  // A dialled number that is no device goes out on the first trunk.
  const auto target = [&](const std::string& digits) {
    return m_calls.IsDevice(digits) ? digits : m_calls.FirstTrunk();
  };
  switch (letter) {
    case 'D': {
      const std::string digits = DigitsAt(command, kArguments);
      const std::string to = target(digits);
      if (to.empty()) return "no trunk for " + digits;
      // If 201 is a device, "201" rings it and the third argument is empty. If "0123" is none and
      // the first trunk is 700, the call goes to 700 with "0123" passed along.
      return m_calls.Dial(own, to, to == digits ? std::string() : digits);
    }
    case 'L': {
      const std::string digits = DigitsAt(command, kArguments);
      if (digits.empty()) {
        // Without digits the command toggles: the first puts the call on consultation hold, the
        // next returns to it.
        return m_calls.IsConsulting(own) ? m_calls.SwapBack(own) : m_calls.ConsultHold(own);
      }
      const std::string to = target(digits);
      if (to.empty()) return "no trunk for " + digits;
      // A consultation with digits is a blind transfer; older exchanges wait for the
      // station's on-hook to carry it out.
      if (CompletesBlindTransfer(m_exchange.CurrentSwitchVersion())) {
        return m_calls.BlindTransfer(own, to);
      }
      return m_calls.Consult(own, to);
    }
    case 'F': return m_calls.Answer(own);
    case 'N':
      // During a consultation going on-hook completes the transfer, which is how a consultation
      // dialled by 'L' on an older version is carried out. 'O' hangs up in either case.
      if (m_calls.IsConsulting(own)) return m_calls.Transfer(own);
      return m_calls.Hangup(own);
    case 'O': return m_calls.Hangup(own);
    case 'H': return m_calls.Hold(own);
    case 'R': return m_calls.RetrieveParty(own, second);
    case 'T': return m_calls.Transfer(own);
    case 'f': return m_calls.ConsultHold(own);
    case 'C': return m_calls.Conference(own);
    case 'n': return m_calls.RemoveFromConference(own, second);
    case 'P': return m_calls.Pickup(own, second);
    case 'V': {
      // The digits come after a second device field that this command does not use.
      const std::string digits = DigitsAt(command, kSecondDevice + kDeviceBytes);
      return m_calls.Redirect(own, digits);
    }
    case 'z': {
      // Byte 9 chooses the direction, 'p' to park and anything else to retrieve; byte 10 is the
      // orbit, so 5 there means "orbit 5".
      const std::string orbit = OrbitName(At(command, kArguments + 1));
      if (At(command, kArguments) == 'p') return m_calls.ParkToOrbit(own, orbit);
      return m_calls.UnparkFromOrbit(own, orbit);
    }
    case 'h': return m_calls.TakeHeldTrunk(own, second);
    case 'p': return m_calls.Park(own, second);
    case 'G': return m_calls.GroupPickup(own);
    case 't': {
      // The second field names the number to ring, the digits after it the held party.
      if (!m_calls.IsDevice(second)) return "no device " + second;
      // A command without the held party's digits passes an empty number, and TransferHeld then
      // takes the station's first held call.
      return m_calls.TransferHeld(own, DeviceAt(command, kTransferDestination), second);
    }
    case 'r': return m_calls.UnparkFromStation(own, second);
    case 'E': {
      const int zone = At(command, kArguments);
      // Zones run from 0 to 11; a command too short to name one pages zone 0.
      if (zone > 11) return "no page zone " + std::to_string(zone);
      return m_calls.PagePark(own, zone);
    }
    case 'q': return m_calls.SeizeTrunk(own);
    case 'M': return m_calls.DialOnSeizedTrunk(own, DigitsAt(command, kArguments));
    case 'W': return m_calls.CampOn(own);
    case 'd': return m_calls.Intrude(own, second);
    case 'S': return m_calls.FollowMe(own, DeviceAt(command, kFollowMeDestination));
    default: return "no answer for command " + std::string(1, letter);
  }
}

}  // namespace exchange
