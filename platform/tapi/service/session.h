#pragma once
// One connected application of tapisrv: a reader thread that runs its requests against the host
// one after another, and a writer thread that sends events in the order they were queued, so
// that a request the provider is slow to answer never holds back events. The reader sends a
// response itself when nothing waits to be sent before it, saving a hand-over per request.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/wire.h"
#include "tapi/host.h"

namespace tapi {

class Session {
 public:
  Session(int fd, TapiHost& host);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Ends the reader; the writer sends what is queued, then the session ends by itself.
  void Stop();
  bool Done() const { return m_done; }

 private:
  void ReadLoop();
  void WriteLoop();
  void Queue(wire::Frame frame);
  void Respond(wire::Frame response);
  // Sends with the turn taken (m_sending) and m_lock released meanwhile; a failed send ends the
  // connection. With m_lock held.
  void Send(std::unique_lock<std::mutex>& l, const wire::Frame& frame);
  wire::Frame Dispatch(const wire::Frame& request);

  int m_fd;
  TapiHost& m_host;
  HLINEAPP m_app = 0;
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<wire::Frame> m_out;
  bool m_closing = false;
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
