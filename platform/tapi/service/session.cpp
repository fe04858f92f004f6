#include "session.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "common/requests.h"
#include "win/debug.h"

namespace tapi {

namespace {

// A request holds at most a few of the caller's structures (each up to kMaxStruct) besides its
// numbers and texts.
constexpr std::uint32_t kMaxRequest = 2 * wire::kMaxStruct + (64u << 10);
// The most frames the writer puts into one write, in bytes (a larger frame goes alone).
constexpr std::size_t kBatchBytes = 64u << 10;
// How many refused connections may wait for their answer.
constexpr std::size_t kMaxRefusals = 16;

// What a frame takes on the wire.
std::size_t FrameBytes(const wire::Frame& f) {
  std::size_t size = 5 * 4 + f.n.size() * 8;
  for (const auto& b : f.b) size += 4 + b.size();
  return size;
}

wire::Frame Response(LONG result) {
  wire::Frame f;
  f.kind = wire::kResponse;
  f.n.push_back(static_cast<DWORD>(result));
  return f;
}

// Runs each request against the host for one application; what a request returns besides its
// result goes into values (numbers after the result) and data (a filled structure).
struct Runner {
  TapiHost& host;
  HLINEAPP& app;
  std::vector<std::uint64_t> values;
  std::string data;
  bool structure = false;  // data is a buffer of the caller's structure size

  // The caller's structure size, as a zero-filled buffer.
  std::string& Buffer(wire::OutSize size) {
    data.assign(size.dwTotalSize, '\0');
    structure = true;
    return data;
  }

  // An application is added before any of its requests run (Session::Dispatch).
  LONG operator()(const wire::Initialize&) { return LINEERR_OPERATIONUNAVAIL; }
  LONG operator()(const wire::Shutdown&) {
    LONG r = host.RemoveApp(app);
    app = 0;
    return r;
  }
  LONG operator()(const wire::NegotiateAPIVersion& a) {
    DWORD version = 0;
    LINEEXTENSIONID ext{};
    LONG r = host.NegotiateAPIVersion(app, a.dwDeviceID, a.dwAPILowVersion, a.dwAPIHighVersion,
                                      &version, &ext);
    values.push_back(version);
    data.assign(reinterpret_cast<const char*>(&ext), sizeof ext);
    return r;
  }
  LONG operator()(const wire::NegotiateExtVersion& a) {
    DWORD version = 0;
    LONG r = host.NegotiateExtVersion(app, a.dwDeviceID, a.dwAPIVersion, a.dwExtLowVersion,
                                      a.dwExtHighVersion, &version);
    values.push_back(version);
    return r;
  }
  LONG operator()(const wire::GetDevCaps& a) {
    return host.GetDevCaps(app, a.dwDeviceID, a.dwAPIVersion, a.dwExtVersion, Buffer(a.size));
  }
  LONG operator()(const wire::GetAddressCaps& a) {
    return host.GetAddressCaps(app, a.dwDeviceID, a.dwAddressID, a.dwAPIVersion, a.dwExtVersion,
                               Buffer(a.size));
  }
  LONG operator()(const wire::GetDevConfig& a) {
    return host.GetDevConfig(a.dwDeviceID, Buffer(a.size), a.deviceClass);
  }
  LONG operator()(const wire::Open& a) {
    HLINE line = 0;
    LONG r = host.Open(app, a.dwDeviceID, &line, a.dwAPIVersion, a.dwExtVersion,
                       a.dwCallbackInstance, a.dwPrivileges, a.dwMediaModes);
    values.push_back(line);
    return r;
  }
  LONG operator()(const wire::Close& a) { return host.Close(a.hLine); }
  LONG operator()(const wire::SetStatusMessages& a) {
    return host.SetStatusMessages(a.hLine, a.dwLineStates, a.dwAddressStates);
  }
  LONG operator()(const wire::GetDevStatus& a) {
    return host.GetDevStatus(a.hLine, Buffer(a.size));
  }
  LONG operator()(const wire::GetAddressStatus& a) {
    return host.GetAddressStatus(a.hLine, a.dwAddressID, Buffer(a.size));
  }
  LONG operator()(const wire::GetID& a) {
    return host.GetID(a.hLine, a.dwAddressID, a.hCall, a.dwSelect, Buffer(a.size), a.deviceClass);
  }
  LONG operator()(const wire::GetNewCalls& a) {
    return host.GetNewCalls(a.hLine, a.dwAddressID, a.dwSelect, Buffer(a.size));
  }
  LONG operator()(const wire::GetConfRelatedCalls& a) {
    return host.GetConfRelatedCalls(a.hCall, Buffer(a.size));
  }
  LONG operator()(const wire::GetCallInfo& a) { return host.GetCallInfo(a.hCall, Buffer(a.size)); }
  LONG operator()(const wire::GetCallStatus& a) {
    return host.GetCallStatus(a.hCall, Buffer(a.size));
  }
  LONG operator()(const wire::SetCallPrivilege& a) {
    return host.SetCallPrivilege(a.hCall, a.dwCallPrivilege);
  }
  LONG operator()(const wire::SetAppSpecific& a) {
    return host.SetAppSpecific(a.hCall, a.dwAppSpecific);
  }
  LONG operator()(const wire::DeallocateCall& a) { return host.DeallocateCall(a.hCall); }
  LONG operator()(const wire::GenerateDigits& a) {
    return host.GenerateDigits(a.hCall, a.dwDigitMode, a.digits, a.dwDuration);
  }
  LONG operator()(const wire::MakeCall& a) {
    return host.MakeCall(a.hLine, a.destAddress, a.dwCountryCode, a.callParams);
  }
  LONG operator()(const wire::Dial& a) {
    return host.Dial(a.hCall, a.destAddress, a.dwCountryCode);
  }
  LONG operator()(const wire::Answer& a) { return host.Answer(a.hCall, a.userUserInfo); }
  LONG operator()(const wire::Drop& a) { return host.Drop(a.hCall, a.userUserInfo); }
  LONG operator()(const wire::Hold& a) { return host.Hold(a.hCall); }
  LONG operator()(const wire::Unhold& a) { return host.Unhold(a.hCall); }
  LONG operator()(const wire::SwapHold& a) { return host.SwapHold(a.hActiveCall, a.hHeldCall); }
  LONG operator()(const wire::BlindTransfer& a) {
    return host.BlindTransfer(a.hCall, a.destAddress, a.dwCountryCode);
  }
  LONG operator()(const wire::SetupTransfer& a) {
    return host.SetupTransfer(a.hCall, a.callParams);
  }
  LONG operator()(const wire::CompleteTransfer& a) {
    return host.CompleteTransfer(a.hCall, a.hConsultCall, a.dwTransferMode);
  }
  LONG operator()(const wire::SetupConference& a) {
    return host.SetupConference(a.hCall, a.hLine, a.dwNumParties, a.callParams);
  }
  LONG operator()(const wire::PrepareAddToConference& a) {
    return host.PrepareAddToConference(a.hConfCall, a.callParams);
  }
  LONG operator()(const wire::AddToConference& a) {
    return host.AddToConference(a.hConfCall, a.hConsultCall);
  }
  LONG operator()(const wire::RemoveFromConference& a) {
    return host.RemoveFromConference(a.hCall);
  }
  LONG operator()(const wire::Pickup& a) {
    return host.Pickup(a.hLine, a.dwAddressID, a.destAddress, a.groupID);
  }
  LONG operator()(const wire::Park& a) {
    bool wanted = a.size.dwTotalSize != 0;
    std::string& address = Buffer(a.size);
    return host.Park(a.hCall, a.dwParkMode, a.dirAddress, wanted ? &address : nullptr);
  }
  LONG operator()(const wire::Unpark& a) {
    return host.Unpark(a.hLine, a.dwAddressID, a.destAddress);
  }
  LONG operator()(const wire::Redirect& a) {
    return host.Redirect(a.hCall, a.destAddress, a.dwCountryCode);
  }
  LONG operator()(const wire::CompleteCall& a) {
    DWORD id = 0;
    LONG r = host.CompleteCall(a.hCall, &id, a.dwCompletionMode, a.dwMessageID);
    values.push_back(id);
    return r;
  }
  LONG operator()(const wire::Forward& a) {
    return host.Forward(a.hLine, a.bAllAddresses, a.dwAddressID, a.forwardList,
                        a.dwNumRingsNoAnswer, a.callParams);
  }
  LONG operator()(const wire::DevSpecific& a) {
    return host.DevSpecific(a.hLine, a.dwAddressID, a.hCall, a.params);
  }
  LONG operator()(const wire::SetCallData& a) { return host.SetCallData(a.hCall, a.callData); }

  // Decodes the request of the function's description and runs it; a malformed request is
  // refused before the host sees it, so that it changes nothing.
  wire::Frame Serve(std::uint64_t fn, const wire::Frame& request) {
    LONG result = LINEERR_OPERATIONUNAVAIL;
    LONG refused = 0;
    auto serveIf = [&](auto description) {
      if (fn != description.kFunction) return false;
      refused = wire::Decode(request, &description);
      if (!refused) result = (*this)(description);
      return true;
    };
    std::apply([&](auto... descriptions) { (serveIf(descriptions) || ...); }, wire::Requests{});
    if (refused) return Response(refused);
    // A structure goes back only when it was filled, and only as far as it was.
    if (structure && result != 0) data.clear();
    if (structure) wire::TrimStructure(data);
    wire::Frame r = Response(result);
    r.n.insert(r.n.end(), values.begin(), values.end());
    r.b.push_back(std::move(data));
    return r;
  }
};

}  // namespace

Session::Session(int fd, TapiHost& host) : m_fd(fd), m_host(host) {
  // An application that stops reading cannot hold the writer for long.
  timeval timeout{5, 0};
  setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  m_writer = std::thread([this] { WriteLoop(); });
  m_reader = std::thread([this] { ReadLoop(); });
}

Session::~Session() {
  Stop();
  m_reader.join();
  m_writer.join();
  close(m_fd);
}

// Ends the reader; the writer still sends what is queued.
void Session::Stop() {
  {
    std::lock_guard l(m_lock);
    m_stopped = true;
  }
  shutdown(m_fd, SHUT_RD);
  m_drained.notify_all();
}

void Session::Abort() {
  std::lock_guard l(m_lock);
  m_stopped = true;
  Close();
}

void Session::Close() {
  m_closing = true;
  m_out.clear();
  m_outBytes = 0;
  shutdown(m_fd, SHUT_RDWR);
  m_drained.notify_all();
  m_ready.notify_one();
}

void Session::Hold(wire::Frame frame) {
  m_outBytes += FrameBytes(frame);
  m_out.push_back(std::move(frame));
  if (m_outBytes <= kCloseBytes) return;
  OutputDebugStringA(("tapisrv: closed an application that did not take what it was sent (" +
                      std::to_string(m_outBytes >> 10) + " KiB waiting)\n")
                         .c_str());
  Close();
}

void Session::Queue(wire::Frame frame) {
  {
    std::lock_guard l(m_lock);
    if (m_closing) return;
    Hold(std::move(frame));
  }
  m_ready.notify_one();
}

// Sent here when the queue is empty and the writer idle, so it still follows every frame queued
// before it; otherwise it queues behind them.
void Session::Respond(wire::Frame response) {
  std::unique_lock l(m_lock);
  if (m_closing) return;
  if (m_sending || !m_out.empty()) {
    Hold(std::move(response));
    l.unlock();
    m_ready.notify_one();
    return;
  }
  std::string bytes;
  wire::AppendFrame(bytes, response);
  Send(l, bytes);
  bool more = !m_out.empty();
  l.unlock();
  if (more) m_ready.notify_one();
}

void Session::WriteLoop() {
  std::unique_lock l(m_lock);
  std::string batch;
  for (;;) {
    m_ready.wait(l, [this] { return !m_sending && (m_closing || !m_out.empty()); });
    if (m_out.empty()) return;
    // What is ready goes out in one write.
    batch.clear();
    std::size_t bytes = 0;
    while (!m_out.empty() &&
           (batch.empty() || batch.size() + FrameBytes(m_out.front()) <= kBatchBytes)) {
      bytes += FrameBytes(m_out.front());
      wire::AppendFrame(batch, m_out.front());
      m_out.pop_front();
    }
    Send(l, batch);
    if (batch.capacity() > 2 * kBatchBytes) batch = std::string();  // after a large structure
    // Counted until they are out; a failed send has cleared the count.
    m_outBytes -= std::min(bytes, m_outBytes);
    if (m_outBytes <= kPauseBytes) m_drained.notify_all();
  }
}

void Session::Send(std::unique_lock<std::mutex>& l, const std::string& bytes) {
  m_sending = true;
  l.unlock();
  bool sent = wire::SendBytes(m_fd, bytes);
  l.lock();
  m_sending = false;
  if (!sent) {
    m_out.clear();
    m_outBytes = 0;
    shutdown(m_fd, SHUT_RDWR);
    m_drained.notify_all();
  }
}

void Session::ReadLoop() {
  for (;;) {
    {
      // An application that does not take its answers is not read further until it has.
      std::unique_lock l(m_lock);
      m_drained.wait(l, [this] { return m_closing || m_stopped || m_outBytes <= kPauseBytes; });
      if (m_closing || m_stopped) break;
    }
    auto head = wire::ReceiveHead(m_fd, kFrameTime);
    if (!head || head->kind != wire::kRequest) break;
    wire::Frame response;
    if (head->size > kMaxRequest) {
      // Refused by its announced size: read past, never held.
      if (!wire::SkipBody(m_fd, *head)) break;
      response = Response(LINEERR_NOMEM);
    } else {
      auto request = wire::ReceiveBody(m_fd, *head);
      if (!request) break;
      response = Dispatch(*request);
    }
    response.seq = head->seq;
    Respond(std::move(response));
  }
  if (m_app) m_host.RemoveApp(m_app);
  {
    std::lock_guard l(m_lock);
    m_closing = true;
  }
  m_ready.notify_one();
  m_done = true;
}

wire::Frame Session::Dispatch(const wire::Frame& request) {
  std::uint64_t fn = request.n.empty() ? 0 : request.n[0];
  if (fn == wire::fnInitialize) {
    m_initialising = true;
    if (!m_app)
      m_app = m_host.AddApp([this](const HostEvent& e) {
        wire::Frame f;
        f.kind = wire::kEvent;
        f.n = {e.hDevice, e.dwMessage, e.dwInstance, e.dwParam1, e.dwParam2, e.dwParam3};
        for (DWORD h : e.handles) f.n.push_back(h);
        if (!e.data.empty()) {
          f.b.push_back(e.data);
          wire::TrimStructure(f.b.back());
        }
        Queue(std::move(f));
      });
    // The service is stopping.
    if (!m_app) return Response(LINEERR_OPERATIONFAILED);
    wire::Frame r = Response(0);
    r.n.push_back(m_host.NumDevices());
    return r;
  }
  if (!m_app) return Response(LINEERR_UNINITIALIZED);
  return Runner{m_host, m_app, {}, {}}.Serve(fn, request);
}

Refusals::Refusals(LONG reason) : m_reason(reason), m_thread([this] { Run(); }) {}

Refusals::~Refusals() {
  {
    std::lock_guard l(m_lock);
    m_stop = true;
  }
  m_ready.notify_one();
  m_thread.join();
  for (int fd : m_incoming) close(fd);
}

void Refusals::Add(int fd) {
  {
    std::lock_guard l(m_lock);
    if (!m_stop) {
      if (m_incoming.size() >= kMaxRefusals) {
        close(m_incoming.front());
        m_incoming.pop_front();
      }
      m_incoming.push_back(fd);
      m_ready.notify_one();
      return;
    }
  }
  close(fd);
}

void Refusals::Run() {
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    int fd;
    Clock::time_point until;
  };
  // Owned by this thread alone. The newest are kept: connections that ask nothing make room.
  std::deque<Waiting> waiting;
  for (;;) {
    {
      std::unique_lock l(m_lock);
      m_ready.wait(l, [&] { return m_stop || !m_incoming.empty() || !waiting.empty(); });
      if (m_stop) break;
      for (int fd : m_incoming) waiting.push_back({fd, Clock::now() + std::chrono::seconds(1)});
      m_incoming.clear();
    }
    auto now = Clock::now();
    while (!waiting.empty() && (waiting.size() > kMaxRefusals || waiting.front().until < now)) {
      close(waiting.front().fd);
      waiting.pop_front();
    }
    std::vector<pollfd> fds;
    for (const auto& w : waiting) fds.push_back({w.fd, POLLIN, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (std::size_t i = fds.size(); i-- > 0;)
      if (fds[i].revents) {
        Refuse(fds[i].fd);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  for (const auto& w : waiting) close(w.fd);
}

void Refusals::Refuse(int fd) {
  // The request has begun to arrive: what is missing of its head may take a moment.
  timeval timeout{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (auto head = wire::ReceiveHead(fd); head && head->kind == wire::kRequest) {
    wire::Frame answer = Response(m_reason);
    answer.seq = head->seq;
    wire::SendFrame(fd, answer);
    // What is left of a small request is read, so that the close reaches the client as an end
    // after the answer rather than as a reset.
    char scrap[4096];
    for (int i = 0; i < 16 && recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0; ++i) {
    }
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace tapi
