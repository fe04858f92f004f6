#pragma once
// The test exchange: a model PBX that speaks the CTI link protocol on a loopback TCP port.
// Frames are a two-byte big-endian length and the payload, in both directions. The exchange
// records every frame it receives, answers commands through handlers chosen by the command
// letter (payload byte 1), sends frames when told, and injects faults on demand: a length split
// over two writes, a payload split into many, arbitrary raw bytes (bad lengths), silence and a
// reset of the connection. It serves one client at a time; a new client replaces the old one.
//
// With AnswerLinkCommands it also plays the exchange's side of the link start: the alive command
// is answered with the device table as device events ('A', ended by one of device type 0), the
// switch-version query ('Q'/'i') with the switch-version record ('Q'/'k'), and every keep-alive
// ('u') with a heartbeat event ('u', 8 bytes) that the provider takes silently.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace exchange {

using Bytes = std::vector<std::uint8_t>;
using Milliseconds = std::chrono::milliseconds;

// How one frame goes on the wire.
struct Delivery {
  enum class Kind { Whole, SplitLength, Segmented };
  Kind kind = Kind::Whole;
  std::size_t segment = 1;  // payload bytes per write, for Segmented
  Milliseconds gap{20};     // pause between the writes of a split frame
};

// One line of the exchange's device table (what the device download reports). The number has at
// most four characters of "0123456789*#"; the tenant goes out as the event's line byte.
struct Device {
  std::string number;
  int type = 0;
  std::uint8_t tenant = 0;
};

// Device type codes of the device download.
inline constexpr int kAnalogStation = 1;
inline constexpr int kDigitalStation = 2;
inline constexpr int kVoiceMailPort = 3;
inline constexpr int kAnalogTrunk = 4;
inline constexpr int kIsdnTrunk = 5;
inline constexpr int kIsdnStation = 12;
inline constexpr int kWirelessStation = 13;

// What the exchange reports of itself in answer to the switch-version query.
struct SwitchVersion {
  std::uint8_t systemId = 13;
  int major = 5;  // sent as two binary-coded decimal digits, like minor, month and day
  int minor = 20;
  int year = 2024;
  int month = 6;
  int day = 14;
  std::string country = "UK";  // at most 12 characters
};

// Event payloads of the link start.
Bytes DeviceEvent(const Device& device);
Bytes DeviceListEndEvent();
// The answer to a switch-version query about device (the query's own device bytes).
Bytes SwitchVersionEvent(const Bytes& device, const SwitchVersion& version);
Bytes HeartbeatEvent();

class TestExchange {
 public:
  // Called on the exchange's thread with each received command payload.
  using CommandHandler = std::function<void(TestExchange&, const Bytes& payload)>;

  TestExchange();
  ~TestExchange();
  TestExchange(const TestExchange&) = delete;
  TestExchange& operator=(const TestExchange&) = delete;

  // Listens on 127.0.0.1 (port 0 picks a free one). False when the port cannot be bound.
  bool Start(std::uint16_t port = 0);
  void Stop();
  std::uint16_t Port() const;

  bool WaitForClient(Milliseconds timeout);
  bool HasClient() const;
  // Waits until the connected client has gone (closed or reset by the far end).
  bool WaitForClientGone(Milliseconds timeout);
  // Clients accepted since Start.
  int Connections() const;
  // How the last connection ended: "closed" or "reset" by the client, "closed by exchange",
  // "reset by exchange", "replaced by a new client"; empty while a client is connected.
  std::string LastClientEnd() const;

  // Every payload received since Start, oldest first.
  std::vector<Bytes> Received() const;
  bool WaitForReceived(std::size_t count, Milliseconds timeout);

  // Frames one payload (at most 0xFFFF bytes) and sends it; false without a client.
  bool Send(const Bytes& payload, Delivery delivery = {});
  // Sends bytes as they are (a bad length, a half frame).
  bool SendRaw(const Bytes& bytes);
  // Ends the client's connection with a reset.
  void Reset();
  // Ends the client's connection in order.
  void Close();

  // While silent the exchange answers nothing, as a hung exchange would; it still records.
  void SetSilent(bool silent);
  void OnCommand(char letter, CommandHandler handler);
  // Answers the queries ('Q') of one sub-code (payload byte 9); it goes before the 'Q' handler.
  void OnQuery(char subCode, CommandHandler handler);
  // Answers the station settings ('S') of one sub-code (payload byte 9); it goes before the 'S'
  // handler.
  void OnStationSetting(char subCode, CommandHandler handler);
  // Sees every received payload, before its handler runs (on the exchange's thread).
  void SetFrameObserver(std::function<void(const Bytes& payload)> observer);

  // The device table that the answer to the alive command reports.
  void SetDevices(std::vector<Device> devices);
  std::vector<Device> Devices() const;
  // What the switch-version query is answered with; nullopt leaves it unanswered.
  void SetSwitchVersion(std::optional<SwitchVersion> version);
  std::optional<SwitchVersion> CurrentSwitchVersion() const;
  // Installs the answers to the alive command, the switch-version query and the keep-alive (see
  // above). OnCommand afterwards replaces the answer to one letter.
  void AnswerLinkCommands();

  static Bytes Frame(const Bytes& payload);

 private:
  enum class Request { None, Reset, Close };

  void Serve();
  void Accept();
  void ReadClient();
  void DropClient(const char* how);
  void Dispatch(const Bytes& payload);
  bool WriteAll(const std::uint8_t* bytes, std::size_t size);  // caller holds m_sendLock
  void RequestOnServer(Request request);
  void Perform(Request request);  // on the server thread
  void Wake();

  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::uint16_t m_port = 0;
  std::thread m_server;

  mutable std::mutex m_lock;  // everything below, except m_client's writes (m_sendLock)
  std::condition_variable m_changed;
  bool m_stopping = false;
  Request m_request = Request::None;
  std::uint64_t m_requestsDone = 0;
  int m_connections = 0;
  std::string m_lastEnd;
  std::vector<Bytes> m_received;
  std::map<char, CommandHandler> m_handlers;
  std::map<char, CommandHandler> m_queryHandlers;
  std::map<char, CommandHandler> m_settingHandlers;
  std::function<void(const Bytes&)> m_observer;
  bool m_silent = false;
  std::vector<Device> m_devices;
  std::optional<SwitchVersion> m_version = SwitchVersion{};

  std::mutex m_sendLock;  // held for a whole frame, so that frames never interleave
  int m_client = -1;      // closed only by the server thread, holding both locks
  Bytes m_pending;        // bytes of a frame not complete yet
};

}  // namespace exchange
