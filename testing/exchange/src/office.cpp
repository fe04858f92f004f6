/*
 * Joins the call model, the scripted answers and the station data into one simulated office on a
 * TestExchange, and builds the demo data for it. Install loads the data, registers the handlers
 * and links the parts: callback and forwarding changes made at the stations are passed on to the
 * calls, and the calls hand extra verbs back to Run. Run handles "message" itself and leaves other
 * verbs to m_answers. DemoStationData makes a StationData from a device list, in the form Install
 * takes.
 */
#include "exchange/office.h"

#include <algorithm>
#include <map>

namespace exchange {

namespace {

constexpr int kForwardNone = 16;
constexpr int kMessageBroadcast = 1;
constexpr int kMessageToStation = 2;

// Station information: the station's name at 13, eleven characters.
constexpr std::size_t kStationInfoBytes = 64;
constexpr std::size_t kStationInfoNameAt = 13;
// Key program records: the page at 0 (of the first), the key at 1, the station at 8, the key
// type at 12 (200 a DTDS key) and the name at 14.
constexpr std::size_t kKeyRecordBytes = 26;
constexpr std::uint8_t kDTDSKey = 200;
// DID records: the number, the name at 16 and the count of entries at 27, four bytes each.
constexpr std::size_t kDIDRecordBytes = 52;
constexpr std::size_t kDIDNameAt = 16;
constexpr std::size_t kDIDCountAt = 27;

// Copies at most size characters and adds no terminator, so the rest of the field keeps the
// record's zeros. The record must already reach the end of the field, since it is not grown.
void Put(Bytes& record, std::size_t at, const std::string& text, std::size_t size) {
  std::copy_n(text.begin(), std::min(text.size(), size), record.begin() + at);
}

// The head holds the group's number as a device field from byte 0 and the name in bytes 4 to 14.
StationGroup Group(std::uint8_t number, const std::string& name, std::vector<std::string> members) {
  StationGroup group;
  group.head = Bytes(22, 0x00);
  const Bytes field = DeviceBytes(std::to_string(number));
  std::copy(field.begin(), field.end(), group.head.begin());
  Put(group.head, 4, name, 11);
  group.members = std::move(members);
  return group;
}

Bytes DIDRecord(const std::string& number, const std::string& name) {
  Bytes record(kDIDRecordBytes, 0x00);
  Put(record, 0, number, 16);
  Put(record, kDIDNameAt, name, 11);
  // Counts the four-byte entries that fit after the count byte: (52 - 27 - 1) / 4 = 6. The entries
  // themselves stay zero.
  record[kDIDCountAt] = static_cast<std::uint8_t>((kDIDRecordBytes - kDIDCountAt - 1) / 4);
  return record;
}

Bytes StationInfo(const std::string& name) {
  Bytes info(kStationInfoBytes, 0x00);
  Put(info, kStationInfoNameAt, name, 11);
  return info;
}

Bytes KeyPrograms(const std::vector<std::pair<std::string, std::string>>& keys) {
  Bytes body;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Bytes record(kKeyRecordBytes, 0x00);
    // Keys are numbered from 1 in the order given.
    record[1] = static_cast<std::uint8_t>(i + 1);
    Put(record, 8, keys[i].first, 4);
    record[12] = kDTDSKey;
    Put(record, 14, keys[i].second, 11);
    body.insert(body.end(), record.begin(), record.end());
  }
  return body;  // page 0: the first record's byte 0
}

const std::map<std::string, std::string>& DemoNames() {
  static const std::map<std::string, std::string> names = {
      {"200", "Reception"},  {"201", "Alice Hart"},  {"202", "Ben Ortiz"},  {"203", "Cara Lund"},
      {"204", "Dev Patel"},  {"205", "Eve Stone"},   {"300", "Front Desk"}, {"301", "Lobby"},
      {"500", "Voice Mail"}, {"501", "Voice Mail 2"}};
  return names;
}

}  // namespace

Office::Office(TestExchange& exchange)
    : m_exchange(exchange), m_calls(exchange), m_answers(exchange, m_calls), m_stations(exchange) {}

// The data goes in before the handlers are registered, so that no query is answered from an empty
// table. The lambdas capture this, so the Office must stay in place for as long as they can be
// called.
void Office::Install(StationData data) {
  m_stations.SetData(std::move(data));
  m_exchange.AnswerLinkCommands();
  m_calls.AnswerCallStatusQueries();
  m_answers.Install();
  m_stations.AnswerStatusQueries();
  m_stations.AnswerFeatureCommands();
  // The calls answer the orbit query, in place of the station data's table.
  m_calls.ReportOrbits();
  m_stations.SetCallbackObserver([this](const std::string& station, const std::string& party,
                                        bool set) { m_calls.SetCallback(station, party, set); });
  // Turning forwarding off also resets the station in the call model. The observer runs before the
  // 'F' answer is sent, so the reset is done when the answer is read.
  m_stations.SetForwardObserver([this](const std::string& station, int type) {
    if (type == kForwardNone) m_calls.Reset(station);
  });
  m_calls.SetExtraVerbs([this](const std::string& verb, std::istream& arguments, bool* known) {
    return Run(verb, arguments, known);
  });
}

// Returns an empty text on success and otherwise the fault. For verbs other than "message" it is
// m_answers that sets known.
std::string Office::Run(const std::string& verb, std::istream& in, bool* known) {
  if (verb != "message") return m_answers.Run(verb, in, known);
  *known = true;
  std::string from, to;
  in >> from >> to;
  std::string text;
  std::getline(in >> std::ws, text);
  // With nothing but blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(" \t\r") + 1);
  if (from.empty() || to.empty() || text.empty()) return "message: give FROM TO TEXT";
  const bool all = to == "all";
  // For "all" the target is left empty because a broadcast does not look at it. A count of 0 means
  // no addressed station was registered.
  if (m_stations.DeliverMessage(from, all ? kMessageBroadcast : kMessageToStation, all ? "" : to,
                                text) == 0)
    return "message: no station registered for messages got it";
  return {};
}

StationData DemoStationData(const std::vector<Device>& devices, const std::string& passcode) {
  StationData data;
  data.groups = {Group(1, "Sales", {"201", "202", "203"}), Group(2, "Support", {"204", "205"}),
                 Group(3, "Night", {"300", "301"})};
  data.did = {DIDRecord("8000", "Sales line"), DIDRecord("8001", "Support"),
              DIDRecord("8002", "Night line")};
  for (const Device& device : devices) {
    // Trunks are lines and not stations, so they get no state.
    if (device.type == kAnalogTrunk || device.type == kIsdnTrunk) continue;
    const auto named = DemoNames().find(device.number);
    const std::string name = named != DemoNames().end() ? named->second : device.number;
    StationState& state = data.stations[device.number];
    state.name = name;
    // 1 is the result the message commands treat as accepted, both for sending and for
    // registering.
    state.imResult = 1;
    state.imRegisterResult = 1;
    // Without a passcode no station gets programming, and so the operator gets no keys below
    // either.
    if (passcode.empty()) continue;
    StationProgramming& programming = data.programming[device.number];
    programming.loginReply = {0x00};
    programming.passcode = passcode;
    programming.stationInfo = StationInfo(name);
  }
  // The operator's station: two messages and a callback waiting, and keys for the sales team.
  if (data.stations.count("200")) {
    // The count check before this keeps the lookup from adding a station 200 that the device list
    // does not have.
    StationState& operatorState = data.stations["200"];
    operatorState.messageSenders = {"201", "203"};
    operatorState.callbacks = {"202"};
    if (data.programming.count("200"))
      data.programming["200"].keyPrograms =
          KeyPrograms({{"201", "Alice Hart"}, {"202", "Ben Ortiz"}, {"203", "Cara Lund"}});
  }
  return data;
}

}  // namespace exchange
