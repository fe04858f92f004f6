#pragma once
// What the test exchange knows beyond its devices: the system tables (station groups, system
// speed dials, DID, CLI, orbit parks), each station's programming data and its status. With
// AnswerStatusQueries the exchange answers the table queries, the status snapshot query and the
// programming-service messages from it; the Send functions push downloads and updates by
// themselves, as the exchange does when a table changes.
//
// Byte forms: a device field is one digit code per byte (0xFF unused); records are sent as they
// are stored here, so a test can give a record of any length (too long, too short) to see how
// the provider treats it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "exchange/test_exchange.h"

namespace exchange {

struct StationGroup {
  Bytes head;                        // 22 bytes; byte 20 is overwritten with each segment's count
  std::vector<std::string> members;  // device numbers of at most four digits
};

// A station's status as the snapshot reports it.
struct StationState {
  bool dnd = false;
  int forwardType = 16;  // 16 none, 17 to 22 the forward types
  std::string forwardDevice;
  std::vector<std::string> messageSenders;  // the snapshot carries at most 5
  std::vector<std::string> callbacks;       // at most 10
  std::string name;                         // at most 11 characters
  int lockState = 0;
  int vacantMessage = 0;
  std::string vacantText;  // digits only, at most 16
  int voiceMailCount = 0;
  int voiceMailRecord = 0;
  int voiceMailAutoAnswer = 0;
  int dayNight = 0;
  bool outOfService = false;
  bool lineCallStatusKnown = false;
  int imResult = 0;            // what an instant message from the station is answered with
  int imRegisterResult = 0;    // what registering for instant messages is answered with
  bool imRegistered = false;   // registered (and not unregistered since): messages reach it
  std::optional<Bytes> extra;  // the 96 further bytes, when the snapshot carries them
};

// A station's programming data, each as the body bytes the programming service sends.
struct StationProgramming {
  Bytes loginReply;  // byte 0 is 0 for success
  // When set, a login with another passcode is answered with a failure instead.
  std::string passcode;
  Bytes stationInfo;
  Bytes keyPrograms;  // the first byte is the page
  Bytes speedDials;
  Bytes messages;
  Bytes dispatchGroups;
  Bytes execStatus;     // one station's executive status
  Bytes allExecStatus;  // every station's
  int port = 1;
};

struct StationData {
  std::vector<StationGroup> groups;
  std::vector<Bytes> speedDials;  // 43-byte records
  std::vector<Bytes> did;         // 28 bytes plus 4 per entry, the count at byte 27
  std::vector<Bytes> cli;         // 30-byte records
  std::vector<Bytes> orbits;      // 46-byte records
  std::map<std::string, StationState> stations;
  std::map<std::string, StationProgramming> programming;
};

// Event payloads.
Bytes DeviceBytes(const std::string& number);
// The number in the 4-byte device field at offset of a payload.
std::string DeviceFieldText(const Bytes& payload, std::size_t offset);
Bytes QueryEvent(const std::string& device, char subCode, const Bytes& body);
Bytes SnapshotEvent(const std::string& device, const StationState& state);
// An instant message to target from sender (kind 1 broadcast, 2 to the target); the declared
// length goes out as given, so that it may claim more text than follows.
Bytes InstantMessageEvent(const std::string& target, const std::string& sender, int kind,
                          const std::string& text, int declaredLength);
// The programming service's answer: message id, first-segment mark, segment marker (0 more
// follow, 0xE0 the last), the port and the body (at most 255 bytes).
Bytes ConfiraEvent(const std::string& device, int messageId, bool first, int marker, int port,
                   const Bytes& body);

class StationExchange {
 public:
  explicit StationExchange(TestExchange& exchange) : m_exchange(exchange) {}

  void SetData(StationData data);
  StationData Data() const;
  // Installs the answers to the table and snapshot queries, the station status queries
  // (do-not-disturb, forwarding, waiting messages, callbacks, voice-mail count and record) and
  // the programming service.
  void AnswerStatusQueries();
  // Installs the programming service's answers alone (login, station information, key
  // programs, speed dials, messages) for the stations that have programming data.
  void AnswerProgrammingService();
  // Installs the answers to the station feature commands (lock, forwarding and do-not-disturb,
  // voice mail, day/night, instant messages, vacant message), the status queries of the lock,
  // the vacant message, voice-mail auto answer and day/night, the specific group query and the
  // remaining programming-service requests; each keeps the station's state and answers with
  // the event the provider waits for.
  void AnswerFeatureCommands();
  // Told of every callback set (true) or cleared by a station's setting command, on the
  // exchange's thread; set it before the exchange starts.
  using CallbackObserver =
      std::function<void(const std::string& station, const std::string& party, bool set)>;
  void SetCallbackObserver(CallbackObserver observer) { m_callbackObserver = std::move(observer); }
  // Told of every forwarding a station's setting command sets (type 16: none).
  using ForwardObserver = std::function<void(const std::string& station, int type)>;
  void SetForwardObserver(ForwardObserver observer) { m_forwardObserver = std::move(observer); }
  // An instant message from sender to target (kind 2) or to every registered station but the
  // sender (kind 1); it reaches only stations registered for messages. The number of stations
  // it reached.
  int DeliverMessage(const std::string& sender, int kind, const std::string& target,
                     const std::string& text);

  // Downloads, as the exchange answers their queries, to device.
  void SendGroups(const std::string& device, std::size_t membersPerSegment = 10);
  void SendSpeedDials(const std::string& device);
  void SendDIDTable(const std::string& device);
  void SendCLITable(const std::string& device);
  void SendOrbitStatus(const std::string& device);
  void SendSnapshot(const std::string& device);
  // One status query's answer from the station's state ('D', 'F', 'M', 'B', 'Z', 'N').
  void SendStatus(const std::string& device, char subCode);
  // Segments of at most segmentSize bytes.
  void SendConfira(const std::string& device, int messageId, const Bytes& body,
                   std::size_t segmentSize = 200);

  // Updates the exchange sends by itself.
  void SendDIDChanged(const std::string& device);
  void SendCLIChanged(const std::string& device);
  void SendGroupUpdate(const std::string& device, int kind, const Bytes& data);
  void SendSpeedDialUpdate(const std::string& device, int kind, const Bytes& record);

 private:
  void AnswerConfira(const Bytes& command);
  void AnswerFeatureConfira(const std::string& device, int messageId,
                            const StationProgramming& programming);
  void AnswerStationSetting(const Bytes& command);
  void SendStationValue(const std::string& device, char what);
  void SendSpecificGroup(const std::string& device, const std::string& group);
  // One group's segments as the answer to subCode.
  void SendGroup(const std::string& device, char subCode, int index, const StationGroup& group,
                 std::size_t membersPerSegment);
  // Changes the station's state under the lock.
  template <class Change>
  void Update(const std::string& device, Change change);

  TestExchange& m_exchange;
  mutable std::mutex m_lock;
  StationData m_data;
  CallbackObserver m_callbackObserver;
  ForwardObserver m_forwardObserver;
};

}  // namespace exchange
