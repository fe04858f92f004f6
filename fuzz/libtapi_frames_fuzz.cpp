// Arbitrary bytes as what tapisrv sends an application: a stand-in service on the socket answers
// each request libtapi sends with the input's next part (parts are split at "NEXT"), so the
// answers and the events in them reach libtapi's own reading, and an application goes through
// the usual calls and dispatches what came. Whenever a part holds no answer to the request, the
// stand-in closes the connection after a short wait, so that nothing waits for long.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz_root.h"
#include "tapi/tapi.h"

namespace {

constexpr std::string_view kSeparator = "NEXT";
constexpr int kRequestWaitMs = 30;

int Listen() {
  const auto run = fuzz_support::Root() / "run";
  mkdir(run.c_str(), 0700);
  setenv("HARBORLINE_TAPISRV", "/bin/true", 1);  // never the real service
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (run / "tapisrv.sock").string();
  if (path.size() >= sizeof address.sun_path) std::abort();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0) {
    std::abort();
  }
  return fd;
}

bool ReadExactly(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, kRequestWaitMs) <= 0) return false;
    const ssize_t n = recv(fd, p, size, 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One request frame (its size, then its body); false when none comes in time.
bool ReadRequest(int fd) {
  std::uint32_t size = 0;
  if (!ReadExactly(fd, &size, sizeof size) || size > (1u << 20)) return false;
  std::vector<char> body(size);
  return ReadExactly(fd, body.data(), body.size());
}

void Serve(int listener, std::vector<std::string_view> parts) {
  pollfd wait{listener, POLLIN, 0};
  if (poll(&wait, 1, 2000) <= 0) return;
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  for (std::string_view part : parts) {
    if (!ReadRequest(fd)) break;
    if (send(fd, part.data(), part.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(part.size())) {
      break;
    }
  }
  close(fd);
}

void Callback(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

template <class Structure>
Structure* Sized(std::vector<std::uint64_t>& storage) {
  storage.assign(1024 / 8, 0);
  auto* s = reinterpret_cast<Structure*>(storage.data());
  s->dwTotalSize = 1024;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  static const int listener = Listen();
  std::vector<std::string_view> parts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (std::size_t at; (at = rest.find(kSeparator)) != std::string_view::npos;) {
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(rest);
  std::thread service(Serve, listener, parts);

  HLINEAPP app = 0;
  DWORD devices = 0, version = TAPI_CURRENT_VERSION;
  if (lineInitializeEx(&app, nullptr, Callback, "fuzz", &devices, &version, nullptr) == 0) {
    std::vector<std::uint64_t> storage;
    LINEEXTENSIONID extension{};
    lineNegotiateAPIVersion(app, 0, TAPI_VERSION2_0, TAPI_CURRENT_VERSION, &version, &extension);
    lineGetDevCaps(app, 0, version, 0, Sized<LINEDEVCAPS>(storage));
    HLINE line = 0;
    lineOpen(app, 0, &line, version, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE,
             nullptr);
    lineGetAddressStatus(line, 0, Sized<LINEADDRESSSTATUS>(storage));
    HCALL call = 0;
    lineMakeCall(line, &call, "201", 0, nullptr);
    lineGetCallInfo(call, Sized<LINECALLINFO>(storage));
    std::vector<std::uint64_t> parked;
    linePark(call, LINEPARKMODE_NONDIRECTED, nullptr, Sized<VARSTRING>(parked));
    for (int i = 0; i < 4; ++i) lineDispatchEvents(app);
    lineShutdown(app);
  }
  service.join();
  return 0;
}
