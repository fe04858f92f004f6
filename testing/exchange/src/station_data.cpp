/*
 * Builds event payloads from stored station data and sends them through m_exchange, either on
 * direct calls or as answers to commands. AnswerStatusQueries registers the handlers; each reads
 * the device from the command and calls the matching Send method. Those methods copy what they
 * need from m_data under m_lock and send after releasing it, so a slow send does not hold up
 * SetData. QueryEvent and ConfiraEvent lay out the two main event forms, and long data is spread
 * over several events with a mark that tells whether more follow.
 */
#include "exchange/station_data.h"

#include <algorithm>

namespace exchange {

// Declared ahead of its definition because DeviceOf needs it.
std::string DeviceFieldText(const Bytes& payload, std::size_t offset);

namespace {

constexpr std::size_t kDeviceBytes = 4;
constexpr std::size_t kGroupHeadBytes = 22;
// Room for the 22 head bytes and ten members of 4 bytes: 22 + 40 = 62.
constexpr std::size_t kGroupSegmentBytes = 62;
constexpr std::size_t kGroupListRecordBytes = 15;
constexpr std::size_t kGroupListPerSegment = 6;
// Bytes 0 to 134; the optional extra bytes follow from 135, which makes 231 in all.
constexpr std::size_t kSnapshotBytes = 135;
constexpr std::size_t kSnapshotExtraBytes = 96;
constexpr std::uint8_t kLastSegment = 0xE0;

// Programming-service message ids of the requests and of their answers.
constexpr int kLoginRequest = 3;
constexpr int kLoginAnswer = 4;
constexpr std::uint8_t kLoginRefused = 1;
constexpr std::size_t kPasscodeAt = 20;
constexpr int kStationInfo = 7;
constexpr int kSpeedDials = 13;
constexpr int kKeyPrograms = 14;
// Here the answer has an id of its own, as with the login; station info, speed dials and key
// programs are answered under the id of the request.
constexpr int kMessagesRequest = 19;
constexpr int kMessagesAnswer = 18;

// A character that is no digit, '*' or '#' gets 0xFF, the same value as the padding, so it
// vanishes when read back: "1a2" becomes 01 FF 02 and DeviceFieldText returns "12".
std::uint8_t DigitCode(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c == '*') return 0x0A;
  if (c == '#') return 0x0B;
  return 0xFF;
}

// The two arguments must be different vectors, since insert may not take iterators into its own
// target.
void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// High byte first: 300 goes out as 01 2C. Bits above the lower 16 are dropped.
void PutWord(Bytes& to, int value) {
  to.push_back(static_cast<std::uint8_t>(value >> 8));
  to.push_back(static_cast<std::uint8_t>(value));
}

// Digit codes of text in a field of size bytes, 0xFF behind them.
void PutDigits(Bytes& payload, std::size_t offset, std::size_t size, const std::string& text) {
  // Text longer than the field is cut. The caller must have sized the payload to reach offset +
  // size, as nothing here grows it.
  for (std::size_t i = 0; i < size; ++i)
    payload[offset + i] = i < text.size() ? DigitCode(text[i]) : 0xFF;
}

// Writes a count byte and then one 4-byte slot per number, dropping numbers past the limit. Slots
// behind the count keep what the payload held. The payload needs 1 + 4 * limit bytes from countAt:
// in the snapshot, five senders at 61 fill up to byte 81 and ten callbacks at 82 fill up to byte
// 122, just before the name.
void PutEntries(Bytes& payload, std::size_t countAt, std::size_t limit,
                const std::vector<std::string>& numbers) {
  const std::size_t count = std::min(numbers.size(), limit);
  payload[countAt] = static_cast<std::uint8_t>(count);
  for (std::size_t i = 0; i < count; ++i)
    PutDigits(payload, countAt + 1 + kDeviceBytes * i, kDeviceBytes, numbers[i]);
}

// Commands carry the device at byte 4, one byte later than the events built here, which have it at
// 3.
std::string DeviceOf(const Bytes& command) { return DeviceFieldText(command, 4); }

Bytes Joined(Bytes first, const Bytes& second) {
  Append(first, second);
  return first;
}

// The index takes two bytes, so record 1 starts with 00 01. Index 0 is kept for the event that
// ends a table.
Bytes Indexed(int index, const Bytes& record) {
  Bytes body;
  PutWord(body, index);
  Append(body, record);
  return body;
}

// The login's passcode: up to four characters from byte 20, after the message header.
bool PasscodeAccepted(const Bytes& command, const std::string& passcode) {
  // With no passcode configured, any login is accepted, whatever it sent.
  if (passcode.empty()) return true;
  std::string sent;
  // The field ends at a zero byte, at the end of the command or after four characters. A command
  // shorter than 21 bytes therefore yields an empty passcode instead of a read past its end.
  for (std::size_t i = kPasscodeAt; i < std::min(command.size(), kPasscodeAt + 4) && command[i];
       ++i)
    sent.push_back(static_cast<char>(command[i]));
  return sent == passcode;
}

}  // namespace

// Bytes that are no digit code, such as the 0xFF padding, are skipped: 01 00 02 FF reads as "102".
// A field cut short by the end of the payload gives the digits that are there, and an offset past
// the end gives an empty string.
std::string DeviceFieldText(const Bytes& payload, std::size_t offset) {
  std::string number;
  for (std::size_t i = offset; i < offset + kDeviceBytes && i < payload.size(); ++i) {
    const std::uint8_t b = payload[i];
    if (b <= 9) number += static_cast<char>('0' + b);
    if (b == 0x0A) number += '*';
    if (b == 0x0B) number += '#';
  }
  return number;
}

// Keeps the first four characters and pads shorter numbers: "102" becomes 01 00 02 FF.
Bytes DeviceBytes(const std::string& number) {
  Bytes field(kDeviceBytes, 0xFF);
  PutDigits(field, 0, std::min(number.size(), kDeviceBytes), number);
  return field;
}

// The device lies at bytes 3 to 6, the sub code at 8 and the body from 9. Offsets quoted for whole
// events count from this layout, so the first body byte is event byte 9. In commands the sub code
// is at 9 instead.
Bytes QueryEvent(const std::string& device, char subCode, const Bytes& body) {
  Bytes payload{'Q', 0x00, 0x00};
  Append(payload, DeviceBytes(device));
  payload.push_back(0x00);
  payload.push_back(static_cast<std::uint8_t>(subCode));
  Append(payload, body);
  return payload;
}

// Snapshot bytes as this exchange fills them: 9 do-not-disturb; 10..11 voice-mail count; 12
// voice-mail record, 13 auto-answer, 14 day/night; 15 bit 0 out of service, bit 1 line call
// status known; 16..19 forward device; 20 vacant message number less 1; 21..36 vacant text;
// 37 forward type; 38 and 39.. forward digits (none here); 61.. senders; 82.. callbacks;
// 123..133 name; 134 lock state; 135..230 the extra bytes.
Bytes SnapshotEvent(const std::string& device, const StationState& state) {
  Bytes payload = QueryEvent(device, 'z', {});
  // QueryEvent returns just the 9 header bytes, so the payload must grow before the indexed writes
  // below. The zero fill also supplies the fields that are not set here, such as byte 38.
  payload.resize(kSnapshotBytes + (state.extra ? kSnapshotExtraBytes : 0), 0x00);
  payload[9] = state.dnd ? 1 : 0;
  payload[10] = static_cast<std::uint8_t>(state.voiceMailCount >> 8);
  payload[11] = static_cast<std::uint8_t>(state.voiceMailCount);
  payload[12] = static_cast<std::uint8_t>(state.voiceMailRecord);
  payload[13] = static_cast<std::uint8_t>(state.voiceMailAutoAnswer);
  payload[14] = static_cast<std::uint8_t>(state.dayNight);
  payload[15] = (state.outOfService ? 1 : 0) | (state.lineCallStatusKnown ? 2 : 0);
  PutDigits(payload, 16, kDeviceBytes, state.forwardDevice);
  // Message 1 is sent as 0; a vacantMessage of 0 wraps to 0xFF.
  payload[20] = static_cast<std::uint8_t>(state.vacantMessage - 1);
  PutDigits(payload, 21, 16, state.vacantText);
  payload[37] = static_cast<std::uint8_t>(state.forwardType);
  PutEntries(payload, 61, 5, state.messageSenders);
  PutEntries(payload, 82, 10, state.callbacks);
  // Names are cut to 11 bytes so that they stop short of the lock state at 134; shorter ones are
  // followed by zeros.
  std::copy_n(state.name.begin(), std::min<std::size_t>(state.name.size(), 11),
              payload.begin() + 123);
  payload[134] = static_cast<std::uint8_t>(state.lockState);
  if (state.extra) {
    // Shorter extra data leaves zeros behind it, and longer data is cut to the 96 bytes reserved
    // above.
    std::copy_n(state.extra->begin(), std::min(state.extra->size(), kSnapshotExtraBytes),
                payload.begin() + kSnapshotBytes);
  }
  return payload;
}

// The length word at bytes 13 and 14 is the declaredLength passed in, not the size of the text
// that follows from 15, so a caller can announce a length that differs from what is sent.
Bytes InstantMessageEvent(const std::string& target, const std::string& sender, int kind,
                          const std::string& text, int declaredLength) {
  Bytes payload{'8', 0x00, 0x00};
  Append(payload, DeviceBytes(target));
  payload.push_back(0x00);
  payload.push_back(static_cast<std::uint8_t>(kind));
  Append(payload, DeviceBytes(sender));
  PutWord(payload, declaredLength);
  payload.insert(payload.end(), text.begin(), text.end());
  return payload;
}

// The header takes 20 bytes: message id at 10, first-segment flag at 13, body length at 14, marker
// at 15 and port at 16 and 17. The body starts at 20.
Bytes ConfiraEvent(const std::string& device, int messageId, bool first, int marker, int port,
                   const Bytes& body) {
  Bytes payload{'i', 0x00, 0x00};
  Append(payload, DeviceBytes(device));
  payload.push_back(0x00);
  // The length field is one byte, so a body beyond 255 bytes is cut; SendConfira splits long
  // bodies beforehand.
  const std::size_t length = std::min<std::size_t>(body.size(), 0xFF);
  Append(payload, {0x00, 0x09, static_cast<std::uint8_t>(messageId), 0x00, 0x00,
                   static_cast<std::uint8_t>(first ? 1 : 0), static_cast<std::uint8_t>(length),
                   static_cast<std::uint8_t>(marker)});
  PutWord(payload, port);
  // Fills bytes 18 and 19 with zeros so that the body begins at 20.
  payload.resize(20, 0x00);
  payload.insert(payload.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));
  return payload;
}

// Replaces everything at once. A table already being sent goes on from its own copy, and later
// answers use the new data.
void StationExchange::SetData(StationData data) {
  std::lock_guard lock(m_lock);
  m_data = std::move(data);
}

// Returns a copy, so callers can loop and send without holding m_lock.
StationData StationExchange::Data() const {
  std::lock_guard lock(m_lock);
  return m_data;
}

void StationExchange::SendGroups(const std::string& device, std::size_t membersPerSegment) {
  int index = 0;
  // The copy from Data() lives as long as the loop, because the range is bound to a member of that
  // temporary.
  for (const StationGroup& group : Data().groups)
    SendGroup(device, 'G', ++index, group, membersPerSegment);
  // A lone 0 in place of a group index ends the list; with no groups it is all that is sent.
  m_exchange.Send(QueryEvent(device, 'G', {0x00}));
}

void StationExchange::SendGroup(const std::string& device, char subCode, int index,
                                const StationGroup& group, std::size_t membersPerSegment) {
  // Ten members are what a segment can hold, and the lower bound of 1 keeps the division below
  // from dividing by zero.
  membersPerSegment = std::clamp<std::size_t>(membersPerSegment, 1, 10);
  // Rounds up: 12 members at 5 per segment give (12 + 4) / 5 = 3 segments, holding 5, 5 and 2. A
  // group without members still gets one segment, which carries its head.
  const std::size_t segments =
      std::max<std::size_t>(1, (group.members.size() + membersPerSegment - 1) / membersPerSegment);
  for (std::size_t s = 0; s < segments; ++s) {
    Bytes segment(kGroupSegmentBytes, 0xFF);
    // The head goes in first because its last two bytes, 20 and 21, are then overwritten with the
    // count and the follow mark.
    std::copy_n(group.head.begin(), std::min(group.head.size(), kGroupHeadBytes), segment.begin());
    const std::size_t first = s * membersPerSegment;
    const std::size_t count = std::min(membersPerSegment, group.members.size() - first);
    for (std::size_t m = 0; m < count; ++m)
      PutDigits(segment, kGroupHeadBytes + 4 * m, 4, group.members[first + m]);
    // Byte 30 of the event (20 of the segment) counts the members, 31 says more follow.
    segment[20] = static_cast<std::uint8_t>(count);
    // Numbers the segments from 1 but marks the last with 0: three segments carry 1, 2, 0.
    segment[21] = s + 1 < segments ? static_cast<std::uint8_t>(s + 1) : 0;
    m_exchange.Send(
        QueryEvent(device, subCode, Joined({static_cast<std::uint8_t>(index)}, segment)));
  }
}

void StationExchange::SendSpeedDials(const std::string& device) {
  int index = 0;
  for (const Bytes& record : Data().speedDials) {
    // Unlike the two tables below, a zero byte stands between index and record, so the first
    // record is sent as 00 01 00 and then its bytes.
    m_exchange.Send(QueryEvent(device, 'O', Joined(Indexed(++index, {0x00}), record)));
  }
  m_exchange.Send(QueryEvent(device, 'O', {0x00, 0x00}));
}

// Records are numbered from 1 in the order stored, and the event with index 0 tells the receiver
// that the table is complete, even if it is empty.
void StationExchange::SendDIDTable(const std::string& device) {
  int index = 0;
  for (const Bytes& record : Data().did)
    m_exchange.Send(QueryEvent(device, 'T', Indexed(++index, record)));
  m_exchange.Send(QueryEvent(device, 'T', {0x00, 0x00}));
}

void StationExchange::SendCLITable(const std::string& device) {
  int index = 0;
  for (const Bytes& record : Data().cli)
    m_exchange.Send(QueryEvent(device, 'E', Indexed(++index, record)));
  m_exchange.Send(QueryEvent(device, 'E', {0x00, 0x00}));
}

void StationExchange::SendOrbitStatus(const std::string& device) {
  const std::vector<Bytes> orbits = Data().orbits;
  for (std::size_t i = 0; i < orbits.size(); ++i) {
    const bool last = i + 1 == orbits.size();
    // Each record follows a 1 and a more-follows flag that is 0 on the last, so no closing event
    // is needed. Without records, the pair 0, 0 is sent instead, so the query still gets an
    // answer.
    m_exchange.Send(
        QueryEvent(device, 'p', Joined({1, static_cast<std::uint8_t>(last ? 0 : 1)}, orbits[i])));
  }
  if (orbits.empty()) m_exchange.Send(QueryEvent(device, 'p', {0x00, 0x00}));
}

void StationExchange::SendSnapshot(const std::string& device) {
  const StationData data = Data();
  const auto found = data.stations.find(device);
  // A device without stored data is answered with a default StationState, not with silence.
  m_exchange.Send(
      SnapshotEvent(device, found != data.stations.end() ? found->second : StationState{}));
}

// Sends one field of the station's state, chosen by the sub code; an unlisted code sends nothing.
// An unknown device is reported with default values, as in SendSnapshot.
void StationExchange::SendStatus(const std::string& device, char subCode) {
  StationState state;
  {
    std::lock_guard lock(m_lock);
    const auto found = m_data.stations.find(device);
    if (found != m_data.stations.end()) state = found->second;
  }
  Bytes body;
  switch (subCode) {
    case 'D': body = {static_cast<std::uint8_t>(state.dnd ? 1 : 0)}; break;
    case 'F':
      body =
          Joined({static_cast<std::uint8_t>(state.forwardType)}, DeviceBytes(state.forwardDevice));
      body.push_back(0x00);  // no digits
      break;
    case 'M':
    case 'B': {
      const std::vector<std::string>& numbers =
          subCode == 'M' ? state.messageSenders : state.callbacks;
      // Sized to the list, so unlike the snapshot no entry is dropped for lack of room: three
      // numbers take 1 + 3 * 4 = 13 bytes, and an empty list is a single 0.
      body.assign(1 + kDeviceBytes * numbers.size(), 0xFF);
      PutEntries(body, 0, numbers.size(), numbers);
      break;
    }
    case 'Z': PutWord(body, state.voiceMailCount); break;
    case 'N': body = {static_cast<std::uint8_t>(state.voiceMailRecord)}; break;
    default: return;
  }
  m_exchange.Send(QueryEvent(device, subCode, body));
}

// Splits the body into events of at most segmentSize bytes. A body of 600 at size 255 goes out as
// 255, 255 and 90; the first has the first flag set and the last carries kLastSegment. The port
// comes from the device's programming record, or is 1 without one.
void StationExchange::SendConfira(const std::string& device, int messageId, const Bytes& body,
                                  std::size_t segmentSize) {
  // 255 is the most the one-byte length can state; a larger segment would lose its tail in
  // ConfiraEvent.
  segmentSize = std::clamp<std::size_t>(segmentSize, 1, 0xFF);
  int port = 1;
  {
    std::lock_guard lock(m_lock);
    const auto found = m_data.programming.find(device);
    if (found != m_data.programming.end()) port = found->second.port;
  }
  std::size_t at = 0;
  // Runs at least once, so an empty body still yields one event, marked both first and last.
  do {
    const std::size_t length = std::min(segmentSize, body.size() - at);
    const bool last = at + length >= body.size();
    m_exchange.Send(ConfiraEvent(device, messageId, at == 0, last ? kLastSegment : 0, port,
                                 Bytes(body.begin() + at, body.begin() + at + length)));
    at += length;
  } while (at < body.size());
}

// Carries no records; the table itself goes out through SendDIDTable.
void StationExchange::SendDIDChanged(const std::string& device) {
  m_exchange.Send(QueryEvent(device, 't', {}));
}

void StationExchange::SendCLIChanged(const std::string& device) {
  m_exchange.Send(QueryEvent(device, 'e', {}));
}

void StationExchange::SendGroupUpdate(const std::string& device, int kind, const Bytes& data) {
  Bytes body{static_cast<std::uint8_t>(kind)};
  Append(body, data);
  // The body is always 21 bytes, the kind and 20 of data: shorter data is padded with zeros,
  // longer data is cut.
  body.resize(21, 0x00);
  m_exchange.Send(QueryEvent(device, 'g', body));
}

void StationExchange::SendSpeedDialUpdate(const std::string& device, int kind,
                                          const Bytes& record) {
  // Two zero bytes stand where SendSpeedDials has the index; the kind follows them.
  Bytes body{0x00, 0x00, static_cast<std::uint8_t>(kind)};
  Append(body, record);
  m_exchange.Send(QueryEvent(device, 'o', body));
}

void StationExchange::AnswerConfira(const Bytes& command) {
  // Command: 'i', the device field at 4, the line byte, then 0x09 and the message id at 10.
  if (command.size() < 11) return;
  const std::string device = DeviceOf(command);
  StationProgramming programming;
  {
    std::lock_guard lock(m_lock);
    const auto found = m_data.programming.find(device);
    // A device without a programming record gets no answer at all, not even a refusal.
    if (found == m_data.programming.end()) return;
    // Copied so that m_lock is released before SendConfira takes it again.
    programming = found->second;
  }
  switch (command[10]) {
    case kLoginRequest:
      SendConfira(device, kLoginAnswer,
                  PasscodeAccepted(command, programming.passcode) ? programming.loginReply
                                                                  : Bytes{kLoginRefused});
      break;
    case kStationInfo: SendConfira(device, kStationInfo, programming.stationInfo); break;
    case kKeyPrograms: SendConfira(device, kKeyPrograms, programming.keyPrograms); break;
    case kSpeedDials: SendConfira(device, kSpeedDials, programming.speedDials); break;
    case kMessagesRequest: SendConfira(device, kMessagesAnswer, programming.messages); break;
    default: AnswerFeatureConfira(device, command[10], programming); break;
  }
}

// Registers one handler per sub code, replacing any set before. The handlers hold this, so the
// object must outlive their use by m_exchange.
void StationExchange::AnswerStatusQueries() {
  const auto answer = [this](char subCode, void (StationExchange::*send)(const std::string&)) {
    m_exchange.OnQuery(subCode, [this, send](TestExchange&, const Bytes& query) {
      (this->*send)(DeviceOf(query));
    });
  };
  // Registered by hand because SendGroups takes a second parameter and so does not fit the pointer
  // type of the helper above.
  m_exchange.OnQuery('G',
                     [this](TestExchange&, const Bytes& query) { SendGroups(DeviceOf(query)); });
  answer('O', &StationExchange::SendSpeedDials);
  answer('T', &StationExchange::SendDIDTable);
  answer('E', &StationExchange::SendCLITable);
  answer('p', &StationExchange::SendOrbitStatus);
  answer('z', &StationExchange::SendSnapshot);
  for (const char subCode : {'D', 'F', 'M', 'B', 'Z', 'N'}) {
    m_exchange.OnQuery(subCode, [this, subCode](TestExchange&, const Bytes& query) {
      SendStatus(DeviceOf(query), subCode);
    });
  }
  // The answers carry sub code 'c', not the 'g' of the query. With 14 groups, three segments hold
  // 6, 6 and 2 records; with none, a single segment with count 0 is sent.
  m_exchange.OnQuery('g', [this](TestExchange&, const Bytes& query) {
    // The group list alone: six 15-byte records (the group heads) per segment.
    const std::string device = DeviceOf(query);
    const std::vector<StationGroup> groups = Data().groups;
    std::size_t at = 0;
    do {
      const std::size_t count = std::min(kGroupListPerSegment, groups.size() - at);
      const bool last = at + count >= groups.size();
      Bytes body{0x00, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(last ? 0 : 1)};
      // Every segment has the full 3 + 6 * 15 = 93 bytes, with zeros in the unused records.
      body.resize(3 + kGroupListPerSegment * kGroupListRecordBytes, 0x00);
      for (std::size_t i = 0; i < count; ++i) {
        const Bytes& head = groups[at + i].head;
        std::copy_n(head.begin(), std::min(head.size(), kGroupListRecordBytes),
                    body.begin() + 3 + i * kGroupListRecordBytes);
      }
      m_exchange.Send(QueryEvent(device, 'c', body));
      at += count;
    } while (at < groups.size());
  });
  AnswerProgrammingService();
}

// A single handler takes the whole letter 'i'; AnswerConfira tells the requests apart by message
// id.
void StationExchange::AnswerProgrammingService() {
  m_exchange.OnCommand('i',
                       [this](TestExchange&, const Bytes& command) { AnswerConfira(command); });
}

}  // namespace exchange
