/*
 * Checks the exchange from the link's side. Payloads it builds go through the link's own decoder,
 * its device list reader is fed good and bad text, and the harborline-exchange program is started
 * and spoken to over a socket. The program tests rely on Spawn, which sends the child's output to
 * files, takes the port from the first line and returns 0 when it gets none. The fixture holds one
 * process id at a time, so a running child must be ended before the next Spawn.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "exchange/device_list.h"
#include "exchange/test_exchange.h"
#include "link/event.h"
#include "link/frame.h"
#include "link/socket.h"
#include "testing/temp_root.h"

extern char** environ;

namespace {

using exchange::Bytes;
using exchange::Device;
using namespace std::chrono_literals;

// The exchange's answers as the link decodes them.
KSPVRXDeviceEvent DecodeDevice(const Bytes& payload) {
  const KSPDecodedEvent decoded = KSPDecodeEvent(payload.data(), static_cast<int>(payload.size()));
  // EXPECT rather than ASSERT, because ASSERT returns no value and cannot be used here. A payload
  // without a device record yields a default one.
  EXPECT_EQ(decoded.m_result, KSPEventDecode::Decoded);
  const auto* record = std::get_if<KSPVRXDeviceEvent>(&decoded.m_record);
  return record ? *record : KSPVRXDeviceEvent{};
}

TEST(ExchangeLinkAnswers, DeviceEventsDecodeToTheTable) {
  struct Case {
    Device device;
    const char* text;
    int value;
  };
  const Case cases[] = {
      {{"201", exchange::kDigitalStation, 1}, "201", 201},
      {{"7000", exchange::kIsdnTrunk, 2}, "7000", 7000},
      {{"*12#", exchange::kVoiceMailPort, 0}, "*12#", 0},
  };
  for (const Case& c : cases) {
    const KSPVRXDeviceEvent record = DecodeDevice(exchange::DeviceEvent(c.device));
    EXPECT_EQ(record.m_number.m_strText, c.text);
    EXPECT_EQ(record.m_number.m_nValue, c.value);
    EXPECT_EQ(record.m_nDeviceType, c.device.type) << c.text;
    EXPECT_EQ(record.m_nLine, c.device.tenant) << c.text;
  }
  const KSPVRXDeviceEvent end = DecodeDevice(exchange::DeviceListEndEvent());
  // Type 0 with value -1 marks the end of the list. A real number such as "*12#" has the value 0,
  // so the two stay apart.
  EXPECT_EQ(end.m_nDeviceType, 0);
  EXPECT_EQ(end.m_number.m_nValue, -1);
}

TEST(ExchangeLinkAnswers, SwitchVersionRecordAndHeartbeat) {
  exchange::SwitchVersion version;
  version.systemId = 7;
  version.major = 4;
  version.minor = 15;
  version.year = 2023;
  version.month = 11;
  version.day = 9;
  version.country = "Netherlands!";
  const Bytes payload = exchange::SwitchVersionEvent({0x02, 0x00, 0x01, 0xFF}, version);
  const KSPDecodedEvent decoded = KSPDecodeEvent(payload.data(), static_cast<int>(payload.size()));
  ASSERT_EQ(decoded.m_result, KSPEventDecode::Decoded);
  const auto& record = std::get<KSPVRXQueryResponseEvent>(decoded.m_record);
  EXPECT_EQ(record.m_nSubCode, 'k');
  EXPECT_EQ(record.m_number.m_strText, "201");
  // The system id comes low byte first. Version, month and day carry their decimal digits as hex
  // (15 becomes 0x15, 11 becomes 0x11), but the year is plain 23. The twelve letters of the
  // country end in a zero byte.
  const std::vector<BYTE> expected{7,   0,   0x04, 0x15, 23,  0x11, 0x09, 'N', 'e', 't',
                                   'h', 'e', 'r',  'l',  'a', 'n',  'd',  's', '!', 0};
  EXPECT_EQ(record.m_vecBlock, expected);

  const Bytes heartbeat = exchange::HeartbeatEvent();
  EXPECT_EQ(heartbeat.size(), 8u);
  EXPECT_EQ(KSPDecodeEvent(heartbeat.data(), 8).m_result, KSPEventDecode::NoRecord);
}

TEST(ExchangeDeviceList, ReadsNamesCodesAndTenantsAndRefusesBadLines) {
  // A type may be a name or a code, and a missing tenant reads as 0. A # opens a comment at the
  // start of a line or after blanks, yet stays part of the number in "7##".
  std::istringstream good(
      "# office\n"
      "201 digital-station 1\n"
      "  500 3   # voice mail by code\n"
      "\n"
      "7## isdn-trunk\n");
  std::vector<Device> devices;
  ASSERT_EQ(exchange::ReadDeviceList(good, &devices), "");
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].number, "201");
  EXPECT_EQ(devices[0].type, exchange::kDigitalStation);
  EXPECT_EQ(devices[0].tenant, 1);
  EXPECT_EQ(devices[1].type, exchange::kVoiceMailPort);
  EXPECT_EQ(devices[1].tenant, 0);
  EXPECT_EQ(devices[2].number, "7##");
  EXPECT_EQ(devices[2].type, exchange::kIsdnTrunk);

  const std::pair<const char*, const char*> bad[] = {
      {"12345 1\n", "line 1: bad device number '12345'"},
      {"201 1\n2A1 1\n", "line 2: bad device number '2A1'"},
      {"201\n", "line 1: bad device type for 201"},
      {"201 phone\n", "line 1: bad device type for 201"},
      {"201 0\n", "line 1: bad device type for 201"},
      {"201 1 256\n", "line 1: bad tenant for 201"},
      {"201 1 1 x\n", "line 1: unexpected 'x' after 201"},
  };
  for (const auto& [text, fault] : bad) {
    std::istringstream in(text);
    EXPECT_EQ(exchange::ReadDeviceList(in, &devices), fault) << text;
    // The vector still holds the three good devices on the first pass, and the "2A1" case has a
    // valid first line: a refusal must leave neither behind.
    EXPECT_TRUE(devices.empty()) << text;
  }
}

// Reads one whole frame from the socket.
Bytes ReadPayload(TSPSocket& socket) {
  win::Event seen{false, false};
  std::vector<BYTE> block;
  if (ReadVRXFrame(socket, seen, &block) != VRXReadResult::Frame) return {};
  // Drops the two bytes ahead of the payload. A failed read gives an empty result, which equals
  // none of the expected answers.
  return Bytes(block.begin() + 2, block.end());
}

class ExchangeProgram : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
  }

  // Starts the program with args; its first output line is the port.
  unsigned Spawn(std::vector<std::string> args) {
    const std::string program = (testing_support::BinDir() / "harborline-exchange").string();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating matters when a test spawns twice: an old port line would be taken for the new
    // child's.
    posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 0;
    // Waits about three seconds, 300 times 10 ms. On timeout m_pid stays set, so TearDown still
    // ends the child.
    for (int i = 0; i < 300; ++i) {
      const std::string text = Read(m_out);
      // Waiting for the newline avoids reading a half-written port.
      if (text.find('\n') != std::string::npos) return static_cast<unsigned>(std::stoul(text));
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // The child is already reaped, so TearDown must not signal this id.
        m_pid = 0;
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return 0;
      }
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path m_out = testing_support::TempRoot() / "exchange.out";
  std::filesystem::path m_err = testing_support::TempRoot() / "exchange.err";
  pid_t m_pid = 0;
  int m_exit = 0;
};

TEST_F(ExchangeProgram, AnswersTheLinkStartWithTheDeviceFile) {
  const std::filesystem::path table = testing_support::TempRoot() / "devices.txt";
  std::ofstream(table) << "201 digital-station 1\n700 analog-trunk 2\n";
  const unsigned port = Spawn({"--devices", table.string()});
  ASSERT_NE(port, 0u) << Read(m_err);
  TSPSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", port, SOCK_STREAM), 1);
  const Bytes alive{0x02, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                    0x00, 'R', 0x0B, 0x17, 0x03, 0x01, 0x01};
  const Bytes frame = exchange::TestExchange::Frame(alive);
  ASSERT_EQ(socket.Send(frame.data(), static_cast<int>(frame.size())),
            static_cast<int>(frame.size()));
  // Answers arrive in file order with the end record last, so the reads must keep this sequence.
  EXPECT_EQ(ReadPayload(socket), exchange::DeviceEvent({"201", exchange::kDigitalStation, 1}));
  EXPECT_EQ(ReadPayload(socket), exchange::DeviceEvent({"700", exchange::kAnalogTrunk, 2}));
  EXPECT_EQ(ReadPayload(socket), exchange::DeviceListEndEvent());

  const Bytes keepAlive =
      exchange::TestExchange::Frame({0x02, 'u', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
  ASSERT_EQ(socket.Send(keepAlive.data(), static_cast<int>(keepAlive.size())),
            static_cast<int>(keepAlive.size()));
  EXPECT_EQ(ReadPayload(socket), exchange::HeartbeatEvent());
}

TEST_F(ExchangeProgram, DemoListAndABadDeviceFile) {
  EXPECT_NE(Spawn({"--demo"}), 0u);
  TearDown();
  // TearDown leaves m_pid set; without this the fixture's own TearDown would signal a process
  // already gone.
  m_pid = 0;

  const std::filesystem::path table = testing_support::TempRoot() / "bad.txt";
  std::ofstream(table) << "201 1\n20x 1\n";
  EXPECT_EQ(Spawn({"--devices", table.string()}), 0u);
  // A bad device file exits with 1, conflicting options below with 2.
  EXPECT_EQ(m_exit, 1);
  EXPECT_NE(Read(m_err).find("line 2: bad device number '20x'"), std::string::npos) << Read(m_err);
  EXPECT_EQ(Spawn({"--demo", "--devices", table.string()}), 0u);
  EXPECT_EQ(m_exit, 2);
}

}  // namespace
