#pragma once
// One application's connection to tapisrv: requests wait for their response; events queue until
// the application's thread dispatches them (the hidden-window option). Whoever waits reads: a
// caller reads the socket itself until its response comes when no other thread is reading, and
// the reader thread reads while nobody else does, so that a response needs no hand-over between
// threads. When the service goes
// away every waiting request fails, every outstanding asynchronous request gets a failing
// LINE_REPLY and every open line a LINE_CLOSE.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "common/wire.h"
#include "tapi/tapi.h"

namespace tapi {

// Where a successful LINE_REPLY writes what its request returned.
struct ReplyTarget {
  std::vector<LPHCALL> calls;
  LPVARSTRING structure = nullptr;  // filled from the reply's bytes (linePark's address)
  bool answered = false;            // its LINE_REPLY has arrived and waits to be dispatched
};

class Connection {
 public:
  // Connects, starting tapisrv when its socket does not answer; nullptr when that fails.
  static std::shared_ptr<Connection> Open();
  ~Connection();

  // Sends a request and waits for its response; nullopt when the service is gone. An
  // asynchronous request passes its reply target, which a positive result (the request id)
  // registers as the response arrives, so that whichever thread dispatches the LINE_REPLY
  // finds it.
  std::optional<wire::Frame> Call(wire::Frame request,
                                  std::optional<ReplyTarget> target = std::nullopt);
  void LineOpened(HLINE line, DWORD_PTR instance);
  void LineClosed(HLINE line);
  bool HasLine(HLINE line);
  bool HasCall(HCALL call);
  void AddCall(HCALL call);

  int EventDescriptor() const { return m_eventFd; }
  LONG Dispatch();
  bool WaitForEvents(DWORD timeoutMs);

  LINECALLBACK m_callback = nullptr;
  HLINEAPP m_app = 0;

 private:
  explicit Connection(int fd);
  void ReadLoop();
  // Reads what has arrived while holding the read turn (m_reading), waiting at most timeoutMs
  // (-1: no limit) for it to begin, and takes every whole frame of it; false when no frame came
  // in that time. With m_lock held on entry and exit; released while reading.
  bool ReadSome(std::unique_lock<std::mutex>& l, int timeoutMs);
  // With m_lock held.
  void Take(wire::Frame frame);
  void Die();
  void PushEvent(wire::Frame event);
  void Deliver(wire::Frame event);
  void ReleaseHeld();
  void FailReply(DWORD requestId);

  int m_fd;
  int m_eventFd;
  wire::FrameReader m_input;  // used by whoever holds the read turn
  std::mutex m_sendLock;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::uint32_t m_nextSeq = 1;
  std::map<std::uint32_t, wire::Frame> m_responses;
  std::deque<wire::Frame> m_events;
  std::map<DWORD, ReplyTarget> m_replies;
  std::map<std::uint32_t, ReplyTarget> m_asyncCalls;  // by sequence number, until the response
  // Events from a LINE_REPLY that came before its request's response on: they wait for the
  // responses of the asynchronous requests under way, to keep their order.
  std::deque<wire::Frame> m_held;
  std::map<HLINE, DWORD_PTR> m_lines;
  std::set<HCALL> m_calls;  // call handles this application has been given
  bool m_dead = false;
  bool m_reading = false;  // a thread is reading the socket
  std::thread m_reader;
};

}  // namespace tapi
