// harborline-exchange as the demo runs it: with --passcode its stations' programming service
// answers the login, accepting that passcode only; without it the login goes unanswered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "exchange/station_data.h"
#include "process.h"

namespace {

using namespace programs_test;
using exchange::Bytes;

// A client of the exchange's link: frames are a two-byte big-endian length and the payload.
class LinkClient {
 public:
  explicit LinkClient(std::uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~LinkClient() { close(m_fd); }
  bool Connected() const { return m_connected; }

  void Send(const Bytes& payload) {
    Bytes frame{static_cast<std::uint8_t>(payload.size() >> 8),
                static_cast<std::uint8_t>(payload.size() & 0xFF)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    ASSERT_EQ(send(m_fd, frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));
  }
  // The next payload that begins with letter, within limit.
  std::optional<Bytes> Next(char letter, std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (std::optional<Bytes> payload = Take();
          payload && !payload->empty() && (*payload)[0] == static_cast<std::uint8_t>(letter))
        return payload;
      pollfd fd{m_fd, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      std::uint8_t buffer[4096];
      const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
      if (got <= 0) return std::nullopt;
      m_pending.insert(m_pending.end(), buffer, buffer + got);
    }
    return std::nullopt;
  }

 private:
  std::optional<Bytes> Take() {
    if (m_pending.size() < 2) return std::nullopt;
    const std::size_t length = std::size_t{m_pending[0]} << 8 | m_pending[1];
    if (m_pending.size() < 2 + length) return std::nullopt;
    Bytes payload(m_pending.begin() + 2,
                  m_pending.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    m_pending.erase(m_pending.begin(), m_pending.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    return payload;
  }

  int m_fd;
  bool m_connected = false;
  Bytes m_pending;
};

// The programming-service login of station as the link sends it: 0x02 and 'i', the device field
// at 4, the line, 0x09 and message id 3 at 9 and 10, the passcode from 20.
Bytes LoginCommand(const std::string& station, const std::string& passcode) {
  Bytes command{0x02, 'i', 0xFF, 0xFF};
  const Bytes device = exchange::DeviceBytes(station);
  command.insert(command.end(), device.begin(), device.end());
  command.push_back(0x00);
  command.push_back(0x09);
  command.push_back(0x03);
  command.resize(20, 0x00);
  command.insert(command.end(), passcode.begin(), passcode.end());
  return command;
}

std::uint16_t PortOf(Process& exchange) {
  EXPECT_TRUE(WaitUntil([&] { return exchange.Out().find('\n') != std::string::npos; }))
      << exchange.Err();
  return static_cast<std::uint16_t>(std::stoul(exchange.Out()));
}

TEST(TestExchangeProgram, ThePasscodeOptionAnswersTheStationsProgrammingLogin) {
  Process exchange(Program("harborline-exchange"), {"--demo", "--passcode", "1234"});
  LinkClient link(PortOf(exchange));
  ASSERT_TRUE(link.Connected());
  const struct {
    std::string passcode;
    std::uint8_t answer;  // the login answer's first body byte: 0 accepted
  } cases[] = {{"1234", 0x00}, {"4321", 0x01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passcode);
    link.Send(LoginCommand("200", c.passcode));
    const std::optional<Bytes> answer = link.Next('i');
    ASSERT_TRUE(answer.has_value());
    ASSERT_GT(answer->size(), 20u);
    EXPECT_EQ(exchange::DeviceFieldText(*answer, 3), "200");
    EXPECT_EQ((*answer)[10], 0x04) << "the login answer's message id";
    EXPECT_EQ((*answer)[20], c.answer);
  }
}

TEST(TestExchangeProgram, WithoutAPasscodeTheProgrammingServiceStaysSilent) {
  Process exchange(Program("harborline-exchange"), {"--demo"});
  LinkClient link(PortOf(exchange));
  ASSERT_TRUE(link.Connected());
  link.Send(LoginCommand("200", "1234"));
  EXPECT_FALSE(link.Next('i', 500ms).has_value());
}

}  // namespace
