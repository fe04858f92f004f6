#pragma once
// The test exchange: a model PBX that speaks the CTI link protocol on a loopback TCP port.
// Frames are a two-byte big-endian length and the payload, in both directions. The exchange
// records every frame it receives, answers commands through handlers chosen by the command
// letter (payload byte 1), sends frames when told, and injects faults on demand: a length split
// over two writes, a payload split into many, arbitrary raw bytes (bad lengths), silence and a
// reset of the connection. It serves one client at a time; a new client replaces the old one.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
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

// One line of the exchange's device table (what the device download reports).
struct Device {
  std::string number;
  int type = 0;
  std::uint8_t tenant = 0;
  std::uint8_t lineByte = 0;
};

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
  // Sees every received payload, before its handler runs (on the exchange's thread).
  void SetFrameObserver(std::function<void(const Bytes& payload)> observer);

  // The device table that later behaviours (the device download) report from.
  void SetDevices(std::vector<Device> devices);
  std::vector<Device> Devices() const;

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
  std::function<void(const Bytes&)> m_observer;
  bool m_silent = false;
  std::vector<Device> m_devices;

  std::mutex m_sendLock;  // held for a whole frame, so that frames never interleave
  int m_client = -1;      // closed only by the server thread, holding both locks
  Bytes m_pending;        // bytes of a frame not complete yet
};

}  // namespace exchange
