// Bytes as a client sends them to tapisrv: read as frames the way a session reads them (head,
// refused by its size, then body), and each frame decoded as every function's request.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "common/requests.h"
#include "common/wire.h"

namespace {

// A session refuses larger requests by their head before it reads them.
constexpr std::uint32_t kMaxBody = 1u << 20;

template <class... Descriptions>
void DecodeAll(const tapi::wire::Frame& frame, std::tuple<Descriptions...>) {
  (
      [&] {
        Descriptions request{};
        (void)tapi::wire::Decode(frame, &request);
      }(),
      ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // within one socket buffer, so that one thread can write and read
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  if (size > 0 && write(ends[0], data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  shutdown(ends[0], SHUT_WR);
  while (auto head = tapi::wire::ReceiveHead(ends[1])) {
    if (head->size > kMaxBody) break;
    auto frame = tapi::wire::ReceiveBody(ends[1], *head);
    if (!frame) break;
    DecodeAll(*frame, tapi::wire::Requests{});
  }
  close(ends[0]);
  close(ends[1]);
  return 0;
}
