// libtapi against a real tapisrv process with the test provider, each test in its own root.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/functions.h"
#include "common/requests.h"
#include "common/wire.h"
#include "tapi/tapi.h"
#include "testing/processes.h"
#include "testing/temp_root.h"
#include "win/paths.h"

// Runs the TAPI client library end to end against a tapisrv process and a scripted provider. The
// fixture registers the provider, starts the service and stops it again; the tests initialise
// applications, open lines and steer the provider with text commands sent through lineDevSpecific
// or with a script file. Events land in g_events when a test dispatches them, and WaitFor
// dispatches and searches that list until a match or a timeout. RawClient goes round the library
// and writes frames to the socket itself, for malformed, oversized, stalled or slowly read
// traffic.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// One callback as it was received. instance is the value given to lineOpen, so tests with several
// applications can tell their events apart although these share one list.
struct Event {
  DWORD hDevice, msg;
  DWORD_PTR instance, p1, p2, p3;
};

// Shared by the applications of a test and not locked, so events are dispatched on the test's own
// thread. A pointer into it, such as WaitFor returns, may dangle after the next dispatch appends;
// copy what is needed first.
std::vector<Event> g_events;

void Callback(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2,
              DWORD_PTR p3) {
  g_events.push_back({hDevice, msg, instance, p1, p2, p3});
}

// Found in the library folder beside the programs, where the build puts it.
std::string ProviderPath() { return "libscripted_lines.so"; }

// The condition is tested before the clock, so it is tried at least once whatever the limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Gives 0 when the file is missing or holds no number, which StopProcess ignores.
pid_t ReadPidFile() {
  std::ifstream in(win::RuntimeFolder() / "tapisrv.pid");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

void StopProcess(pid_t pid, bool ourChild) {
  // To kill, 0 or a negative number means a process group, which could include the test itself.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    // A child stays a zombie until it is waited for, and signal 0 still succeeds on a zombie, so a
    // child is reaped with waitpid. A process that is not our child cannot be waited for and is
    // probed with signal 0 instead. After 300 rounds of 10 ms, about 3 seconds, it is killed.
    if (ourChild ? waitpid(pid, nullptr, WNOHANG) == pid : kill(pid, 0) != 0) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  if (ourChild) waitpid(pid, nullptr, 0);
}

// A connection to tapisrv that speaks the wire format directly, for requests libtapi never sends.
class RawClient {
 public:
  RawClient() {
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", tapi::wire::SocketPath().c_str());
    // A failed connection is recorded, not reported, so a test that needs one has to check
    // Connected or the result of its first request.
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // Closes without sending a shutdown request, which is how tests play an application that just
  // goes away.
  ~RawClient() { close(m_fd); }
  bool Connected() const { return m_connected; }
  int Fd() const { return m_fd; }
  bool Initialize() {
    // The first number of a response is the result, 0 for success.
    auto r = Call({tapi::wire::fnInitialize}, {"raw"});
    return r && !r->n.empty() && r->n[0] == 0;
  }
  // The service closed the connection within the time (what it had sent before is read past).
  bool ClosedWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char scrap[4096];
    for (;;) {
      // The remaining time is worked out anew each round, so data that keeps trickling in cannot
      // stretch the limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{m_fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      const ssize_t n = recv(m_fd, scrap, sizeof scrap, MSG_DONTWAIT);
      // Zero bytes mark an orderly close. A peer that closes with unread data of ours still
      // waiting can cause a reset instead, which counts as closed too.
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
  }

  // Sends a request and returns its response, skipping events; nullopt when the service hung up.
  std::optional<tapi::wire::Frame> Call(std::vector<std::uint64_t> n,
                                        std::vector<std::string> b = {}) {
    tapi::wire::Frame f;
    f.n = std::move(n);
    f.b = std::move(b);
    return Request(std::move(f));
  }
  std::optional<tapi::wire::Frame> Request(tapi::wire::Frame f) {
    f.kind = tapi::wire::kRequest;
    // A number of its own for each request lets the loop below tell its response from events and
    // from answers to earlier frames.
    f.seq = ++m_seq;
    if (!tapi::wire::SendFrame(m_fd, f)) return std::nullopt;
    for (;;) {
      auto r = tapi::wire::ReceiveFrame(m_fd);
      if (!r || (r->kind == tapi::wire::kResponse && r->seq == m_seq)) return r;
    }
  }

 private:
  int m_fd = -1;
  bool m_connected = false;
  std::uint32_t m_seq = 0;
};

// The provider's starts and stops, in order.
std::string ProviderLog() {
  // Each line gets a space behind it, so one start and one stop read as "start stop ", with the
  // trailing space the tests compare.
  std::ifstream in(testing_support::TempRoot() / "provider.log");
  std::string log, line;
  while (std::getline(in, line)) log += line + ' ';
  return log;
}

class TapiService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reply ids start again with each service: an earlier test's events would answer for ours.
    g_events.clear();
    DWORD id = 0;
    // The provider is listed before the service starts, so the service finds it when the first
    // application initialises. A failure here ends SetUp early, and the test body is then skipped.
    ASSERT_EQ(lineAddProvider(ProviderPath().c_str(), nullptr, &id), 0);
    StartService();
  }

  void TearDown() override {
    // Applications are shut down while the service still runs. Some tests have already shut theirs
    // down, so the result is ignored.
    for (HLINEAPP app : m_apps) lineShutdown(app);
    StopProcess(m_pid, true);
    // A service that an application started on demand.
    if (pid_t other = ReadPidFile(); other > 0 && other != m_pid && kill(other, 0) == 0)
      StopProcess(other, false);
  }

  void StartService() {
    std::string program = (testing_support::BinDir() / "tapisrv").string();
    char* argv[] = {program.data(), nullptr};
    ASSERT_EQ(posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // The socket's file is the sign that the service has come up; a client that tried earlier
    // could find nothing to connect to.
    ASSERT_TRUE(
        WaitUntil([] { return std::filesystem::exists(win::RuntimeFolder() / "tapisrv.sock"); }));
  }

  HLINEAPP Initialize(DWORD* numDevs = nullptr) {
    HLINEAPP app = 0;
    DWORD devs = 0, version = TAPI_VERSION2_0;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    // EXPECT is used because ASSERT needs a function that returns void. The handle is recorded for
    // TearDown even when the call failed.
    EXPECT_EQ(lineInitializeEx(&app, nullptr, Callback, "test", &devs, &version, &params), 0);
    if (numDevs) *numDevs = devs;
    m_apps.push_back(app);
    return app;
  }

  HLINE Open(HLINEAPP app, DWORD dev, DWORD_PTR instance = 7) {
    HLINE line = 0;
    EXPECT_EQ(lineOpen(app, dev, &line, TAPI_VERSION2_0, 0, instance, LINECALLPRIVILEGE_MONITOR,
                       LINEMEDIAMODE_INTERACTIVEVOICE, nullptr),
              0);
    // A line is sent only the line and address states named in these masks.
    // LINEADDRESSSTATE_INUSEONE is the one that the new-call test waits for as LINE_ADDRESSSTATE.
    EXPECT_EQ(lineSetStatusMessages(line, 0x1C00F0, 0x143 | LINEADDRESSSTATE_INUSEONE), 0);
    return line;
  }

  // Dispatches events of the application until one matches, within five seconds.
  const Event* WaitFor(HLINEAPP app, const std::function<bool(const Event&)>& match) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The search starts at the first event of the test, so one that an earlier wait dispatched
    // still matches. To wait for a second event of the same kind, clear g_events first or match
    // more narrowly.
    std::size_t seen = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // An index is kept instead of an iterator because the dispatch below appends to the vector
      // through Callback.
      for (; seen < g_events.size(); ++seen)
        if (match(g_events[seen])) return &g_events[seen];
      // Waiting in steps of 50 ms lets the loop check its own deadline even when no event comes.
      lineWaitForEvents(app, 50);
      lineDispatchEvents(app);
    }
    return nullptr;
  }

  const Event* WaitForReply(HLINEAPP app, LONG id) {
    return WaitFor(app, [id](const Event& e) {
      // A LINE_REPLY carries the request's id in p1 and its result in p2.
      return e.msg == LINE_REPLY && e.p1 == static_cast<DWORD_PTR>(id);
    });
  }

  LONG DevSpecific(HLINE line, const char* command) {
    std::string block = command;
    // Pads the command with NUL to a fixed 16 bytes. The longest in use, "DEVSTATE 262144", has 15
    // characters and leaves one NUL; a longer command would be cut.
    block.resize(16, '\0');
    m_blocks.push_back(block);
    return lineDevSpecific(line, 0, 0, m_blocks.back().data(),
                           static_cast<DWORD>(m_blocks.back().size()));
  }

  // An incoming call on the line, answered by its first LINE_CALLSTATE.
  HCALL Incoming(HLINEAPP app, HLINE line) {
    LONG id = DevSpecific(line, "INCOMING");
    EXPECT_GT(id, 0);
    // Matches the first offered call in g_events, so a second use in one test would return the
    // first call's handle again.
    const Event* state = WaitFor(app, [](const Event& e) {
      return e.msg == LINE_CALLSTATE && e.p1 == LINECALLSTATE_OFFERING;
    });
    // Zero stands for no call within the five seconds, which the tests check for.
    return state ? state->hDevice : 0;
  }

  // The service's resident memory.
  long ServiceKb() const {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string key;
    long kb = 0;
    // Reads the file word by word up to the VmRSS label, whose number is in kB. The result is 0
    // when the process is gone.
    while (status >> key)
      if (key == "VmRSS:" && status >> kb) break;
    return kb;
  }

  // An application initialises while it can be refused; how long it took, or nullopt when it
  // was still refused after the limit.
  std::optional<std::chrono::milliseconds> InitializeWithin(std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    // The limit is checked between attempts, so an attempt that blocks is not cut short. The time
    // returned includes the refused attempts and the 50 ms pauses between them.
    while (std::chrono::steady_clock::now() - start < limit) {
      HLINEAPP app = 0;
      DWORD n = 0, v = TAPI_VERSION2_0;
      if (lineInitializeEx(&app, nullptr, Callback, "legitimate", &n, &v, nullptr) == 0) {
        m_apps.push_back(app);
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  // Zero means there is no child left to stop. A test that ends and reaps the service itself must
  // clear this, or TearDown would signal an id that may belong to another process by then.
  pid_t m_pid = 0;
  std::vector<HLINEAPP> m_apps;
  // Blocks sent with lineDevSpecific, kept until the test ends because the request may outlive the
  // call. A list leaves its elements in place as it grows, so pointers to earlier blocks stay
  // valid.
  std::list<std::string> m_blocks;
};

TEST_F(TapiService, NegotiatesVersionsAndGrowsDevCapsToTheNeededSize) {
  DWORD devs = 0;
  HLINEAPP app = Initialize(&devs);
  ASSERT_EQ(devs, 2u);
  DWORD api = 0, ext = 0;
  // The range holds nothing but version 3.0, so there is no overlap to agree on. Device 5 below
  // fails for another reason: the provider has devices 0 and 1.
  EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x30000, 0x30000, &api, nullptr),
            LINEERR_INCOMPATIBLEAPIVERSION);
  EXPECT_EQ(lineNegotiateAPIVersion(app, 5, 0x20000, 0x20000, &api, nullptr), LINEERR_BADDEVICEID);
  ASSERT_EQ(lineNegotiateAPIVersion(app, 0, 0x20000, 0x20000, &api, nullptr), 0);
  EXPECT_EQ(api, 0x20000u);
  ASSERT_EQ(lineNegotiateExtVersion(app, 0, api, 0x10001, 0x10001, &ext), 0);
  EXPECT_EQ(ext, 0x10001u);
  EXPECT_EQ(lineNegotiateExtVersion(app, 0, api, 0x20000, 0x20000, &ext),
            LINEERR_INCOMPATIBLEEXTVERSION);

  std::vector<char> buf(100);
  auto* caps = reinterpret_cast<LINEDEVCAPS*>(buf.data());
  caps->dwTotalSize = 100;
  // 100 bytes do not hold even the fixed part of the structure, which is an error. Room for
  // exactly the fixed part, tried next, is a success that leaves out the texts.
  EXPECT_EQ(lineGetDevCaps(app, 0, api, 0, caps), LINEERR_STRUCTURETOOSMALL);

  buf.assign(sizeof(LINEDEVCAPS), 0);
  caps = reinterpret_cast<LINEDEVCAPS*>(buf.data());
  caps->dwTotalSize = sizeof(LINEDEVCAPS);
  ASSERT_EQ(lineGetDevCaps(app, 0, api, 0, caps), 0);
  EXPECT_EQ(caps->dwUsedSize, sizeof(LINEDEVCAPS));
  // Saved before the buffer is replaced, because caps points into it.
  DWORD needed = caps->dwNeededSize;
  ASSERT_GT(needed, sizeof(LINEDEVCAPS));
  EXPECT_EQ(caps->dwProviderInfoSize, 0u);

  buf.assign(needed, 0);
  caps = reinterpret_cast<LINEDEVCAPS*>(buf.data());
  caps->dwTotalSize = needed;
  ASSERT_EQ(lineGetDevCaps(app, 1, api, 0, caps), 0);
  ASSERT_GT(caps->dwProviderInfoSize, 0u);
  // The provider's UTF-16 texts reach the ANSI application as narrow NUL-terminated texts.
  EXPECT_STREQ(buf.data() + caps->dwProviderInfoOffset, "Test Provider");
  // The size counts the terminating NUL: 13 characters and one more make 14.
  EXPECT_EQ(caps->dwProviderInfoSize, sizeof("Test Provider"));
  EXPECT_STREQ(buf.data() + caps->dwLineNameOffset, "Test Line 2");
  EXPECT_EQ(caps->dwNumAddresses, 1u);

  std::vector<char> abuf(1252, 0);
  auto* acaps = reinterpret_cast<LINEADDRESSCAPS*>(abuf.data());
  acaps->dwTotalSize = 1252;
  ASSERT_EQ(lineGetAddressCaps(app, 0, 0, api, 0, acaps), 0);
  EXPECT_STREQ(abuf.data() + acaps->dwAddressOffset, "201");
}

bool Readable(int fd) {
  // A timeout of zero samples the descriptor without waiting, so the tests can also assert that
  // nothing is pending.
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST_F(TapiService, AsynchronousRequestIsAnsweredByReplyWithItsId) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  int fd = -1;
  ASSERT_EQ(lineGetEventDescriptor(app, &fd), 0);
  EXPECT_FALSE(Readable(fd));
  // The provider completes this one before its TSPI function returns.
  LONG first = DevSpecific(line, "NOP");
  LONG second = DevSpecific(line, "SLOW 50");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(g_events.empty()) << "a reply is delivered only by the dispatch call";
  // Waiting reports that events are there but does not deliver them, so the descriptor is still
  // readable afterwards.
  ASSERT_EQ(lineWaitForEvents(app, 5000), 0);
  EXPECT_TRUE(Readable(fd)) << "the descriptor tells the event loop that events wait";
  const Event* reply = WaitForReply(app, first);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->p2, 0u);
  EXPECT_STREQ(m_blocks.front().c_str(), "NOP") << "the block is not written back after the call";
  ASSERT_NE(WaitForReply(app, second), nullptr);
  // Takes whatever is still queued, after which the descriptor must go quiet or an event loop
  // would spin on it.
  lineDispatchEvents(app);
  EXPECT_FALSE(Readable(fd));
  // A command the provider refuses at once returns the negative error itself, not a positive id
  // with a reply to follow.
  EXPECT_EQ(DevSpecific(line, "BOGUS"), LINEERR_OPERATIONUNAVAIL);

  // A provider that completes twice still gives the application one reply.
  LONG twice = DevSpecific(line, "TWICE");
  ASSERT_NE(WaitForReply(app, twice), nullptr);
  // Acts as a barrier: once this later request's reply has arrived, a second reply to TWICE would
  // be expected in the list as well.
  LONG after = DevSpecific(line, "NOP");
  ASSERT_NE(WaitForReply(app, after), nullptr);
  int replies = 0;
  for (const auto& e : g_events)
    replies += e.msg == LINE_REPLY && e.p1 == static_cast<DWORD_PTR>(twice);
  EXPECT_EQ(replies, 1);
  EXPECT_EQ(lineDevSpecific(0x7777, 0, 0, nullptr, 0), LINEERR_INVALLINEHANDLE);
}

TEST_F(TapiService, NewCallGetsItsHandleWrittenBackAndEventsArriveInOrder) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 1, 42);
  HCALL call = Incoming(app, line);
  ASSERT_NE(call, 0u);
  ASSERT_NE(WaitFor(app, [](const Event& e) { return e.msg == LINE_ADDRESSSTATE; }), nullptr);
  // The reply to the INCOMING command is left out, so the test does not depend on where it falls
  // among the call's events.
  std::vector<DWORD> order;
  for (const auto& e : g_events)
    if (e.msg != LINE_REPLY) order.push_back(e.msg);
  EXPECT_EQ(order, (std::vector<DWORD>{LINE_CALLSTATE, LINE_CALLINFO, LINE_ADDRESSSTATE}));
  for (const auto& e : g_events) {
    if (e.msg != LINE_REPLY) {
      EXPECT_EQ(e.instance, 42u);
    }
  }
  const Event* address = WaitFor(app, [](const Event& e) { return e.msg == LINE_ADDRESSSTATE; });
  EXPECT_EQ(address->hDevice, line);
  EXPECT_EQ(address->p2, LINEADDRESSSTATE_INUSEONE);

  std::vector<char> buf(sizeof(LINECALLINFO) + 64, 0);
  auto* info = reinterpret_cast<LINECALLINFO*>(buf.data());
  info->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetCallInfo(call, info), 0);
  EXPECT_EQ(info->hLine, line);
  EXPECT_EQ(info->dwLineDeviceID, 1u);
  EXPECT_EQ(info->dwNumMonitors, 1u);
  // \xEB is the letter e with diaeresis as one byte of the Windows Western code page. Conversion
  // to UTF-8 would give two bytes and fail here.
  EXPECT_EQ(std::string(buf.data() + info->dwCallerIDOffset), "Zo\xEB 555");

  LINECALLSTATUS status{};
  status.dwTotalSize = sizeof status;
  ASSERT_EQ(lineGetCallStatus(call, &status), 0);
  EXPECT_EQ(status.dwCallState, LINECALLSTATE_OFFERING);
  EXPECT_EQ(status.dwCallPrivilege, LINECALLPRIVILEGE_MONITOR);

  // The line was opened as a monitor, as the status above confirms, so the application takes
  // ownership before it answers and drops the call.
  ASSERT_EQ(lineSetCallPrivilege(call, LINECALLPRIVILEGE_OWNER), 0);
  LONG answer = lineAnswer(call, nullptr, 0);
  ASSERT_GT(answer, 0);
  ASSERT_NE(WaitFor(app,
                    [&](const Event& e) {
                      return e.msg == LINE_CALLSTATE && e.hDevice == call &&
                             e.p1 == LINECALLSTATE_CONNECTED;
                    }),
            nullptr);
  LONG drop = lineDrop(call, nullptr, 0);
  ASSERT_GT(drop, 0);
  ASSERT_NE(WaitFor(app,
                    [&](const Event& e) {
                      return e.msg == LINE_CALLSTATE && e.p1 == LINECALLSTATE_IDLE;
                    }),
            nullptr);
  EXPECT_EQ(lineDeallocateCall(call), 0);
  // The handle ends with lineDeallocateCall, not with the idle state: it was still valid for the
  // call above.
  EXPECT_EQ(lineGetCallStatus(call, &status), LINEERR_INVALCALLHANDLE);
}

TEST_F(TapiService, MakeCallWritesTheCallHandleWithItsReply) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  // The library keeps this address and writes the handle as it dispatches the reply, so the
  // variable must live until then.
  HCALL call = 0;
  LONG id = lineMakeCall(line, &call, "2099", 0, nullptr);
  ASSERT_GT(id, 0);
  EXPECT_EQ(call, 0u) << "the handle is valid only once the reply arrives";
  const Event* reply = WaitForReply(app, id);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->p2, 0u);
  ASSERT_NE(call, 0u);
  EXPECT_NE(
      WaitFor(app, [&](const Event& e) { return e.msg == LINE_CALLSTATE && e.hDevice == call; }),
      nullptr);
  EXPECT_EQ(lineMakeCall(0x7777, &call, "1", 0, nullptr), LINEERR_INVALLINEHANDLE);
}

// The call of a request that fails after it started is forgotten by the service, which has the
// provider close it before the reply goes out: the provider keeps no call nobody can reach.
TEST_F(TapiService, ACallWhoseRequestFailsLaterIsClosedAtTheProvider) {
  const auto closed = testing_support::TempRoot() / "closed-calls.log";
  std::filesystem::remove(closed);
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  HCALL call = 0;
  // The provider accepts this number and fails it afterwards, so the call returns a positive id
  // and the error comes in the reply.
  LONG id = lineMakeCall(line, &call, "FAIL", 0, nullptr);
  ASSERT_GT(id, 0);
  const Event* reply = WaitForReply(app, id);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(static_cast<LONG>(reply->p2), LINEERR_OPERATIONFAILED);
  EXPECT_EQ(call, 0u);
  // The reply comes once the provider has closed the call.
  std::string log;
  // Read once without waiting: the file must already be there when the reply has been dispatched.
  // A missing file leaves log empty.
  std::getline(std::ifstream(closed) >> std::ws, log);
  EXPECT_FALSE(log.empty()) << "the provider was never told to close the call";
  EXPECT_EQ(log.find("unknown"), std::string::npos) << log;
}

TEST_F(TapiService, ConferenceHandlesComeWithTheReplyAndItsCallsAreRelated) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  HCALL first = Incoming(app, line);
  ASSERT_NE(first, 0u);
  ASSERT_EQ(lineSetCallPrivilege(first, LINECALLPRIVILEGE_OWNER), 0);
  HCALL conf = 0, consult = 0;
  LONG setup = lineSetupConference(first, line, &conf, &consult, 5, nullptr);
  ASSERT_GT(setup, 0);
  ASSERT_NE(WaitForReply(app, setup), nullptr);
  ASSERT_NE(conf, 0u);
  ASSERT_NE(consult, 0u);
  LONG add = lineAddToConference(conf, consult);
  ASSERT_GT(add, 0);
  // The conference call turns connected once the consultation call has joined, so the list read
  // below has its full membership.
  ASSERT_NE(WaitFor(app,
                    [&](const Event& e) {
                      return e.msg == LINE_CALLSTATE && e.hDevice == conf &&
                             e.p1 == LINECALLSTATE_CONNECTED;
                    }),
            nullptr);

  std::vector<char> buf(94, 0);
  auto* list = reinterpret_cast<LINECALLLIST*>(buf.data());
  list->dwTotalSize = 94;
  ASSERT_EQ(lineGetConfRelatedCalls(consult, list), 0);
  ASSERT_EQ(list->dwCallsNumEntries, 3u);
  std::vector<HCALL> related(3);
  std::memcpy(related.data(), buf.data() + list->dwCallsOffset, 3 * sizeof(HCALL));
  EXPECT_EQ(related[0], conf) << "the conference call comes first";
  // The conference call's place at the front is the one position the test relies on; the parties
  // are sorted because their order is not.
  std::sort(related.begin() + 1, related.end());
  std::vector<HCALL> parties{first, consult};
  std::sort(parties.begin(), parties.end());
  EXPECT_EQ(std::vector<HCALL>(related.begin() + 1, related.end()), parties);
}

// The provider names a member's conference call by the service's handle; each application
// gets its own handle of that call, or 0 while it has none.
TEST_F(TapiService, ConferenceMembersNameEachApplicationsOwnConferenceCall) {
  HLINEAPP owner = Initialize();
  HLINEAPP watcher = Initialize();
  HLINE line = Open(owner, 0, 1);
  Open(watcher, 0, 2);
  HCALL first = Incoming(owner, line);
  ASSERT_NE(first, 0u);
  // Builds a matcher for one application's events, told apart by the instance value: 1 for the
  // owner, 2 for the watcher. It captures by value because the returned function outlives this
  // call's arguments.
  const auto stateOf = [](DWORD_PTR instance, DWORD state) {
    return [=](const Event& e) {
      return e.msg == LINE_CALLSTATE && e.instance == instance && e.p1 == state;
    };
  };
  const Event* watched = WaitFor(watcher, stateOf(2, LINECALLSTATE_OFFERING));
  ASSERT_NE(watched, nullptr);
  // Copied at once, since the waits below append to g_events and may move the event that watched
  // points to.
  const HCALL watchedFirst = watched->hDevice;
  ASSERT_EQ(lineSetCallPrivilege(first, LINECALLPRIVILEGE_OWNER), 0);
  HCALL conf = 0, consult = 0;
  LONG setup = lineSetupConference(first, line, &conf, &consult, 3, nullptr);
  ASSERT_GT(setup, 0);
  ASSERT_NE(WaitForReply(owner, setup), nullptr);
  // The watcher learns of the conference call only as it waits for its parties, after the
  // first member joined it.
  ASSERT_NE(WaitFor(watcher, stateOf(2, LINECALLSTATE_ONHOLDPENDCONF)), nullptr);
  LONG add = lineAddToConference(conf, consult);
  ASSERT_GT(add, 0);
  // Both applications are waited for, one after the other, because dispatching for one does not
  // deliver the other's events.
  ASSERT_NE(WaitFor(owner, stateOf(1, LINECALLSTATE_CONNECTED)), nullptr);
  ASSERT_NE(WaitFor(watcher, stateOf(2, LINECALLSTATE_CONNECTED)), nullptr);

  HCALL watchedConf = 0;
  std::vector<std::tuple<DWORD_PTR, DWORD, DWORD_PTR>> members;  // line, member, its conference
  for (const Event& e : g_events) {
    if (e.msg != LINE_CALLSTATE) continue;
    if (e.instance == 2 && e.p1 == LINECALLSTATE_ONHOLDPENDCONF) watchedConf = e.hDevice;
    if (e.p1 == LINECALLSTATE_CONFERENCED) members.emplace_back(e.instance, e.hDevice, e.p2);
  }
  ASSERT_NE(watchedConf, 0u);
  // Sorted because events of two applications may interleave in various ways. The whole lists are
  // compared, so a missing or surplus member event fails as well.
  std::sort(members.begin(), members.end());
  // The first call joined before the watcher had any handle of the conference, so its event
  // carries 0. The consultation call joined later, so the entry added below carries watchedConf.
  // That makes four member events in all.
  std::vector<std::tuple<DWORD_PTR, DWORD, DWORD_PTR>> expected{
      {1, first, conf}, {1, consult, conf}, {2, watchedFirst, 0}};
  // The watcher's handle of the consultation call is the one it was told of at its dial tone.
  for (const Event& e : g_events)
    if (e.instance == 2 && e.msg == LINE_CALLSTATE && e.p1 == LINECALLSTATE_DIALTONE)
      expected.emplace_back(2, e.hDevice, watchedConf);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(members, expected);
}

// A device-specific event the provider sends about a call reaches the applications that have
// the call, by their own handles of it.
TEST_F(TapiService, ADeviceSpecificEventAboutACallComesWithTheCallsHandle) {
  HLINEAPP app = Initialize();
  Open(app, 0);
  std::ofstream(testing_support::TempRoot() / "scripted-calls.txt")
      << "call id=1 line=0\nstate id=1 state=" << LINECALLSTATE_OFFERING
      << "\ndevspecific id=1 value=0x55\n";
  const Event* offered = WaitFor(app, [](const Event& e) {
    return e.msg == LINE_CALLSTATE && e.p1 == LINECALLSTATE_OFFERING;
  });
  ASSERT_NE(offered, nullptr);
  const HCALL call = offered->hDevice;
  const Event* special = WaitFor(app, [](const Event& e) { return e.msg == LINE_DEVSPECIFIC; });
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->hDevice, call);
  EXPECT_EQ(special->p1, 0x55u);
}

// A call state with a mode its state does not take reaches the application as the provider
// sent it; the service's log names it.
TEST_F(TapiService, ACallStateOutsideTheContractIsLoggedAndPassedOn) {
  HLINEAPP app = Initialize();
  Open(app, 0);
  {
    // The surrounding block closes the file, so the whole script is written before the test waits
    // for its last state.
    std::ofstream script(testing_support::TempRoot() / "scripted-calls.txt");
    script << "call id=1 line=0\n"
           << "state id=1 state=" << LINECALLSTATE_CONNECTED << " mode=0\n"
           << "state id=1 state=" << LINECALLSTATE_CONNECTED
           << " mode=" << LINECONNECTEDMODE_ACTIVEHELD << "\n"
           << "state id=1 state=" << LINECALLSTATE_CONFERENCED << " mode=0x1234\n"
           << "state id=1 state=" << LINECALLSTATE_IDLE << " mode=0\n";
  }
  ASSERT_NE(
      WaitFor(app,
              [](const Event& e) { return e.msg == LINE_CALLSTATE && e.p1 == LINECALLSTATE_IDLE; }),
      nullptr);
  std::vector<std::pair<DWORD_PTR, DWORD_PTR>> seen;
  for (const Event& e : g_events)
    if (e.msg == LINE_CALLSTATE) seen.emplace_back(e.p1, e.p2);
  const std::vector<std::pair<DWORD_PTR, DWORD_PTR>> sent{
      {LINECALLSTATE_CONNECTED, 0},
      {LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVEHELD},
      {LINECALLSTATE_CONFERENCED, 0},  // a conference call of no handle of this application
      {LINECALLSTATE_IDLE, 0}};
  EXPECT_EQ(seen, sent);
  // Stopped, the service has written its log whole.
  StopProcess(std::exchange(m_pid, 0), true);
  const std::vector<std::string> logged = testing_support::InvalidCallStateLines();
  // Two of the four states break the rule: CONNECTED with mode 0 and CONFERENCED with 0x1234.
  // CONNECTED with ACTIVEHELD and IDLE with 0 are valid and must not be logged.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("LINECALLSTATE_CONNECTED with mode 0x00000000"), std::string::npos)
      << logged[0];
  EXPECT_NE(logged[1].find("LINECALLSTATE_CONFERENCED with mode 0x00001234"), std::string::npos)
      << logged[1];
}

// The provider writes the non-directed address only as the request completes, long after the
// service answered: the buffer it was given must still be there, and the address reaches the
// application with the reply.
TEST_F(TapiService, ParkAddressFilledAsTheRequestCompletesComesWithTheReply) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  HCALL call = Incoming(app, line);
  ASSERT_NE(call, 0u);
  // This buffer has to stay in place until the reply is dispatched, because the address is written
  // into it then and not during linePark.
  std::vector<char> buf(64, 0);
  auto* address = reinterpret_cast<VARSTRING*>(buf.data());
  address->dwTotalSize = static_cast<DWORD>(buf.size());
  LONG id = linePark(call, LINEPARKMODE_NONDIRECTED, nullptr, address);
  ASSERT_GT(id, 0);
  const Event* reply = WaitForReply(app, id);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->p2, 0u);
  EXPECT_EQ(address->dwTotalSize, buf.size());
  EXPECT_EQ(address->dwStringFormat, STRINGFORMAT_ASCII);
  // Four digits and the terminating NUL.
  ASSERT_EQ(address->dwStringSize, 5u);
  EXPECT_STREQ(buf.data() + address->dwStringOffset, "7001");
  LINECALLSTATUS status{};
  status.dwTotalSize = sizeof status;
  EXPECT_EQ(lineGetCallStatus(call, &status), 0) << "the service still answers";
}

TEST_F(TapiService, ForwardListAndAddressStatusTextsAreConverted) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  std::vector<char> list(sizeof(LINEFORWARDLIST) + 8, 0);
  auto* fwd = reinterpret_cast<LINEFORWARDLIST*>(list.data());
  fwd->dwTotalSize = static_cast<DWORD>(list.size());
  fwd->dwNumEntries = 1;
  fwd->ForwardList[0].dwForwardMode = LINEFORWARDMODE_UNCOND;
  fwd->ForwardList[0].dwDestAddressSize = 5;
  // The text sits directly behind the structure; 5 of the 8 extra bytes hold "2099" with its NUL.
  fwd->ForwardList[0].dwDestAddressOffset = sizeof(LINEFORWARDLIST);
  std::memcpy(list.data() + sizeof(LINEFORWARDLIST), "2099", 5);
  // Starts at 1, so that the 0 expected after the reply shows the library wrote to it.
  HCALL consult = 1;
  LONG id = lineForward(line, 0, 0, fwd, 5, &consult, nullptr);
  ASSERT_GT(id, 0);
  ASSERT_NE(WaitForReply(app, id), nullptr);
  EXPECT_EQ(consult, 0u) << "no consultation call was made";

  std::vector<char> buf(1064, 0);
  auto* status = reinterpret_cast<LINEADDRESSSTATUS*>(buf.data());
  status->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetAddressStatus(line, 0, status), 0);
  // The length of 7 takes in the NUL after STATUS, so the device-specific bytes are compared with
  // their terminator.
  EXPECT_EQ(std::string(buf.data() + status->dwDevSpecificOffset, status->dwDevSpecificSize),
            std::string("STATUS", 7));
  ASSERT_EQ(status->dwForwardNumEntries, 1u);
  LINEFORWARD entry;
  std::memcpy(&entry, buf.data() + status->dwForwardOffset, sizeof entry);
  EXPECT_STREQ(buf.data() + entry.dwDestAddressOffset, "2099");
  EXPECT_EQ(entry.dwDestAddressSize, 5u);

  // The list is just 8 bytes longer than its structure, so offset 4000 points far outside it. The
  // refusal comes from the call itself, without a reply.
  fwd->ForwardList[0].dwDestAddressOffset = 4000;
  EXPECT_EQ(lineForward(line, 0, 0, fwd, 5, &consult, nullptr), LINEERR_INVALPARAM)
      << "a text outside the list is refused, not read";
}

TEST_F(TapiService, TwoClientsEachGetTheirOwnHandles) {
  HLINEAPP a = Initialize();
  HLINEAPP b = Initialize();
  HLINE lineA = Open(a, 0, 1);
  HLINE lineB = Open(b, 0, 2);
  EXPECT_NE(lineA, lineB);
  HCALL callA = Incoming(a, lineA);
  ASSERT_NE(callA, 0u);
  const Event* inB =
      WaitFor(b, [](const Event& e) { return e.msg == LINE_CALLSTATE && e.instance == 2; });
  ASSERT_NE(inB, nullptr);
  // Both lines are on device 0 and see the same call, yet a handle belongs to one client.
  EXPECT_NE(inB->hDevice, callA);
  // Each client sees exactly one LINE_REPLY: the one for its own request.
  int replies = 0;
  for (const auto& e : g_events) replies += e.msg == LINE_REPLY;
  EXPECT_EQ(replies, 1);
}

TEST_F(TapiService, SlowProviderCallDoesNotStallAnotherClient) {
  HLINEAPP a = Initialize();
  HLINEAPP b = Initialize();
  HLINE lineA = Open(a, 0, 1);
  HLINE lineB = Open(b, 1, 2);
  // Arms a delay that a later provider call runs into; the command itself is answered first. SLOW
  // instead delays just its own reply.
  LONG stall = DevSpecific(lineA, "STALL 1500");
  ASSERT_NE(WaitForReply(a, stall), nullptr);
  LONG slow = DevSpecific(lineA, "SLOW 3000");
  ASSERT_GT(slow, 0);

  std::atomic<bool> blocked{true};
  // The status request blocks until the provider returns, so it runs on a thread of its own while
  // the test goes on as client b.
  std::thread reader([&] {
    LINEDEVSTATUS status{};
    status.dwTotalSize = sizeof status;
    lineGetDevStatus(lineA, &status);
    blocked = false;
  });
  // The provider leaves this file when the stall begins, which proves that a's request is inside
  // it before b asks for a call.
  bool stalling =
      WaitUntil([] { return std::filesystem::exists(testing_support::TempRoot() / "stalling"); });
  HCALL call = Incoming(b, lineB);
  // Sampled before the join, after which the flag would be false in either case.
  bool stillBlocked = blocked;
  reader.join();
  // Checked after the join, because returning from the test with the thread still joinable would
  // end the whole program.
  ASSERT_TRUE(stalling) << "client a's request reached the provider";
  EXPECT_NE(call, 0u);
  EXPECT_TRUE(stillBlocked) << "client b's events arrived only after client a's slow request";
  for (const auto& e : g_events)
    EXPECT_FALSE(e.msg == LINE_REPLY && e.p1 == static_cast<DWORD_PTR>(slow));
}

TEST_F(TapiService, LineStatesReachOnlyLinesThatAskedForThem) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);  // asks for 0x1C00F0: MSGWAITON among them, RINGING not
  // The numbers are RINGING, MSGWAITON and REINIT. Against the mask 0x1C00F0, 2 gives no bit,
  // while 16 (0x10) and 262144 (0x40000) do, so two of the three arrive.
  for (const char* command : {"DEVSTATE 2", "DEVSTATE 16", "DEVSTATE 262144"})
    ASSERT_NE(WaitForReply(app, DevSpecific(line, command)), nullptr);
  std::vector<DWORD_PTR> states;
  for (const auto& e : g_events)
    if (e.msg == LINE_LINEDEVSTATE) states.push_back(e.p1);
  EXPECT_EQ(states, (std::vector<DWORD_PTR>{LINEDEVSTATE_MSGWAITON, LINEDEVSTATE_REINIT}));
}

TEST_F(TapiService, ExistingCallsReachALineOpenedLater) {
  HLINEAPP a = Initialize();
  HCALL first = Incoming(a, Open(a, 0, 1));
  ASSERT_NE(first, 0u);
  HLINEAPP b = Initialize();
  HLINE late = Open(b, 0, 2);
  std::vector<char> buf(94, 0);
  auto* list = reinterpret_cast<LINECALLLIST*>(buf.data());
  list->dwTotalSize = 94;
  // Listing the new calls also gives the line its own handle of each, which is why the same
  // request further down finds none.
  ASSERT_EQ(lineGetNewCalls(late, 0, LINECALLSELECT_LINE, list), 0);
  ASSERT_EQ(list->dwCallsNumEntries, 1u);
  HCALL mine;
  std::memcpy(&mine, buf.data() + list->dwCallsOffset, sizeof mine);
  EXPECT_NE(mine, first);
  LINECALLSTATUS status{};
  status.dwTotalSize = sizeof status;
  ASSERT_EQ(lineGetCallStatus(mine, &status), 0);
  EXPECT_EQ(status.dwCallState, LINECALLSTATE_OFFERING);
  list->dwTotalSize = 94;
  ASSERT_EQ(lineGetNewCalls(late, 0, LINECALLSELECT_LINE, list), 0);
  EXPECT_EQ(list->dwCallsNumEntries, 0u) << "a call the line has a handle for is not new";
}

TEST_F(TapiService, CallsAnnouncedWhileTheLineOpensReachIt) {
  HLINEAPP app = Initialize();
  HLINE first = Open(app, 0, 1);
  ASSERT_NE(Incoming(app, first), 0u);
  ASSERT_EQ(lineClose(first), 0);
  // Without this the wait below would match the offered state that the first line received.
  g_events.clear();
  HLINE again = Open(app, 0, 2);
  const Event* state = WaitFor(app, [](const Event& e) { return e.msg == LINE_CALLSTATE; });
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->instance, 2u);
  EXPECT_EQ(state->p1, LINECALLSTATE_OFFERING);
  LINECALLINFO info{};
  info.dwTotalSize = sizeof info;
  ASSERT_EQ(lineGetCallInfo(state->hDevice, &info), 0);
  EXPECT_EQ(info.hLine, again);
}

TEST_F(TapiService, ProviderClosingALineEndsItsHandle) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0, 9);
  ASSERT_GT(DevSpecific(line, "CLOSE"), 0);
  const Event* close = WaitFor(app, [](const Event& e) { return e.msg == LINE_CLOSE; });
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->hDevice, line);
  EXPECT_EQ(close->instance, 9u);
  LINEDEVSTATUS status{};
  status.dwTotalSize = sizeof status;
  // The application did not close the line, yet the handle is already dead. The count of 1 after
  // opening again shows the old open is not counted any more.
  EXPECT_EQ(lineGetDevStatus(line, &status), LINEERR_INVALLINEHANDLE);
  HLINE again = Open(app, 0);
  EXPECT_EQ(lineGetDevStatus(again, &status), 0);
  EXPECT_EQ(status.dwNumOpens, 1u);
}

TEST_F(TapiService, LineCreatedLaterIsAnnounced) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  ASSERT_GT(DevSpecific(line, "CREATE"), 0);
  const Event* created = WaitFor(app, [](const Event& e) { return e.msg == LINE_CREATE; });
  ASSERT_NE(created, nullptr);
  // Devices 0 and 1 exist from the start, so the new one gets the next number, and the running
  // application can negotiate for it straight away.
  EXPECT_EQ(created->p1, 2u);
  DWORD api = 0;
  EXPECT_EQ(lineNegotiateAPIVersion(app, 2, 0x20000, 0x20000, &api, nullptr), 0);
}

TEST_F(TapiService, KilledServiceFailsTheWaitingClientInsteadOfHanging) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0, 5);
  // A minute's delay keeps the request pending when the service is killed, so its reply cannot
  // come from the provider.
  LONG slow = DevSpecific(line, "SLOW 60000");
  ASSERT_GT(slow, 0);
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = 0;
  const Event* reply = WaitForReply(app, slow);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(static_cast<LONG>(reply->p2), LINEERR_OPERATIONFAILED);
  EXPECT_NE(WaitFor(app, [&](const Event& e) { return e.msg == LINE_CLOSE && e.hDevice == line; }),
            nullptr);
  LINEDEVSTATUS status{};
  status.dwTotalSize = sizeof status;
  // With the connection gone the call fails as an operation; it does not report a bad handle, as
  // it would after a mere LINE_CLOSE.
  EXPECT_EQ(lineGetDevStatus(line, &status), LINEERR_OPERATIONFAILED);

  // The next application finds the stale socket and starts a new service.
  DWORD devs = 0;
  Initialize(&devs);
  EXPECT_EQ(devs, 2u);
  // The service started on demand is not the test's child; TearDown finds and stops it through
  // this file.
  EXPECT_GT(ReadPidFile(), 0);
}

TEST_F(TapiService, ServiceEndsCleanlyOnSignal) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0, 3);
  LONG slow = DevSpecific(line, "SLOW 60000");
  ASSERT_GT(slow, 0);
  kill(m_pid, SIGTERM);
  // The provider's own answers while it shuts down reach the application, once each.
  const Event* reply = WaitForReply(app, slow);
  ASSERT_NE(reply, nullptr);
  // LINEERR_REINIT is the provider's own answer. After a kill the library supplies
  // LINEERR_OPERATIONFAILED instead, so this value shows that the reply made it out before the
  // service ended.
  EXPECT_EQ(static_cast<LONG>(reply->p2), LINEERR_REINIT);
  ASSERT_NE(WaitFor(app, [&](const Event& e) { return e.msg == LINE_CLOSE && e.hDevice == line; }),
            nullptr);
  // Leaves 200 ms for a duplicate reply or close to turn up before they are counted.
  lineWaitForEvents(app, 200);
  lineDispatchEvents(app);
  int replies = 0, closes = 0;
  for (const auto& e : g_events) {
    replies += e.msg == LINE_REPLY && e.p1 == static_cast<DWORD_PTR>(slow);
    closes += e.msg == LINE_CLOSE;
  }
  EXPECT_EQ(replies, 1);
  EXPECT_EQ(closes, 1);
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }));
  m_pid = 0;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // An orderly end removes the socket, whereas a killed service leaves a stale one behind.
  EXPECT_FALSE(std::filesystem::exists(win::RuntimeFolder() / "tapisrv.sock"));
  // The lines the provider closed while it shut down are not closed at it again afterwards.
  EXPECT_FALSE(std::filesystem::exists(testing_support::TempRoot() / "late-calls.log"));
}

TEST_F(TapiService, MalformedRequestChangesNothing) {
  RawClient raw;
  ASSERT_TRUE(raw.Connected());
  ASSERT_TRUE(raw.Call({tapi::wire::fnInitialize}, {"raw"}));
  // An open that names the device but leaves out the rest must not open it.
  auto r = raw.Call({tapi::wire::fnOpen, 0});
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<LONG>(r->n.at(0)), LINEERR_INVALPARAM);
  // No line is open, so the handle is made up. The error is still about the size of 1 GiB, which
  // shows that the limit is applied before the handle is looked up.
  r = raw.Call({tapi::wire::fnGetDevStatus, 0x10001, 1u << 30});
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<LONG>(r->n.at(0)), LINEERR_NOMEM);

  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  LINEDEVSTATUS status{};
  status.dwTotalSize = sizeof status;
  ASSERT_EQ(lineGetDevStatus(line, &status), 0);
  // The one open is the application's own; the incomplete request would have made it 2.
  EXPECT_EQ(status.dwNumOpens, 1u);
}

// A request that names no function is answered, not read past its end.
TEST_F(TapiService, RequestWithoutAFunctionIsAnsweredAsUnavailable) {
  RawClient raw;
  ASSERT_TRUE(raw.Connected());
  ASSERT_TRUE(raw.Call({tapi::wire::fnInitialize}, {"raw"}));
  auto r = raw.Call({});
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<LONG>(r->n.at(0)), LINEERR_OPERATIONUNAVAIL);
  // One past the last function number, to test the upper end of the range as the empty frame tests
  // the lack of a number.
  r = raw.Call({tapi::wire::fnLast + 1, 0x10001});
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<LONG>(r->n.at(0)), LINEERR_OPERATIONUNAVAIL);
}

TEST_F(TapiService, RandomRequestsNeitherCrashTheServiceNorStopOtherClients) {
  // A fixed seed makes this generator give the same numbers on each run, so a failing request
  // index can be reproduced.
  std::mt19937 random(20261219);
  // Mixes small ids from 0 to 3, values from 0x10000 to 0x1000F like those used for handles, sizes
  // below 2048 and full 64-bit numbers, so that some arguments get past the first checks.
  auto number = [&]() -> std::uint64_t {
    switch (random() % 4) {
      case 0: return random() % 4;
      case 1: return 0x10000 + random() % 16;
      case 2: return random() % 2048;
      default: return (std::uint64_t{random()} << 32) | random();
    }
  };
  RawClient raw;
  ASSERT_TRUE(raw.Connected());
  for (int i = 0; i < 2000; ++i) {
    // Requests 0, 50, 100 and so on initialise; the others take a function number from 0 to 47 at
    // random.
    std::vector<std::uint64_t> n{i % 50 == 0 ? tapi::wire::fnInitialize : random() % 48};
    for (unsigned k = random() % 8; k > 0; --k) n.push_back(number());
    std::vector<std::string> b;
    for (unsigned k = random() % 4; k > 0; --k) {
      std::string bytes(random() % 300, '\0');
      // About three bytes in four are zero, which gives short texts and small embedded numbers as
      // well as noise.
      for (auto& c : bytes) c = static_cast<char>(random() % 4 == 0 ? random() : 0);
      b.push_back(bytes);
    }
    // Whatever the answer says, there has to be one: nullopt would mean that the service hung up
    // or died.
    ASSERT_TRUE(raw.Call(n, b)) << "request " << i;
  }
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 1);
  EXPECT_NE(Incoming(app, line), 0u);
}

TEST_F(TapiService, ProvidersRunWhileApplicationsDoAndOutliveTheLastByAGrace) {
  HLINEAPP a = Initialize();
  HLINEAPP b = Initialize();
  EXPECT_EQ(ProviderLog(), "start ");
  ASSERT_EQ(lineShutdown(a), 0);
  EXPECT_EQ(ProviderLog(), "start ") << "another application still runs";
  ASSERT_EQ(lineShutdown(b), 0);
  // Looks right after the last shutdown, while the grace is still running; the stop is waited for
  // further down.
  EXPECT_EQ(ProviderLog(), "start ") << "stopped without a grace";

  // An application that shuts down and initialises again keeps the providers.
  for (int i = 0; i < 10; ++i) {
    HLINEAPP again = Initialize();
    ASSERT_EQ(lineShutdown(again), 0);
  }
  EXPECT_EQ(ProviderLog(), "start ");
  ASSERT_TRUE(WaitUntil([] { return ProviderLog() == "start stop "; }));

  // An application whose connection just goes counts as shut down.
  {
    // The end of this block closes the socket without a shutdown request.
    RawClient raw;
    ASSERT_TRUE(raw.Initialize());
    EXPECT_EQ(ProviderLog(), "start stop start ");
  }
  ASSERT_TRUE(WaitUntil([] { return ProviderLog() == "start stop start stop "; }));

  // The next start numbers the devices anew and its lines work.
  DWORD devs = 0;
  HLINEAPP c = Initialize(&devs);
  // Still two devices: the restarted providers do not add to the numbers of the earlier runs.
  EXPECT_EQ(devs, 2u);
  HLINE line = Open(c, 1);
  EXPECT_NE(Incoming(c, line), 0u);
}

TEST_F(TapiService, SignalEndsTheServiceWhileAProviderHangsInItsStart) {
  const auto marker = testing_support::TempRoot() / "stall-start";
  // While this file exists the provider hangs in its start.
  std::ofstream(marker).put('x');
  // Initialising blocks while the provider hangs, so it has a thread of its own. It must fail,
  // because the service ends before the start completes.
  std::thread application([] {
    HLINEAPP app = 0;
    DWORD devs = 0, version = TAPI_VERSION2_0;
    EXPECT_NE(lineInitializeEx(&app, nullptr, Callback, "stalled", &devs, &version, nullptr), 0);
  });
  ASSERT_TRUE(WaitUntil([] { return ProviderLog() == "start "; }));
  kill(m_pid, SIGTERM);
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 15s);
  // The marker goes and the thread is joined before anything is asserted, since an early return
  // would leave the thread joinable and end the test program.
  std::filesystem::remove(marker);
  application.join();
  ASSERT_TRUE(ended);
  m_pid = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "ended without waiting for the provider";
}

TEST_F(TapiService, ARequestTooLargeIsRefusedWithoutBeingHeld) {
  const auto rss = [this] { return ServiceKb(); };
  HLINEAPP app = Initialize();
  const long before = rss();
  // Each announces 16 MiB and stalls after its sequence number.
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 8; ++i) {
    stalled.push_back(std::make_unique<RawClient>());
    // A frame starts with three 32-bit numbers: the length, the kind and the sequence number.
    std::uint32_t head[3] = {16u << 20, tapi::wire::kRequest, 1};
    ASSERT_EQ(send(stalled.back()->Fd(), head, sizeof head, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof head));
  }
  // One that sends it all gets its answer and is served on.
  RawClient whole;
  std::uint32_t head[3] = {16u << 20, tapi::wire::kRequest, 5};
  ASSERT_EQ(send(whole.Fd(), head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
  const std::string chunk(1u << 20, '\0');
  // The announced length covers the kind and the sequence number, 8 bytes that have already gone
  // out with the head.
  std::size_t left = (16u << 20) - 8;
  while (left > 0) {
    const ssize_t sent = send(whole.Fd(), chunk.data(), std::min(left, chunk.size()), MSG_NOSIGNAL);
    ASSERT_GT(sent, 0);
    // A send may take less than it was given, so the count goes down by what was really sent.
    left -= static_cast<std::size_t>(sent);
  }
  auto answer = tapi::wire::ReceiveFrame(whole.Fd());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->seq, 5u);
  EXPECT_EQ(static_cast<LONG>(answer->n.at(0)), LINEERR_NOMEM);
  // The connection is still in step: the service has read past the refused body and finds the next
  // frame where it begins.
  EXPECT_TRUE(whole.Call({tapi::wire::fnInitialize}, {"raw"}));
  // Holding all nine would take 144 MiB; growth has to stay below 16 MiB, given here in kB.
  EXPECT_LT(rss() - before, 16 * 1024) << "kB held for 9 announced 16 MiB requests";

  HLINE line = Open(app, 0);
  EXPECT_NE(Incoming(app, line), 0u);
}

TEST_F(TapiService, ApplicationsPastTheCapAreRefusedAndTheOthersKeepWorking) {
  HLINEAPP app = Initialize();
  HLINE line = Open(app, 0);
  // Initialised applications fill the service's sessions.
  std::vector<std::unique_ptr<RawClient>> others;
  // With the application above, 63 more make 64 sessions, and the next one is refused.
  for (int i = 0; i < 63; ++i) {
    others.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(others.back()->Initialize()) << i;
  }
  HLINEAPP refused = 0;
  DWORD devs = 0, version = TAPI_VERSION2_0;
  EXPECT_EQ(lineInitializeEx(&refused, nullptr, Callback, "past the cap", &devs, &version, nullptr),
            LINEERR_RESOURCEUNAVAIL);
  EXPECT_NE(Incoming(app, line), 0u);

  others.clear();
  // The service may need a moment to notice the closed connections, so the attempt is repeated for
  // up to five seconds.
  EXPECT_TRUE(InitializeWithin(5s));
}

TEST_F(TapiService, ConnectionsThatDoNotInitialiseGiveWayAndAreClosed) {
  std::vector<std::unique_ptr<RawClient>> silent;
  // As many as the session limit, but none has initialised, so they must not keep an application
  // out.
  for (int i = 0; i < 64; ++i) silent.push_back(std::make_unique<RawClient>());
  // One that sends a head and stops before its body is no application either.
  const std::uint32_t head[3] = {64, tapi::wire::kRequest, 1};
  ASSERT_EQ(send(silent.back()->Fd(), head, sizeof head, MSG_NOSIGNAL),
            static_cast<ssize_t>(sizeof head));

  const auto waited = InitializeWithin(5s);
  ASSERT_TRUE(waited);
  EXPECT_LT(*waited, 1s);
  // InitializeWithin has put the application it got at the end of m_apps.
  HLINE line = Open(m_apps.back(), 0);
  EXPECT_NE(Incoming(m_apps.back(), line), 0u);
  for (auto& s : silent) EXPECT_TRUE(s->ClosedWithin(5s)) << "a connection that never initialised";
}

TEST_F(TapiService, FramesThatDoNotArriveWholeCloseTheirConnections) {
  // Applications that announce a 2 MiB request and then send a byte a second.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<RawClient>());
    // Unlike the silent connections above, these count as applications, so it is the unfinished
    // frame that has to cost them their place.
    ASSERT_TRUE(slow.back()->Initialize()) << i;
    const std::uint32_t head[3] = {2u << 20, tapi::wire::kRequest, 2};
    ASSERT_EQ(send(slow.back()->Fd(), head, sizeof head, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof head));
  }
  std::atomic<bool> stop{false};
  std::thread dribble([&] {
    // A byte a second would keep alive a timeout that restarts with each arrival. The connections
    // must close although bytes still come in.
    for (int second = 0; second < 10 && !stop; ++second) {
      for (auto& s : slow) send(s->Fd(), "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      // The second is slept in tenths so that the thread notices stop soon.
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  const auto waited = InitializeWithin(6s);
  for (auto& s : slow) EXPECT_TRUE(s->ClosedWithin(5s)) << "a frame that never came whole";
  stop = true;
  dribble.join();
  // Asserted after the thread is joined, since a return while it runs would end the test program.
  ASSERT_TRUE(waited);
  EXPECT_LT(*waited, 4s);
}

// What tapisrv may hold with the slow reader below; without its bounds it held gigabytes. The
// address sanitizer keeps freed blocks in quarantine (each request's buffer of the asked size
// among them), so its build is held to a looser figure.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSlowReaderBoundKb = 512 * 1024;
#else
// 64 MiB in kB, the unit of ServiceKb.
constexpr long kSlowReaderBoundKb = 64 * 1024;
#endif

TEST_F(TapiService, ASlowReaderIsHeldToABoundWhileAnotherApplicationIsServed) {
  using namespace tapi::wire;
  RawClient slow;
  ASSERT_TRUE(slow.Initialize());
  for (DWORD dev = 0; dev < 2; ++dev) {
    auto opened = slow.Request(
        Encode(tapi::wire::Open{dev, TAPI_VERSION2_0, 0, 0, LINECALLPRIVILEGE_MONITOR, 0}));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->n.at(0), 0u);
  }
  // An answer is as large as what fills it, not as what was asked for; a failure has none.
  auto caps = slow.Request(Encode(GetDevCaps{0, TAPI_VERSION2_0, 0, {kMaxStruct}}));
  ASSERT_TRUE(caps);
  ASSERT_EQ(caps->n.at(0), 0u);
  // The request allowed for the largest structure, yet the answer must stay below 1 KiB.
  EXPECT_LT(caps->b.at(0).size(), 1024u);
  auto failed = slow.Request(Encode(GetDevCaps{7, TAPI_VERSION2_0, 0, {kMaxStruct}}));
  ASSERT_TRUE(failed);
  EXPECT_EQ(static_cast<LONG>(failed->n.at(0)), LINEERR_BADDEVICEID);
  EXPECT_TRUE(failed->b.at(0).empty());

  const long before = ServiceKb();
  std::atomic<int> sent{0};
  // Sends without reading any answer. It needs its own thread because SendFrame blocks once the
  // service stops taking requests and the socket's buffers are full.
  std::thread requests([&] {
    for (std::uint32_t i = 0; i < 2500; ++i) {
      Frame f = Encode(GetDevCaps{0, TAPI_VERSION2_0, 0, {kMaxStruct}});
      f.seq = 100 + i;
      if (!SendFrame(slow.Fd(), f)) return;
      ++sent;
    }
  });
  // It reads 8 KiB every 0.2 s while another application works.
  long most = 0;
  char chunk[8192];
  bool served = false;
  for (int tick = 0; tick < 15; ++tick) {
    // Fifteen rounds of at most 8192 bytes read no more than 120 KiB in about three seconds, so
    // answers pile up. MSG_DONTWAIT keeps a round from hanging when nothing is there.
    [[maybe_unused]] const ssize_t n = recv(slow.Fd(), chunk, sizeof chunk, MSG_DONTWAIT);
    // The peak counts, not the figure at the end, as memory may have been released by then.
    most = std::max(most, ServiceKb());
    if (tick == 5) {
      HLINEAPP app = Initialize();
      HLINE line = Open(app, 1);
      served = Incoming(app, line) != 0;
    }
    std::this_thread::sleep_for(200ms);
  }
  // Breaks the connection so that a send blocked in the other thread fails and the join can
  // finish.
  shutdown(slow.Fd(), SHUT_RDWR);
  requests.join();
  EXPECT_TRUE(served);
  // Shows that the service was really put under load, and that the bound is not met merely because
  // few requests went out.
  EXPECT_GT(sent, 100);
  EXPECT_LT(most, kSlowReaderBoundKb)
      << "kB resident with a slow reader (" << before << " kB before)";
}

// The provider is listed by its Windows file name and found on the provider path.
TEST(TapiOnDemand, FirstClientStartsTheService) {
  setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
  DWORD id = 0;
  ASSERT_EQ(lineAddProvider("SCRIPTED_LINES.TSP", nullptr, &id), 0);
  HLINEAPP app = 0;
  DWORD devs = 0, version = TAPI_VERSION2_0;
  ASSERT_EQ(lineInitializeEx(&app, nullptr, Callback, "test", &devs, &version, nullptr), 0);
  // No service was started by the test, so an id in this file belongs to the one that
  // lineInitializeEx brought up.
  pid_t pid = ReadPidFile();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(devs, 2u);
  lineShutdown(app);
  StopProcess(pid, false);
}

TEST(TapiProviders, ListAddAndRemove) {
  DWORD first = 0, second = 0;
  ASSERT_EQ(lineAddProvider("libone.so", nullptr, &first), LINEERR_NODRIVER)
      << "a library that cannot load";
  ASSERT_EQ(lineAddProvider(ProviderPath().c_str(), nullptr, &first), 0);
  // A provider already on the list is refused under the same file name, and no second entry is
  // made.
  EXPECT_EQ(lineAddProvider(ProviderPath().c_str(), nullptr, &second), LINEERR_NOMULTIPLEINSTANCE);

  std::vector<char> buf(sizeof(LINEPROVIDERLIST), 0);
  auto* list = reinterpret_cast<LINEPROVIDERLIST*>(buf.data());
  list->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetProviderList(0x20000, list), 0);
  ASSERT_GT(list->dwNeededSize, list->dwTotalSize);
  buf.assign(list->dwNeededSize, 0);
  list = reinterpret_cast<LINEPROVIDERLIST*>(buf.data());
  list->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetProviderList(0x20000, list), 0);
  ASSERT_EQ(list->dwNumProviders, 1u);
  LINEPROVIDERENTRY entry;
  std::memcpy(&entry, buf.data() + list->dwProviderListOffset, sizeof entry);
  EXPECT_EQ(entry.dwPermanentProviderID, first);
  EXPECT_EQ(std::string(buf.data() + entry.dwProviderFilenameOffset), ProviderPath());

  EXPECT_EQ(lineRemoveProvider(first + 10, nullptr), LINEERR_INVALPARAM);
  ASSERT_EQ(lineRemoveProvider(first, nullptr), 0);
  list->dwTotalSize = static_cast<DWORD>(buf.size());
  ASSERT_EQ(lineGetProviderList(0x20000, list), 0);
  // With the entry removed the call succeeds with a count of zero; an empty list is not an error.
  EXPECT_EQ(list->dwNumProviders, 0u);
  ASSERT_EQ(lineAddProvider(ProviderPath().c_str(), nullptr, &second), 0);
  EXPECT_GT(second, first) << "permanent ids are not reused";

  // The dialogs ran here, in the application's process, with the ids the entries got.
  std::ifstream log(testing_support::TempRoot() / "tuispi.log");
  std::string kind;
  pid_t pid = 0;
  DWORD id = 0;
  std::vector<std::string> seen;
  while (log >> kind >> pid >> id) {
    EXPECT_EQ(pid, getpid());
    seen.push_back(kind + " " + std::to_string(id));
  }
  // Three dialogs for three successful calls: the library that did not load, the second install
  // and the removal of an unknown id left no line in the log.
  EXPECT_EQ(seen, (std::vector<std::string>{"install " + std::to_string(first),
                                            "remove " + std::to_string(first),
                                            "install " + std::to_string(second)}));
}

TEST(TapiProviders, RefusedInstallDialogRegistersNothing) {
  std::ofstream(testing_support::TempRoot() / "refuse-install").put('x');
  DWORD id = 0;
  EXPECT_EQ(lineAddProvider(ProviderPath().c_str(), nullptr, &id), LINEERR_OPERATIONFAILED);
  LINEPROVIDERLIST list{};
  list.dwTotalSize = sizeof list;
  ASSERT_EQ(lineGetProviderList(0x20000, &list), 0);
  // A needed size equal to the bare structure means that the list has no entries.
  EXPECT_EQ(list.dwNeededSize, sizeof list);
}

}  // namespace
