/*
 * Runs the test exchange against real loopback sockets: by script, by direct calls, and as a
 * spawned program. Each test starts its own exchange, connects to the port it reports, then reads
 * with ReadPayload and writes with SendPayload, so the payloads compared have been through real
 * framing. The exchange works alongside the test, so its state is checked only after a bounded
 * wait or after a read that proves the step was done.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "exchange/script.h"
#include "exchange/test_exchange.h"
#include "link/frame.h"
#include "link/socket.h"
#include "poll.h"
#include "testing/temp_root.h"

// POSIX leaves this declaration to the program; the spawned exchange gets the test's own
// environment through it.
extern char** environ;

namespace {

using exchange::Bytes;
using exchange::TestExchange;
using namespace std::chrono_literals;

// Reads one whole frame from the socket (the link's own reader is tested elsewhere).
Bytes ReadPayload(TSPSocket& socket) {
  win::Event seen{false, false};
  std::vector<BYTE> block;
  // A refused frame or an ended connection comes back as an empty payload, which then fails the
  // caller's comparison.
  if (ReadVRXFrame(socket, seen, &block) != VRXReadResult::Frame) return {};
  // The block still carries its two length bytes: 00 01 5A becomes 5A.
  return Bytes(block.begin() + 2, block.end());
}

// Returns void because ASSERT_EQ needs it; a failed send leaves only this helper, and the calling
// test runs on.
void SendPayload(TSPSocket& socket, const Bytes& payload) {
  const Bytes frame = TestExchange::Frame(payload);
  ASSERT_EQ(socket.Send(frame.data(), static_cast<int>(frame.size())),
            static_cast<int>(frame.size()));
}

TEST(TestExchangeScript, RunsStepsAndAnswersCommandsByLetter) {
  TestExchange pbx;
  ASSERT_TRUE(pbx.Start());
  TSPSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", pbx.Port(), SOCK_STREAM), 1);
  // The reply is set up before any 'u' is sent. The send steps add the length themselves, while
  // raw bytes go out as written, so the last step spells out its own length, 00 01.
  std::istringstream script(
      "wait-client 3000\n"
      "reply u 75 00 00 00 00 00 00 00  # keep-alive answered\n"
      "send 41 00 00 02 00 01 0F 00 01\n"
      "send-split 41 00 00\n"
      "send-segments 2 44 01 02 03 04\n"
      "raw 00 01 5A\n");
  // An empty answer means that every step succeeded. The frames are small enough to wait in the
  // socket until they are read below.
  EXPECT_EQ(exchange::RunScript(pbx, script), "");
  EXPECT_EQ(ReadPayload(socket), (Bytes{0x41, 0, 0, 2, 0, 1, 0x0F, 0, 1}));
  EXPECT_EQ(ReadPayload(socket), (Bytes{0x41, 0, 0}));
  EXPECT_EQ(ReadPayload(socket), (Bytes{0x44, 1, 2, 3, 4}));
  EXPECT_EQ(ReadPayload(socket), (Bytes{0x5A}));
  // Replies are chosen by the second payload byte, here 'u', not by the leading 0x02.
  SendPayload(socket, {0x02, 'u', 0xFF});
  EXPECT_EQ(ReadPayload(socket), (Bytes{0x75, 0, 0, 0, 0, 0, 0, 0}));
  // Silent, it records but does not answer.
  pbx.SetSilent(true);
  SendPayload(socket, {0x02, 'u', 0xFE});
  // The count includes the 'u' answered earlier, so the silent one is the second, at index 1.
  ASSERT_TRUE(pbx.WaitForReceived(2, 3s));
  EXPECT_EQ(pbx.Received()[1], (Bytes{0x02, 'u', 0xFE}));
}

TEST(TestExchangeScript, ReportsTheFirstBadLine) {
  TestExchange pbx;
  ASSERT_TRUE(pbx.Start());
  std::istringstream script("# nothing yet\nsilent on\nsend 4G\n");
  EXPECT_EQ(exchange::RunScript(pbx, script), "line 3: bad hex bytes");
  std::istringstream noClient("send 41\n");
  EXPECT_EQ(exchange::RunScript(pbx, noClient), "line 1: nothing sent (no client)");
  std::istringstream unknown("dance\n");
  EXPECT_EQ(exchange::RunScript(pbx, unknown), "line 1: unknown step 'dance'");
}

TEST(TestExchange, ANewClientReplacesTheOld) {
  TestExchange pbx;
  ASSERT_TRUE(pbx.Start());
  TSPSocket first, second;
  ASSERT_EQ(first.Connect("127.0.0.1", pbx.Port(), SOCK_STREAM), 1);
  // Connect can return before the exchange has accepted, so wait here to be sure which client is
  // the older one.
  ASSERT_TRUE(pbx.WaitForClient(3s));
  ASSERT_EQ(second.Connect("127.0.0.1", pbx.Port(), SOCK_STREAM), 1);
  win::Event seen{false, false};
  std::vector<BYTE> block;
  EXPECT_EQ(ReadVRXFrame(first, seen, &block), VRXReadResult::Ended);
  // The first client may see its end before the second is in place; a Send in between could find
  // no client.
  ASSERT_TRUE(transport_test::PollUntil([&] { return pbx.Connections() == 2 && pbx.HasClient(); }));
  ASSERT_TRUE(pbx.Send({0x5A}));
  EXPECT_EQ(ReadPayload(second), Bytes{0x5A});
}

TEST(TestExchange, AHandlerCanResetTheConnection) {
  TestExchange pbx;
  ASSERT_TRUE(pbx.Start());
  pbx.OnCommand('Z', [](TestExchange& self, const Bytes&) { self.Reset(); });
  TSPSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", pbx.Port(), SOCK_STREAM), 1);
  SendPayload(socket, {0x02, 'Z'});
  ASSERT_TRUE(pbx.WaitForClientGone(3s));
  EXPECT_EQ(pbx.LastClientEnd(), "reset by exchange");
  BYTE byte = 0;
  // A reset makes the receive fail with ECONNRESET; an orderly close would have given 0.
  EXPECT_EQ(socket.Receive(&byte, 1), -1);
  EXPECT_EQ(errno, ECONNRESET);
}

// The program: port on the first line, every received frame printed, stopped by its id.
TEST(HarborlineExchangeProgram, ServesOnTheLinePrintedFirstAndRunsItsScript) {
  const std::filesystem::path script = testing_support::TempRoot() / "hello.script";
  std::ofstream(script) << "wait-client 5000\nsend 41 00 00 02 00 01 0F 00 01\n";
  const std::filesystem::path out = testing_support::TempRoot() / "exchange.out";
  const std::string program = (testing_support::BinDir() / "harborline-exchange").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is the child's standard output. Truncating the file keeps a port left by an
  // earlier run from being read as this one's.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Port 0 lets the system pick a free port, which is why the test has to learn it from the
  // output.
  const char* argv[] = {program.c_str(), "--port", "0", "--script", script.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(
      posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  auto readOutput = [&] {
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  unsigned port = 0;
  // Up to 300 looks, 10 ms apart, give the program about three seconds to start.
  for (int i = 0; i < 300 && port == 0; ++i) {
    const std::string text = readOutput();
    // Wait for the newline, or a half-written number could be taken for the port.
    if (text.find('\n') != std::string::npos)
      port = static_cast<unsigned>(std::stoul(text));
    else
      std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(port, 0u);
  TSPSocket socket;
  ASSERT_EQ(socket.Connect("127.0.0.1", port, SOCK_STREAM), 1);
  EXPECT_EQ(ReadPayload(socket), (Bytes{0x41, 0, 0, 2, 0, 1, 0x0F, 0, 1}));
  SendPayload(socket, {0x02, 'a', 0xFF});
  bool printed = false;
  for (int i = 0; i < 300 && !printed; ++i) {
    printed = readOutput().find("recv 02 61 FF\n") != std::string::npos;
    if (!printed) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(printed) << readOutput();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The program has to handle SIGTERM and exit with 0; death by the signal itself would make
  // WIFEXITED false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
