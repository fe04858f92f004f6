#pragma once
// One application's connection to tapisrv: requests wait for their response; events queue until
// the application's thread dispatches them (the hidden-window option). When the service goes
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
  bool answered = false;  // its LINE_REPLY has arrived and waits to be dispatched
};

class Connection {
 public:
  // Connects, starting tapisrv when its socket does not answer; nullptr when that fails.
  static std::shared_ptr<Connection> Open();
  ~Connection();

  // Sends a request and waits for its response; nullopt when the service is gone.
  std::optional<wire::Frame> Call(wire::Frame request);

  // Records an asynchronous request that the service accepted.
  void ExpectReply(DWORD requestId, ReplyTarget target);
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
  void PushEvent(wire::Frame event);  // with m_lock held
  void FailReply(DWORD requestId);    // with m_lock held

  int m_fd;
  int m_eventFd;
  std::mutex m_sendLock;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::uint32_t m_nextSeq = 1;
  std::map<std::uint32_t, wire::Frame> m_responses;
  std::deque<wire::Frame> m_events;
  std::map<DWORD, ReplyTarget> m_replies;
  std::set<DWORD> m_earlyReplies;  // replies that arrived before their request's response
  std::map<HLINE, DWORD_PTR> m_lines;
  std::set<HCALL> m_calls;  // call handles this application has been given
  bool m_dead = false;
  std::thread m_reader;
};

}  // namespace tapi
