// libtapi against a scripted stand-in for tapisrv, for answers the real service never gives.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/functions.h"
#include "common/wire.h"
#include "tapi/tapi.h"

namespace {

using tapi::wire::Frame;

// What an answer may do besides returning its response: send events ahead of it, or hang up
// instead of answering.
struct Peer {
  std::function<void(Frame)> send;
  bool hangUp = false;
};

// Listens on the service's socket and answers each request of one client with
// answer(request, peer).
class FakeService {
 public:
  explicit FakeService(std::function<Frame(const Frame&, Peer&)> answer)
      : m_answer(std::move(answer)) {
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", tapi::wire::SocketPath().c_str());
    m_ready = bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(m_listen, 1) == 0;
    m_thread = std::thread([this] { Serve(); });
  }
  ~FakeService() {
    shutdown(m_listen, SHUT_RDWR);
    if (m_client >= 0) shutdown(m_client, SHUT_RDWR);
    m_thread.join();
    close(m_listen);
    if (m_client >= 0) close(m_client);
  }
  bool Ready() const { return m_ready; }

 private:
  void Serve() {
    m_client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_client < 0) return;
    Peer peer;
    peer.send = [this](Frame event) {
      event.kind = tapi::wire::kEvent;
      tapi::wire::SendFrame(m_client, event);
    };
    while (auto request = tapi::wire::ReceiveFrame(m_client)) {
      Frame response = m_answer(*request, peer);
      if (peer.hangUp) {
        shutdown(m_client, SHUT_RDWR);
        return;
      }
      response.kind = tapi::wire::kResponse;
      response.seq = request->seq;
      if (!tapi::wire::SendFrame(m_client, response)) return;
    }
  }

  std::function<Frame(const Frame&, Peer&)> m_answer;
  int m_listen = -1;
  int m_client = -1;
  bool m_ready = false;
  std::thread m_thread;
};

Frame Answer(LONG result, std::vector<std::uint64_t> extra = {},
             std::vector<std::string> bytes = {}) {
  Frame f;
  f.n.push_back(static_cast<DWORD>(result));
  f.n.insert(f.n.end(), extra.begin(), extra.end());
  f.b = std::move(bytes);
  return f;
}

std::mutex g_lock;
std::condition_variable g_changed;
bool g_replySeen = false;
int g_closes = 0;

void Callback(DWORD, DWORD msg, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  std::lock_guard l(g_lock);
  g_closes += msg == LINE_CLOSE;
  g_replySeen = g_replySeen || msg == LINE_REPLY;
  g_changed.notify_all();
}

bool WaitForReplySeen(std::chrono::milliseconds limit) {
  std::unique_lock l(g_lock);
  return g_changed.wait_for(l, limit, [] { return g_replySeen; });
}

HLINE OpenLine(HLINEAPP* app) {
  DWORD devs = 0, version = TAPI_VERSION2_0;
  EXPECT_EQ(lineInitializeEx(app, nullptr, Callback, "fake", &devs, &version, nullptr), 0);
  HLINE line = 0;
  EXPECT_EQ(lineOpen(*app, 0, &line, TAPI_VERSION2_0, 0, 0, LINECALLPRIVILEGE_MONITOR, 0, nullptr),
            0);
  return line;
}

TEST(TapiFakeService, CallListWithSizesPastTheBufferIsNotReadBeyondIt) {
  LINECALLLIST lie{};
  lie.dwTotalSize = 0x7FFFFFFF;
  lie.dwNeededSize = sizeof(LINECALLLIST) + 8;
  lie.dwUsedSize = 0xFFFFFFF0;
  lie.dwCallsNumEntries = 0x10000000;
  lie.dwCallsSize = 0x20;
  lie.dwCallsOffset = 0xFFFFFFF0;  // offset plus size wraps round to 0x10
  std::string bytes(reinterpret_cast<const char*>(&lie), sizeof lie);
  bytes.resize(sizeof(LINECALLLIST) + 8, '\0');
  FakeService service([&](const Frame& request, Peer&) {
    switch (request.n.at(0)) {
      case tapi::wire::fnInitialize: return Answer(0, {1});
      case tapi::wire::fnOpen: return Answer(0, {0x10005});
      case tapi::wire::fnGetNewCalls: return Answer(0, {}, {bytes});
      case tapi::wire::fnShutdown: return Answer(0);
      default: return Answer(LINEERR_OPERATIONUNAVAIL);
    }
  });
  ASSERT_TRUE(service.Ready());

  HLINEAPP app = 0;
  HLINE line = OpenLine(&app);
  alignas(LINECALLLIST) char buf[sizeof(LINECALLLIST) + 8] = {};
  auto* list = reinterpret_cast<LINECALLLIST*>(buf);
  list->dwTotalSize = sizeof buf;
  EXPECT_EQ(lineGetNewCalls(line, 0, LINECALLSELECT_LINE, list), 0);
  EXPECT_EQ(list->dwTotalSize, sizeof buf) << "the caller's own size stays in the structure";
  EXPECT_EQ(lineShutdown(app), 0);
}

// The service may send a request's LINE_REPLY before the response that names its id. An event
// loop on another thread must still get the reply only once the handle can be written.
TEST(TapiFakeService, ReplyAheadOfItsResponseStillWritesTheCallHandle) {
  constexpr DWORD kRequest = 9;
  constexpr HCALL kCall = 0x20001;
  FakeService service([&](const Frame& request, Peer& peer) {
    switch (request.n.at(0)) {
      case tapi::wire::fnInitialize: return Answer(0, {1});
      case tapi::wire::fnOpen: return Answer(0, {0x10005});
      case tapi::wire::fnMakeCall: {
        Frame reply;
        reply.n = {0, LINE_REPLY, 0, kRequest, 0, 0, kCall};
        peer.send(reply);
        WaitForReplySeen(std::chrono::milliseconds(300));  // what a dispatching thread does first
        return Answer(kRequest);
      }
      case tapi::wire::fnShutdown: return Answer(0);
      default: return Answer(LINEERR_OPERATIONUNAVAIL);
    }
  });
  ASSERT_TRUE(service.Ready());
  HLINEAPP app = 0;
  HLINE line = OpenLine(&app);

  HCALL call = 0;
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    while (!stop) {
      lineWaitForEvents(app, 20);
      lineDispatchEvents(app);
    }
  });
  EXPECT_EQ(lineMakeCall(line, &call, "2001", 0, nullptr), static_cast<LONG>(kRequest));
  EXPECT_TRUE(WaitForReplySeen(std::chrono::seconds(5)));
  stop = true;
  loop.join();
  EXPECT_EQ(call, kCall);
  EXPECT_EQ(lineShutdown(app), 0);
}

// Events too short to be events are dropped before anything reads them; a structure comes back
// as far as it came and fits, the rest of the caller's structure zeroed.
TEST(TapiFakeService, ShortEventsAndStructuresAreCheckedBeforeTheyAreRead) {
  constexpr HLINE kLine = 0x10005;
  LINEDEVSTATUS filled{};
  filled.dwTotalSize = 0xFFFF;  // the caller's own size stays in the structure
  filled.dwNumActiveCalls = 3;
  const std::string whole(reinterpret_cast<const char*>(&filled), sizeof filled);
  std::string answer;
  FakeService service([&](const Frame& request, Peer& peer) {
    switch (request.n.at(0)) {
      case tapi::wire::fnInitialize: return Answer(0, {1});
      case tapi::wire::fnOpen: return Answer(0, {kLine});
      case tapi::wire::fnSetStatusMessages:
        for (std::size_t count = 0; count < 6; ++count) {
          Frame event;
          event.n.assign(count, LINE_CLOSE);
          peer.send(event);
        }
        return Answer(0);
      case tapi::wire::fnGetDevStatus: return Answer(0, {}, {answer});
      case tapi::wire::fnShutdown: return Answer(0);
      default: return Answer(LINEERR_OPERATIONUNAVAIL);
    }
  });
  ASSERT_TRUE(service.Ready());
  HLINEAPP app = 0;
  HLINE line = OpenLine(&app);
  ASSERT_EQ(lineSetStatusMessages(line, 0, 0), 0);
  lineDispatchEvents(app);
  EXPECT_EQ(g_closes, 0);

  const struct {
    const char* what;
    std::string bytes;
    DWORD active;
  } cases[] = {
      {"shortened to what was filled",
       whole.substr(0, offsetof(LINEDEVSTATUS, dwNumActiveCalls) + 4), 3},
      {"shorter than its size field", std::string(2, '\x7F'), 0},
      {"longer than the caller's structure", whole + std::string(4096, '\x7F'), 3},
  };
  for (const auto& c : cases) {
    answer = c.bytes;
    alignas(LINEDEVSTATUS) char buf[sizeof(LINEDEVSTATUS) + 16];
    std::memset(buf, 0xAB, sizeof buf);
    auto* status = reinterpret_cast<LINEDEVSTATUS*>(buf);
    status->dwTotalSize = sizeof(LINEDEVSTATUS);
    ASSERT_EQ(lineGetDevStatus(line, status), 0) << c.what;
    EXPECT_EQ(status->dwTotalSize, sizeof(LINEDEVSTATUS)) << c.what;
    EXPECT_EQ(status->dwNumActiveCalls, c.active) << c.what;
    EXPECT_EQ(status->dwDevSpecificOffset, 0u) << c.what << ": the rest is zeroed";
    EXPECT_EQ(static_cast<unsigned char>(buf[sizeof(LINEDEVSTATUS)]), 0xABu)
        << c.what << ": nothing past the caller's structure";
  }
  EXPECT_EQ(lineShutdown(app), 0);
}

// A line the service closed just before it went away is closed once for the application,
// although the application had not dispatched that LINE_CLOSE when the connection ended.
TEST(TapiFakeService, LineClosedJustBeforeTheServiceDiesIsClosedOnce) {
  constexpr HLINE kLine = 0x10005;
  FakeService service([&](const Frame& request, Peer& peer) {
    switch (request.n.at(0)) {
      case tapi::wire::fnInitialize: return Answer(0, {1});
      case tapi::wire::fnOpen: return Answer(0, {kLine});
      case tapi::wire::fnSetStatusMessages: {
        Frame close;
        close.n = {kLine, LINE_CLOSE, 0, 0, 0, 0};
        peer.send(close);
        peer.hangUp = true;
        return Answer(0);
      }
      default: return Answer(LINEERR_OPERATIONUNAVAIL);
    }
  });
  ASSERT_TRUE(service.Ready());
  HLINEAPP app = 0;
  HLINE line = OpenLine(&app);
  ASSERT_EQ(line, kLine);
  // Answered only once the connection has ended and libtapi has queued what that means.
  EXPECT_EQ(lineSetStatusMessages(line, 0, 0), LINEERR_OPERATIONFAILED);
  lineDispatchEvents(app);
  EXPECT_EQ(g_closes, 1);
  lineShutdown(app);
}

}  // namespace
