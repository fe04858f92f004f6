// The test exchange's answers to the station feature commands: each changes the station's
// state as the exchange would and sends the event that the provider's waiting step reads.
#include <algorithm>
#include <cstdlib>

#include "exchange/station_data.h"

namespace exchange {

namespace {

// Command payloads: 0x02, the letter, two unused bytes, the own device at 4, the line byte at 8,
// the arguments from 9.
constexpr std::size_t kLineAt = 8;
// For a station setting the setting's letter is at 9, its value at 10 and, where it has one, the
// other device's field from 11.
constexpr std::size_t kArgsAt = 9;

constexpr int kConfiraDispatchGroups = 22;
constexpr int kConfiraExecStatus = 26;
constexpr int kConfiraAllExecStatus = 34;

// The forward type that means no forwarding; the station's forward device is emptied with it.
constexpr std::uint8_t kForwardNone = 16;

// What the message commands are answered with when the exchange takes them.
constexpr int kAccepted = 1;
constexpr std::size_t kMessageLengthAt = 14;
constexpr std::size_t kMessageTextAt = 16;
constexpr int kMessageBroadcast = 1;

std::string Own(const Bytes& payload) { return DeviceFieldText(payload, 4); }

// A byte past the end reads as 0, so a command cut short counts as one with zero arguments: a 'D'
// setting without its value turns do-not-disturb off.
std::uint8_t ByteAt(const Bytes& payload, std::size_t at) {
  return at < payload.size() ? payload[at] : 0;
}

// Events lack the leading 0x02 of the commands, so everything sits one byte earlier: the device
// field from 3, the line at 7 and the body from 8.
Bytes Event(char letter, const std::string& device, std::uint8_t line, const Bytes& body) {
  Bytes payload{static_cast<std::uint8_t>(letter), 0x00, 0x00};
  const Bytes field = DeviceBytes(device);
  payload.insert(payload.end(), field.begin(), field.end());
  payload.push_back(line);
  payload.insert(payload.end(), body.begin(), body.end());
  return payload;
}

// The device goes out twice, once in the header and once in the body after the lock state.
Bytes LockEvent(const std::string& device, std::uint8_t line, int lockState) {
  Bytes body{static_cast<std::uint8_t>(lockState)};
  const Bytes field = DeviceBytes(device);
  body.insert(body.end(), field.begin(), field.end());
  return Event('K', device, line, body);
}

// The vacant message event: number less 1, the text's length and its digit codes.
Bytes VacantEvent(const std::string& device, std::uint8_t line, const StationState& state) {
  // Message 0 wraps to 0xFF here, while message 1 goes out as 0.
  Bytes body{static_cast<std::uint8_t>(state.vacantMessage - 1),
             static_cast<std::uint8_t>(state.vacantText.size())};
  const Bytes digits = DeviceBytes(state.vacantText);
  // At most 16 digit codes are sent, and a position that DeviceBytes gives no code for goes out as
  // 0xFF.
  for (std::size_t i = 0; i < state.vacantText.size() && i < 16; ++i)
    body.push_back(i < digits.size() ? digits[i] : 0xFF);
  return Event('X', device, line, body);
}

}  // namespace

// Runs change on the station's state with m_lock held, so change should only touch the state; the
// callers send their events after this returns. A station not yet in the table is added with a
// default state by the lookup.
template <class Change>
void StationExchange::Update(const std::string& device, Change change) {
  std::lock_guard lock(m_lock);
  change(m_data.stations[device]);
}

// Works on a copy of the state taken under the lock, so that the lock is free again before
// anything is sent. Letters without a case of their own, such as the 'F', 'D' and 'N' of the
// settings, go on to SendStatus.
void StationExchange::SendStationValue(const std::string& device, char what) {
  const StationState state = [&] {
    std::lock_guard lock(m_lock);
    return m_data.stations[device];
  }();
  switch (what) {
    case 'K': m_exchange.Send(LockEvent(device, 0, state.lockState)); break;
    case 'X': m_exchange.Send(VacantEvent(device, 0, state)); break;
    case 'Q':
      m_exchange.Send(
          QueryEvent(device, 'Q', {static_cast<std::uint8_t>(state.voiceMailAutoAnswer)}));
      break;
    case 'w':
      m_exchange.Send(QueryEvent(device, 'w', {static_cast<std::uint8_t>(state.dayNight)}));
      break;
    default: SendStatus(device, what); break;
  }
}

void StationExchange::SendSpecificGroup(const std::string& device, const std::string& group) {
  // A group is named by its place in the table, counted from 1.
  const std::vector<StationGroup> groups = Data().groups;
  // Text that is empty or does not start with a number gives 0, which is answered like an index
  // past the table, with 23 zero bytes. Group "2" is groups[1].
  const int index = std::atoi(group.c_str());
  if (index < 1 || index > static_cast<int>(groups.size())) {
    m_exchange.Send(QueryEvent(device, 'h', Bytes(23, 0x00)));
    return;
  }
  SendGroup(device, 'h', index, groups[static_cast<std::size_t>(index - 1)], 10);
}

// Picks the programming table that belongs to the message id; an id other than these three gets no
// answer from here.
void StationExchange::AnswerFeatureConfira(const std::string& device, int messageId,
                                           const StationProgramming& programming) {
  switch (messageId) {
    case kConfiraDispatchGroups: SendConfira(device, messageId, programming.dispatchGroups); break;
    case kConfiraExecStatus: SendConfira(device, messageId, programming.execStatus); break;
    case kConfiraAllExecStatus: SendConfira(device, messageId, programming.allExecStatus); break;
    default: break;
  }
}

// Carries out one 'S' command: the setting's letter picks the case, Update stores the value, and
// the answer is sent from the state as it then stands. An unknown letter changes nothing and is
// not answered.
void StationExchange::AnswerStationSetting(const Bytes& command) {
  const std::string device = Own(command);
  const std::uint8_t line = ByteAt(command, kLineAt);
  const std::uint8_t value = ByteAt(command, kArgsAt + 1);
  switch (ByteAt(command, kArgsAt)) {
    case 'F':
      Update(device, [&](StationState& state) {
        state.forwardType = value;
        // The device field of the command is ignored when forwarding is turned off, so no old
        // target stays behind.
        state.forwardDevice = value == kForwardNone ? "" : DeviceFieldText(command, kArgsAt + 2);
      });
      // Told before the answer, so that whoever reads the answer finds the change made.
      if (m_forwardObserver) m_forwardObserver(device, value);
      SendStationValue(device, 'F');
      break;
    case 'D':
      Update(device, [&](StationState& state) { state.dnd = value != 0; });
      SendStationValue(device, 'D');
      break;
    case 'M': {
      // The message waits at the other station, from this one.
      const std::string target = DeviceFieldText(command, kArgsAt + 2);
      // The sender is removed first and then added again if the value is not 0. So it is listed
      // once however often the message is set, a repeat moves it to the end, and clearing a
      // message that was not there does no harm.
      Update(target, [&](StationState& state) {
        auto& senders = state.messageSenders;
        senders.erase(std::remove(senders.begin(), senders.end(), device), senders.end());
        if (value != 0) senders.push_back(device);
      });
      SendStatus(target, 'M');
      break;
    }
    case 'B': {
      const std::string other = DeviceFieldText(command, kArgsAt + 2);
      // The callback is kept at the station that asked for it, unlike the waiting message above,
      // and by the same remove-then-add it is held once for each other party.
      Update(device, [&](StationState& state) {
        auto& callbacks = state.callbacks;
        callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), other), callbacks.end());
        if (value != 0) callbacks.push_back(other);
      });
      Bytes body{value};
      const Bytes field = DeviceBytes(other);
      body.insert(body.end(), field.begin(), field.end());
      // Called after Update has released the lock and before the event goes out, so the observer's
      // work is done when the event is read.
      if (m_callbackObserver) m_callbackObserver(device, other, value != 0);
      m_exchange.Send(Event('B', device, line, body));
      break;
    }
    case 'O':
    case 'U':
    case 'R':
      // The station goes off-hook towards voice mail.
      m_exchange.Send(Event('I', device, line, {}));
      break;
    case 'Q':
      Update(device, [&](StationState& state) { state.voiceMailAutoAnswer = value; });
      SendStationValue(device, 'Q');
      break;
    case 'N':
      Update(device, [&](StationState& state) { state.voiceMailRecord = value; });
      SendStationValue(device, 'N');
      break;
    case 'w':
      Update(device, [&](StationState& state) { state.dayNight = value; });
      SendStationValue(device, 'w');
      break;
    default: break;
  }
}

// Returns how many stations the message was sent to, 0 if the target is unknown or not registered.
// A broadcast ignores target and skips the sender; with any other kind the station must equal
// target. The names are collected under the lock and the events sent after it is released.
int StationExchange::DeliverMessage(const std::string& sender, int kind, const std::string& target,
                                    const std::string& text) {
  std::vector<std::string> reached;
  {
    std::lock_guard lock(m_lock);
    for (const auto& [station, state] : m_data.stations) {
      const bool addressed = kind == kMessageBroadcast ? station != sender : station == target;
      if (addressed && state.imRegistered) reached.push_back(station);
    }
  }
  for (const std::string& station : reached)
    m_exchange.Send(
        InstantMessageEvent(station, sender, kind, text, static_cast<int>(text.size())));
  return static_cast<int>(reached.size());
}

// Registers the handlers that lead into the methods above. They capture this, so the
// StationExchange must outlive the exchange's use of them.
void StationExchange::AnswerFeatureCommands() {
  m_exchange.OnCommand(
      'S', [this](TestExchange&, const Bytes& command) { AnswerStationSetting(command); });
  m_exchange.OnCommand('K', [this](TestExchange&, const Bytes& command) {
    const std::string device = Own(command);
    const int option = ByteAt(command, kArgsAt);
    Update(device, [&](StationState& state) { state.lockState = option; });
    m_exchange.Send(LockEvent(device, ByteAt(command, kLineAt), option));
  });
  m_exchange.OnCommand('X', [this](TestExchange&, const Bytes& command) {
    const std::string device = Own(command);
    Update(device, [&](StationState& state) { state.vacantMessage = ByteAt(command, kArgsAt); });
    SendStationValue(device, 'X');
  });
  m_exchange.OnCommand('7', [this](TestExchange&, const Bytes& command) {
    const std::string device = Own(command);
    int result = 0;
    // The result is whatever the station's state is set up to give, so a refusal can be played by
    // setting imResult to something other than 1.
    Update(device, [&](StationState& state) { result = state.imResult; });
    m_exchange.Send(
        Event('7', device, ByteAt(command, kLineAt), {static_cast<std::uint8_t>(result)}));
    // The sender has its result before any message event goes out, and a refused message reaches
    // nobody.
    if (result != kAccepted) return;
    // The kind at 9, the target's field at 10, the text's length at 14 and the text from 16.
    const std::size_t length =
        std::size_t{ByteAt(command, kMessageLengthAt)} << 8 | ByteAt(command, kMessageLengthAt + 1);
    // Both ends are clamped to the command. With 21 bytes and a length of 5 the text is bytes 16
    // to 20; a length of 50 still stops at 21. A command shorter than 16 bytes gives at and end
    // the same value, so the text is empty.
    const std::size_t at = std::min(command.size(), kMessageTextAt);
    std::size_t end = std::min(command.size(), kMessageTextAt + length);
    // The text ends at its first zero, which the console sends with it.
    end =
        static_cast<std::size_t>(std::find(command.begin() + static_cast<std::ptrdiff_t>(at),
                                           command.begin() + static_cast<std::ptrdiff_t>(end), 0) -
                                 command.begin());
    DeliverMessage(device, ByteAt(command, kArgsAt), DeviceFieldText(command, kArgsAt + 1),
                   std::string(command.begin() + static_cast<std::ptrdiff_t>(at),
                               command.begin() + static_cast<std::ptrdiff_t>(end)));
  });
  // Registering and unregistering for instant messages are both answered by the register event.
  for (const char letter : {'9', '8'}) {
    m_exchange.OnCommand(letter, [this, letter](TestExchange&, const Bytes& command) {
      const std::string device = Own(command);
      int result = 0;
      Update(device, [&](StationState& state) {
        // The registration changes only when the result is 1; after any other result the station
        // stays as it was. Command '9' registers and '8' unregisters.
        result = state.imRegisterResult;
        if (result == kAccepted) state.imRegistered = letter == '9';
      });
      m_exchange.Send(
          Event('9', device, ByteAt(command, kLineAt), {static_cast<std::uint8_t>(result)}));
    });
  }
  // The group's number comes as a device field at 10, after the one byte at 9 that is not read
  // here.
  m_exchange.OnQuery('h', [this](TestExchange&, const Bytes& query) {
    SendSpecificGroup(Own(query), DeviceFieldText(query, kArgsAt + 1));
  });
  // The status queries of the lock, the vacant message, auto answer ('P') and day/night ('U').
  m_exchange.OnQuery('K', [this](TestExchange&, const Bytes& q) { SendStationValue(Own(q), 'K'); });
  m_exchange.OnQuery('X', [this](TestExchange&, const Bytes& q) { SendStationValue(Own(q), 'X'); });
  m_exchange.OnQuery('P', [this](TestExchange&, const Bytes& q) { SendStationValue(Own(q), 'Q'); });
  m_exchange.OnQuery('U', [this](TestExchange&, const Bytes& q) { SendStationValue(Own(q), 'w'); });
}

}  // namespace exchange
