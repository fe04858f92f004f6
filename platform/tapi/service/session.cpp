#include "session.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "common/functions.h"

namespace tapi {

namespace {

// Largest structure an application may ask for.
constexpr std::uint64_t kMaxStruct = 1u << 20;

// Request arguments, read by position; a missing one marks the request malformed.
class Args {
 public:
  Args(const wire::Frame& f, TapiHost& host) : m_f(f), m_host(host) {}
  DWORD N(std::size_t i) {
    if (i + 1 >= m_f.n.size()) {
      m_bad = true;
      return 0;
    }
    return static_cast<DWORD>(m_f.n[i + 1]);
  }
  DWORD_PTR Wide(std::size_t i) {
    if (i + 1 >= m_f.n.size()) {
      m_bad = true;
      return 0;
    }
    return static_cast<DWORD_PTR>(m_f.n[i + 1]);
  }
  std::string B(std::size_t i) {
    if (i >= m_f.b.size()) {
      m_bad = true;
      return {};
    }
    return m_f.b[i];
  }
  // An optional text: empty for none, else a marker byte and the text.
  OptText Opt(std::size_t i) {
    std::string s = B(i);
    if (s.empty()) return std::nullopt;
    return s.substr(1);
  }
  // The caller's structure size, as a zero-filled buffer.
  std::string Out(std::size_t i) {
    DWORD size = N(i);
    if (size > kMaxStruct) {
      m_tooBig = true;
      size = 0;
    }
    return std::string(size, '\0');
  }
  // Runs the host function only when every argument was there and every structure size fits,
  // so that a malformed request changes nothing.
  template <class F, class... T>
  LONG Call(F f, T&&... args) {
    if (m_bad || m_tooBig) return 0;
    return std::invoke(f, m_host, std::forward<T>(args)...);
  }
  bool Bad() const { return m_bad; }
  bool TooBig() const { return m_tooBig; }

 private:
  const wire::Frame& m_f;
  TapiHost& m_host;
  bool m_bad = false;
  bool m_tooBig = false;
};

wire::Frame Response(LONG result) {
  wire::Frame f;
  f.kind = wire::kResponse;
  f.n.push_back(static_cast<DWORD>(result));
  return f;
}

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
void Session::Stop() { shutdown(m_fd, SHUT_RD); }

void Session::Queue(wire::Frame frame) {
  {
    std::lock_guard l(m_lock);
    if (m_closing) return;
    m_out.push_back(std::move(frame));
  }
  m_ready.notify_one();
}

void Session::WriteLoop() {
  std::unique_lock l(m_lock);
  for (;;) {
    m_ready.wait(l, [this] { return m_closing || !m_out.empty(); });
    if (m_out.empty()) return;
    wire::Frame f = std::move(m_out.front());
    m_out.pop_front();
    l.unlock();
    bool sent = wire::SendFrame(m_fd, f);
    l.lock();
    if (!sent) {
      m_out.clear();
      shutdown(m_fd, SHUT_RDWR);
    }
  }
}

void Session::ReadLoop() {
  while (auto request = wire::ReceiveFrame(m_fd)) {
    if (request->kind != wire::kRequest) break;
    wire::Frame response = Dispatch(*request);
    response.seq = request->seq;
    Queue(std::move(response));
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
  using namespace wire;
  Args a(request, m_host);
  std::uint64_t fn = request.n.empty() ? 0 : request.n[0];
  if (fn == fnInitialize) {
    if (!m_app)
      m_app = m_host.AddApp([this](const HostEvent& e) {
        Frame f;
        f.kind = kEvent;
        f.n = {e.hDevice, e.dwMessage, e.dwInstance, e.dwParam1, e.dwParam2, e.dwParam3};
        for (DWORD h : e.handles) f.n.push_back(h);
        if (!e.data.empty()) f.b.push_back(e.data);
        Queue(std::move(f));
      });
    Frame r = Response(0);
    r.n.push_back(m_host.NumDevices());
    return r;
  }
  if (!m_app) return Response(LINEERR_UNINITIALIZED);

  LONG result = LINEERR_OPERATIONUNAVAIL;
  Frame r;
  std::string out;
  std::vector<std::uint64_t> extra;
  switch (fn) {
    case fnShutdown:
      result = m_host.RemoveApp(m_app);
      m_app = 0;
      break;
    case fnNegotiateAPIVersion: {
      DWORD version = 0;
      LINEEXTENSIONID ext{};
      result = a.Call(&TapiHost::NegotiateAPIVersion, m_app, a.N(0), a.N(1), a.N(2), &version, &ext);
      extra.push_back(version);
      out.assign(reinterpret_cast<const char*>(&ext), sizeof ext);
      break;
    }
    case fnNegotiateExtVersion: {
      DWORD version = 0;
      result = a.Call(&TapiHost::NegotiateExtVersion, m_app, a.N(0), a.N(1), a.N(2), a.N(3), &version);
      extra.push_back(version);
      break;
    }
    case fnGetDevCaps:
      out = a.Out(3);
      result = a.Call(&TapiHost::GetDevCaps, m_app, a.N(0), a.N(1), a.N(2), out);
      break;
    case fnGetAddressCaps:
      out = a.Out(4);
      result = a.Call(&TapiHost::GetAddressCaps, m_app, a.N(0), a.N(1), a.N(2), a.N(3), out);
      break;
    case fnGetDevConfig:
      out = a.Out(1);
      result = a.Call(&TapiHost::GetDevConfig, a.N(0), out, a.B(0));
      break;
    case fnOpen: {
      HLINE line = 0;
      result = a.Call(&TapiHost::Open, m_app, a.N(0), &line, a.N(1), a.N(2), a.Wide(3), a.N(4), a.N(5));
      extra.push_back(line);
      break;
    }
    case fnClose: result = a.Call(&TapiHost::Close, a.N(0)); break;
    case fnSetStatusMessages: result = a.Call(&TapiHost::SetStatusMessages, a.N(0), a.N(1), a.N(2)); break;
    case fnGetDevStatus:
      out = a.Out(1);
      result = a.Call(&TapiHost::GetDevStatus, a.N(0), out);
      break;
    case fnGetAddressStatus:
      out = a.Out(2);
      result = a.Call(&TapiHost::GetAddressStatus, a.N(0), a.N(1), out);
      break;
    case fnGetID:
      out = a.Out(4);
      result = a.Call(&TapiHost::GetID, a.N(0), a.N(1), a.N(2), a.N(3), out, a.B(0));
      break;
    case fnGetNewCalls:
      out = a.Out(3);
      result = a.Call(&TapiHost::GetNewCalls, a.N(0), a.N(1), a.N(2), out);
      break;
    case fnGetConfRelatedCalls:
      out = a.Out(1);
      result = a.Call(&TapiHost::GetConfRelatedCalls, a.N(0), out);
      break;
    case fnGetCallInfo:
      out = a.Out(1);
      result = a.Call(&TapiHost::GetCallInfo, a.N(0), out);
      break;
    case fnGetCallStatus:
      out = a.Out(1);
      result = a.Call(&TapiHost::GetCallStatus, a.N(0), out);
      break;
    case fnSetCallPrivilege: result = a.Call(&TapiHost::SetCallPrivilege, a.N(0), a.N(1)); break;
    case fnSetAppSpecific: result = a.Call(&TapiHost::SetAppSpecific, a.N(0), a.N(1)); break;
    case fnDeallocateCall: result = a.Call(&TapiHost::DeallocateCall, a.N(0)); break;
    case fnGenerateDigits: result = a.Call(&TapiHost::GenerateDigits, a.N(0), a.N(1), a.B(0), a.N(2)); break;
    case fnMakeCall: result = a.Call(&TapiHost::MakeCall, a.N(0), a.Opt(0), a.N(1), a.Opt(1)); break;
    case fnDial: result = a.Call(&TapiHost::Dial, a.N(0), a.B(0), a.N(1)); break;
    case fnAnswer: result = a.Call(&TapiHost::Answer, a.N(0), a.B(0)); break;
    case fnDrop: result = a.Call(&TapiHost::Drop, a.N(0), a.B(0)); break;
    case fnHold: result = a.Call(&TapiHost::Hold, a.N(0)); break;
    case fnUnhold: result = a.Call(&TapiHost::Unhold, a.N(0)); break;
    case fnSwapHold: result = a.Call(&TapiHost::SwapHold, a.N(0), a.N(1)); break;
    case fnBlindTransfer: result = a.Call(&TapiHost::BlindTransfer, a.N(0), a.B(0), a.N(1)); break;
    case fnSetupTransfer: result = a.Call(&TapiHost::SetupTransfer, a.N(0), a.Opt(0)); break;
    case fnCompleteTransfer: result = a.Call(&TapiHost::CompleteTransfer, a.N(0), a.N(1), a.N(2)); break;
    case fnSetupConference: result = a.Call(&TapiHost::SetupConference, a.N(0), a.N(1), a.N(2), a.Opt(0)); break;
    case fnPrepareAddToConference: result = a.Call(&TapiHost::PrepareAddToConference, a.N(0), a.Opt(0)); break;
    case fnAddToConference: result = a.Call(&TapiHost::AddToConference, a.N(0), a.N(1)); break;
    case fnRemoveFromConference: result = a.Call(&TapiHost::RemoveFromConference, a.N(0)); break;
    case fnPickup: result = a.Call(&TapiHost::Pickup, a.N(0), a.N(1), a.Opt(0), a.Opt(1)); break;
    case fnPark: {
      bool withOut = a.N(2) != 0;
      out = a.Out(2);
      result = a.Call(&TapiHost::Park, a.N(0), a.N(1), a.Opt(0), withOut ? &out : nullptr);
      break;
    }
    case fnUnpark: result = a.Call(&TapiHost::Unpark, a.N(0), a.N(1), a.B(0)); break;
    case fnRedirect: result = a.Call(&TapiHost::Redirect, a.N(0), a.B(0), a.N(1)); break;
    case fnCompleteCall: {
      DWORD id = 0;
      result = a.Call(&TapiHost::CompleteCall, a.N(0), &id, a.N(1), a.N(2));
      extra.push_back(id);
      break;
    }
    case fnForward: result = a.Call(&TapiHost::Forward, a.N(0), a.N(1), a.N(2), a.Opt(0), a.N(3), a.Opt(1)); break;
    case fnDevSpecific: result = a.Call(&TapiHost::DevSpecific, a.N(0), a.N(1), a.N(2), a.B(0)); break;
    case fnSetCallData: result = a.Call(&TapiHost::SetCallData, a.N(0), a.B(0)); break;
    default: break;
  }
  if (a.Bad()) return Response(LINEERR_INVALPARAM);
  if (a.TooBig()) return Response(LINEERR_NOMEM);
  r = Response(result);
  for (auto v : extra) r.n.push_back(v);
  r.b.push_back(std::move(out));
  return r;
}

}  // namespace tapi
