#pragma once
// One connected application of tapisrv: a reader thread that runs its requests against the host
// one after another, and a writer thread that sends events in the order they were queued, so
// that a request the provider is slow to answer never holds back events. The reader sends a
// response itself when nothing waits to be sent before it, saving a hand-over per request; the
// writer sends whatever has queued meanwhile in one write.
//
// What one application can make the service hold is bounded: the reader reads no further
// request while the unsent answers and events pass kPauseBytes, and a session whose unsent
// frames pass kCloseBytes (an application that reads nothing while events keep coming) is
// closed. A request must arrive whole within kFrameTime of its first byte.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/wire.h"
#include "tapi/host.h"

namespace tapi {

class Session {
 public:
  static constexpr std::size_t kPauseBytes = 1u << 20;
  static constexpr std::size_t kCloseBytes = 8u << 20;
  static constexpr std::chrono::milliseconds kFrameTime{2000};

  Session(int fd, TapiHost& host);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Ends the reader; the writer sends what is queued, then the session ends by itself.
  void Stop();
  // Ends the connection at once, with what is unsent.
  void Abort();
  bool Done() const { return m_done; }
  // The application asked to be initialised (its lineInitializeEx has arrived).
  bool Initialising() const { return m_initialising; }
  std::chrono::steady_clock::time_point Connected() const { return m_connected; }

 private:
  void ReadLoop();
  void WriteLoop();
  void Queue(wire::Frame frame);
  void Respond(wire::Frame response);
  // Counts a frame into the unsent bytes and queues it, or closes a session that holds too
  // much unsent; with m_lock held.
  void Hold(wire::Frame frame);
  // Ends the connection and drops what is unsent; with m_lock held.
  void Close();
  // Sends frames as they travel, with the turn taken (m_sending) and m_lock released meanwhile;
  // a failed send ends the connection. With m_lock held.
  void Send(std::unique_lock<std::mutex>& l, const std::string& bytes);
  wire::Frame Dispatch(const wire::Frame& request);

  int m_fd;
  TapiHost& m_host;
  HLINEAPP m_app = 0;
  const std::chrono::steady_clock::time_point m_connected = std::chrono::steady_clock::now();
  std::atomic<bool> m_initialising{false};
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::condition_variable m_drained;  // the reader waits here while too much is unsent
  std::deque<wire::Frame> m_out;
  std::size_t m_outBytes = 0;  // of m_out and the frame being sent
  bool m_closing = false;
  bool m_stopped = false;  // Stop was called
  bool m_sending = false;  // one thread sends at a time: the writer, or the reader its response
  std::atomic<bool> m_done{false};
  std::thread m_writer;
  std::thread m_reader;
};

// Connections past the session cap: each gets the reason as the answer to its first request
// and is closed. One thread serves them all; a connection that asks nothing within a second, or
// the oldest when too many wait, is closed unanswered.
class Refusals {
 public:
  explicit Refusals(LONG reason);
  ~Refusals();
  Refusals(const Refusals&) = delete;
  Refusals& operator=(const Refusals&) = delete;

  // Takes over the connection.
  void Add(int fd);

 private:
  void Run();
  void Refuse(int fd);

  LONG m_reason;
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<int> m_incoming;  // not yet taken by the thread
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace tapi
