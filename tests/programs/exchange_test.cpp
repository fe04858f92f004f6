// harborline-exchange as the demo runs it: with --passcode its stations' programming service
// answers the login, accepting that passcode only; without it the login goes unanswered. Its
// demo office answers the station-data queries Console's start sends, and passes instant
// messages between the stations registered for them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "exchange/device_list.h"
#include "exchange/office.h"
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

// A command of station as the link sends it: 0x02, the letter, 0xFF 0xFF, the device field at
// 4, the line byte, then the arguments.
Bytes CommandOf(char letter, const std::string& station, const Bytes& arguments) {
  Bytes command{0x02, static_cast<std::uint8_t>(letter), 0xFF, 0xFF};
  const Bytes device = exchange::DeviceBytes(station);
  command.insert(command.end(), device.begin(), device.end());
  command.push_back(0x00);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::string TextAt(const Bytes& payload, std::size_t at, std::size_t size) {
  std::string text;
  for (std::size_t i = at; i < std::min(payload.size(), at + size) && payload[i] != 0; ++i)
    text.push_back(static_cast<char>(payload[i]));
  return text;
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

TEST(TestExchangeProgram, TheDemoOfficeAnswersTheStationDataConsoleAsksForAtItsStart) {
  Process exchange(Program("harborline-exchange"), {"--demo", "--passcode", "1234"});
  LinkClient link(PortOf(exchange));
  ASSERT_TRUE(link.Connected());

  // The station-group list: one segment of the three groups, the last.
  link.Send(CommandOf('Q', "200", {'g'}));
  const std::optional<Bytes> groups = link.Next('Q');
  ASSERT_TRUE(groups.has_value());
  ASSERT_GE(groups->size(), 12u + 3 * 15);
  EXPECT_EQ((*groups)[8], 'c');
  EXPECT_EQ((*groups)[10], 3) << "groups in the segment";
  EXPECT_EQ((*groups)[11], 0) << "the last segment";
  EXPECT_EQ(TextAt(*groups, 12 + 4, 11), "Sales");
  EXPECT_EQ(TextAt(*groups, 12 + 15 + 4, 11), "Support");

  // The operator's status snapshot: its name, two messages and a callback waiting.
  link.Send(CommandOf('Q', "200", {'z', 0x00}));
  const std::optional<Bytes> snapshot = link.Next('Q');
  ASSERT_TRUE(snapshot.has_value());
  ASSERT_GT(snapshot->size(), 134u);
  EXPECT_EQ(TextAt(*snapshot, 123, 11), "Reception");
  EXPECT_EQ((*snapshot)[61], 2) << "message senders";
  EXPECT_EQ((*snapshot)[82], 1) << "callbacks";

  // Station information after the log-in: the name at 13 of the body, which starts at 20.
  link.Send(LoginCommand("201", "1234"));
  ASSERT_TRUE(link.Next('i').has_value());
  link.Send(CommandOf('i', "201", {0x09, 0x07}));
  const std::optional<Bytes> answer = link.Next('i');
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)[10], 0x07);
  EXPECT_EQ(TextAt(*answer, 20 + 13, 11), "Alice Hart");

  // The operator's key programs: DTDS keys (type 200) of the sales team, 26 bytes each.
  link.Send(LoginCommand("200", "1234"));
  ASSERT_TRUE(link.Next('i').has_value());
  link.Send(CommandOf('i', "200", {0x09, 0x0E}));
  const std::optional<Bytes> keys = link.Next('i');
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ((*keys)[10], 0x0E);
  ASSERT_EQ(keys->size(), 20u + 3 * 26);
  EXPECT_EQ(TextAt(*keys, 20 + 8, 4), "201");
  EXPECT_EQ((*keys)[20 + 12], 200);
  EXPECT_EQ(TextAt(*keys, 20 + 26 + 14, 11), "Ben Ortiz");

  // The orbits: ten records, all free, the last one ending the report.
  link.Send(CommandOf('Q', "200", {'p'}));
  for (int orbit = 0; orbit < 10; ++orbit) {
    SCOPED_TRACE(orbit);
    const std::optional<Bytes> record = link.Next('Q');
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->size(), 57u);
    EXPECT_EQ((*record)[8], 'p');
    EXPECT_EQ((*record)[10], orbit < 9 ? 1 : 0) << "more records follow";
    EXPECT_EQ((*record)[11], orbit);
    EXPECT_EQ((*record)[12], 0) << "free";
  }
}

TEST(TestExchangeProgram, AnInstantMessageReachesOnlyAStationRegisteredForMessages) {
  Process exchange(Program("harborline-exchange"), {"--demo"});
  LinkClient link(PortOf(exchange));
  ASSERT_TRUE(link.Connected());
  const std::string text = "Lunch at one";
  Bytes message{0x02};  // to a station: 201
  const Bytes target = exchange::DeviceBytes("201");
  message.insert(message.end(), target.begin(), target.end());
  message.push_back(0x00);
  message.push_back(static_cast<std::uint8_t>(text.size()));
  message.insert(message.end(), text.begin(), text.end());

  // 201 has not registered: the sender is answered, nobody else hears of it.
  link.Send(CommandOf('7', "200", message));
  const std::optional<Bytes> taken = link.Next('7');
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->back(), 1) << "taken";
  EXPECT_FALSE(link.Next('8', 300ms).has_value());

  link.Send(CommandOf('9', "201", {0x00}));
  ASSERT_TRUE(link.Next('9').has_value());
  link.Send(CommandOf('7', "200", message));
  ASSERT_TRUE(link.Next('7').has_value());
  const std::optional<Bytes> delivered = link.Next('8');
  ASSERT_TRUE(delivered.has_value());
  EXPECT_EQ(exchange::DeviceFieldText(*delivered, 3), "201");
  EXPECT_EQ(exchange::DeviceFieldText(*delivered, 9), "200") << "the sender";
  EXPECT_EQ(std::string(delivered->begin() + 15, delivered->end()), text);
}

// The office in this process, so that the test can make the calls itself.
TEST(TestExchangeOffice, AFollowMeEndsWithTheForwardingResetAndACallbackRingsOnceThePartyIsFree) {
  exchange::TestExchange pbx;
  pbx.SetDevices(exchange::DemoDevices());
  exchange::Office office(pbx);
  // The exchange's thread runs the office's answers: it stops before the office goes.
  struct StopFirst {
    exchange::TestExchange& pbx;
    ~StopFirst() { pbx.Stop(); }
  } stopFirst{pbx};
  office.Install(exchange::DemoStationData(pbx.Devices(), ""));
  ASSERT_TRUE(pbx.Start());
  LinkClient link(pbx.Port());
  ASSERT_TRUE(link.Connected());
  ASSERT_TRUE(pbx.WaitForClient(3s));
  const auto ringing = [&] {
    // The delivered event: the calling device at 3, the ringing one at 8.
    const std::optional<Bytes> delivered = link.Next('D');
    return delivered ? exchange::DeviceFieldText(*delivered, 8) : std::string("none");
  };
  const Bytes none = exchange::DeviceBytes("");

  Bytes followMe{'W', 0x01};
  const Bytes destination = exchange::DeviceBytes("202");
  followMe.insert(followMe.end(), destination.begin(), destination.end());
  link.Send(CommandOf('S', "201", followMe));
  // The exchange takes commands in order: the answer to a later query means it has the
  // follow-me.
  link.Send(CommandOf('Q', "201", {'D'}));
  ASSERT_TRUE(link.Next('Q').has_value());
  ASSERT_EQ(office.Calls().Call("203", "201"), "");
  EXPECT_EQ(ringing(), "202") << "the follow-me destination";
  ASSERT_EQ(office.Calls().Hangup("203"), "");

  // Forwarding set to none resets the station: its calls ring it again.
  Bytes reset{'F', 16};
  reset.insert(reset.end(), none.begin(), none.end());
  link.Send(CommandOf('S', "201", reset));
  ASSERT_TRUE(link.Next('Q').has_value()) << "the forwarding status";
  ASSERT_EQ(office.Calls().Call("203", "201"), "");
  EXPECT_EQ(ringing(), "201");
  ASSERT_EQ(office.Calls().Hangup("203"), "");

  // 204 sets a callback on 205, which is talking; 205's hang-up rings 204.
  ASSERT_EQ(office.Calls().Call("205", "300"), "");
  ASSERT_EQ(office.Calls().Answer("300"), "");
  Bytes callback{'B', 0x01};
  const Bytes party = exchange::DeviceBytes("205");
  callback.insert(callback.end(), party.begin(), party.end());
  link.Send(CommandOf('S', "204", callback));
  ASSERT_TRUE(link.Next('B').has_value()) << "the callback setting's answer";
  EXPECT_FALSE(link.Next('b', 200ms).has_value()) << "not while 205 talks";
  ASSERT_EQ(office.Calls().Hangup("205"), "");
  const std::optional<Bytes> rings = link.Next('b');
  ASSERT_TRUE(rings.has_value());
  EXPECT_EQ(exchange::DeviceFieldText(*rings, 3), "204");
  EXPECT_EQ(exchange::DeviceFieldText(*rings, 8), "205");
}

}  // namespace
