// The device-specific channel end to end: the test exchange in this process, tapisrv with
// KESTREL, and this process as the application that sends lineDevSpecific and lineForward
// through libtapi, reads the replies and the address status.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/call_control_answers.h"
#include "exchange/call_model.h"
#include "exchange/station_data.h"
#include "lines/call_text.h"
#include "tapi/tapi.h"
#include "testing/kestrel_chain.h"
#include "testing/kestrel_lines.h"
#include "testing/processes.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using exchange::Bytes;

// Sends device-specific requests, lineForward and call completions as an application would,
// through a running tapisrv, and checks both ends: the command bytes the test exchange received,
// and the replies, call states and address status that come back. Request opens the line if
// needed, sends a block and waits for its LINE_REPLY. Callback files the events in globals, which
// the base SetUp clears. Events are dispatched inside WaitFor and Settle, so a test has to pass
// through one of them before it reads those globals. The call tests also attach the exchange's
// call model, before the exchange starts.
constexpr const char* kPasscode = "9753";
// Device IDs follow the order of the SetDevices list in SetUp. A device inserted ahead of these
// would shift them.
constexpr DWORD kStation = 0;  // 201
constexpr DWORD kOther = 1;    // 202
constexpr DWORD kTrunk = 2;    // 9001

// A list per request, not a single value, so that a second reply to the same request shows up; the
// cancel test depends on that.
std::map<DWORD, std::vector<LONG>> g_replies;  // request ID -> results, in arrival order
int g_addressStates = 0;

// Every line's call states in order, as "N STATE" or "N STATE/MODE", N counting the line's calls.
using Trace = std::vector<std::string>;
std::map<DWORD, Trace> g_callStates;             // device -> its calls' states
std::map<HCALL, std::pair<DWORD, int>> g_calls;  // call -> device, number on the line
std::vector<HCALL> g_idleCalls;                  // to let go of, as Console does

// Gives a call its number on the line when its first state arrives: the calls already known for
// the device plus one. Entries stay after a call goes idle, so numbers keep counting through a
// test, and a third call is 3 even if the first two have ended.
void RecordCallState(DWORD device, HCALL call, DWORD state, DWORD mode) {
  if (!g_calls.count(call)) {
    int count = 0;
    for (const auto& [known, where] : g_calls) count += where.first == device;
    g_calls[call] = {device, count + 1};
  }
  std::string text = std::to_string(g_calls[call].second) + " " + lines::CallStateName(state);
  // For a conferenced call TAPI passes the conference's call handle here instead of a mode. It
  // differs from run to run, so it stays out of the text.
  if (mode != 0 && state != LINECALLSTATE_CONFERENCED) text += "/" + std::to_string(mode);
  g_callStates[device].push_back(text);
  // The handle is just noted here; Settle deallocates it once the callback has returned.
  if (state == LINECALLSTATE_IDLE) g_idleCalls.push_back(call);
}

// The meaning of the arguments depends on the message. A reply has the request ID in p1 and the
// result in p2, where the cast to LONG brings back the sign of an error code. A call state has the
// call handle in hDevice, and the line is known through instance, which has to be the device ID
// given when the line was opened.
void Callback(DWORD hDevice, DWORD msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  if (msg == LINE_REPLY) g_replies[static_cast<DWORD>(p1)].push_back(static_cast<LONG>(p2));
  if (msg == LINE_ADDRESSSTATE) ++g_addressStates;
  if (msg == LINE_CALLSTATE) {
    RecordCallState(static_cast<DWORD>(instance), static_cast<HCALL>(hDevice),
                    static_cast<DWORD>(p1), static_cast<DWORD>(p2));
  }
}

// memcpy reads from offsets that need not be aligned, such as those inside the device-specific
// part. The caller must make sure that four bytes exist at offset.
DWORD Dword(const std::vector<BYTE>& bytes, std::size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// No terminating zero is added, because the tests depend on exact block lengths.
Bytes Block(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What a device text looks like in a command: one digit code per byte, 0xFF behind it.
Bytes Field(const std::string& number) { return exchange::DeviceBytes(number); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A request's outcome: what lineDevSpecific answered at once and, for a request that went
// asynchronous, its LINE_REPLY.
struct Outcome {
  // Positive is the ID of an asynchronous request, 0 is success at once, negative is a LINEERR
  // code.
  LONG immediate = 0;
  // Stays empty when no reply came in time or when the caller chose not to wait.
  std::optional<LONG> reply;
  // The result the application sees in the end.
  LONG Final() const { return immediate > 0 ? reply.value_or(1) : immediate; }
};

// Fixture that starts the chain from the bottom up for each test: exchange, then tapisrv with
// KESTREL connected to the exchange's port, then this process as the application. The helpers
// cover the way down (Request) and both ways of looking at the outcome: CommandsSince and
// WaitForCommand for the exchange's side, ReadDevSpecific for the application's.
class DevSpecificEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback is a plain function and can reach nothing but globals, which outlive a test, so
    // each test has to start by clearing them.
    g_replies.clear();
    g_addressStates = 0;
    g_callStates.clear();
    g_calls.clear();
    g_idleCalls.clear();
    m_exchange.SetDevices({{"201", exchange::kDigitalStation},
                           {"202", exchange::kDigitalStation},
                           {"9001", exchange::kAnalogTrunk}});
    // The answers are in place before Start, so the first commands on the new link already find
    // them.
    m_exchange.AnswerLinkCommands();
    m_stations.AnswerStatusQueries();
    m_stations.AnswerFeatureCommands();
    m_stations.SetData(Data());
    ASSERT_TRUE(m_exchange.Start());
    // The port is asked for after Start, and tapisrv is pointed at it.
    ASSERT_TRUE(testing_support::StartKestrel(m_exchange.Port(), &m_service, {{"DebugType", 2}}));
    DWORD devices = 0;
    ASSERT_TRUE(
        testing_support::InitializeApplication(Callback, "devspecific test", &m_app, &devices));
    // The device constants are valid only if exactly these three lines were registered.
    ASSERT_EQ(devices, 3u);
  }

  void TearDown() override {
    // m_app is 0 if SetUp stopped early or if StopAndReadLogs has already shut the application
    // down.
    if (m_app) lineShutdown(m_app);
    // Taken down in reverse order: the service goes while its exchange is still there.
    testing_support::StopService(&m_service);
    m_exchange.Stop();
  }

  // Gives each table one entry or a block of repeated filler. The letter tests look at the flag
  // that says which data arrived, not at this filler, so its content matters little. Programming
  // exists for 201 alone, which is why the letters that need a login are tried from that station.
  static exchange::StationData Data() {
    exchange::StationData data;
    data.did = {Bytes(28, 'd')};
    data.did[0][27] = 0;
    data.cli = {Bytes(30, 'c')};
    data.speedDials = {Bytes(43, 0x04)};
    data.orbits = {Bytes(46, 0x01)};
    exchange::StationGroup group;
    group.head = Bytes(22, 'g');
    group.members = {"201", "202"};
    data.groups = {group};
    exchange::StationProgramming& programming = data.programming["201"];
    // Logged in with speed-dial bins, dispatch groups, a boss phone and the first key module.
    programming.loginReply = {0, 0, 0, 0, 0, 3, 0, 1, 1, 1, 0, 0, 0};
    programming.stationInfo = Bytes(20, 'i');
    programming.keyPrograms = {1, 'k', 'k'};
    programming.speedDials = Bytes(10, 's');
    programming.messages = Bytes(22, 'm');
    programming.dispatchGroups = Bytes(62, 'D');
    programming.execStatus = Bytes(20, 'e');
    programming.allExecStatus = Bytes(36, 'E');
    return data;
  }

  HLINE Open(DWORD device) {
    // A line is opened once per test and shared by later requests, so state such as a login or an
    // IM registration carries over from one request to the next.
    if (m_lines.count(device)) return m_lines[device];
    HLINE line = 0;
    EXPECT_TRUE(testing_support::OpenLine(m_app, device, LINECALLPRIVILEGE_OWNER, &line));
    // TAPI delivers address-state messages only for the states asked for. Without this call
    // g_addressStates would stay 0 and the waits for it would time out.
    EXPECT_EQ(lineSetStatusMessages(line, 0, LINEADDRESSSTATE_DEVSPECIFIC), 0);
    return m_lines[device] = line;
  }

  // Checks the condition before dispatching anything, so a condition that already holds returns at
  // once without taking further events. Otherwise it alternates between a wait of up to 20 ms and
  // a dispatch until the limit has passed.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lineWaitForEvents(m_app, 20);
      lineDispatchEvents(m_app);
    }
    return true;
  }

  // Sends block (exactly its bytes) and waits for the reply of a request that went asynchronous.
  Outcome Request(DWORD device, Bytes block, bool waitForReply = true) {
    Outcome outcome;
    // The block is this function's own copy because lineDevSpecific takes a writable buffer.
    outcome.immediate =
        lineDevSpecific(Open(device), 0, 0, block.data(), static_cast<DWORD>(block.size()));
    // Without the wait the request stays pending on the line, which the cancel test needs.
    if (outcome.immediate > 0 && waitForReply) {
      const DWORD id = static_cast<DWORD>(outcome.immediate);
      // Replies are filed by request ID, so it makes no difference whether other replies arrive
      // first. On a timeout reply stays empty and Final() gives 1.
      if (WaitFor([&] { return !g_replies[id].empty(); }, 5s)) outcome.reply = g_replies[id][0];
    }
    return outcome;
  }

  // The commands the exchange received since mark, and the first of them with letter.
  std::vector<Bytes> CommandsSince(std::size_t mark) const {
    const std::vector<Bytes> all = m_exchange.Received();
    // The mark is a count of received commands taken earlier. Limiting it to the current size
    // keeps the range valid and gives an empty list when nothing new has arrived.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
  }
  std::optional<Bytes> WaitForCommand(std::size_t mark, char letter) {
    // Holds the command for the caller; WaitFor's own result is not needed, since an empty value
    // already says that the time ran out.
    std::optional<Bytes> found;
    WaitFor(
        [&] {
          for (const Bytes& command : CommandsSince(mark)) {
            // The letter is the second byte of a command, behind the 0x02 that starts it.
            if (command.size() >= 2 && command[1] == static_cast<BYTE>(letter)) {
              found = command;
              return true;
            }
          }
          return false;
        },
        2s);
    return found;
  }

  // The address status as the application reads it: the device-specific part.
  std::vector<BYTE> ReadDevSpecific(DWORD device) {
    // Large enough for the fixed structure and the parts behind it; dwTotalSize tells TAPI how
    // much it may fill.
    std::vector<BYTE> bytes(64 * 1024, 0);
    auto* status = reinterpret_cast<LINEADDRESSSTATUS*>(bytes.data());
    status->dwTotalSize = static_cast<DWORD>(bytes.size());
    EXPECT_EQ(lineGetAddressStatus(Open(device), 0, status), 0);
    // Offset and size are relative to the start of the structure. A size of 0 gives an empty
    // vector, so callers that read at an offset need data to be there.
    return {bytes.begin() + status->dwDevSpecificOffset,
            bytes.begin() + status->dwDevSpecificOffset + status->dwDevSpecificSize};
  }

  // Every file of the log folder once tapisrv (and with it KESTREL's trace) has stopped.
  std::map<std::filesystem::path, std::string> StopAndReadLogs() {
    lineShutdown(m_app);
    // Zeroed so that TearDown does not shut the application down a second time. After this
    // function no request can be sent.
    m_app = 0;
    // The service has to be gone before the files are read, otherwise the last lines of the trace
    // could be missing.
    EXPECT_EQ(m_service.Stop(), 0);
    std::map<std::filesystem::path, std::string> files;
    const std::filesystem::path logs = testing_support::TempRoot() / "log";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(logs)) {
      if (!entry.is_regular_file()) continue;
      // Binary mode leaves the content as written, so searches see the exact bytes.
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }

  exchange::TestExchange m_exchange;
  // Declared after m_exchange because it is constructed with a reference to it.
  exchange::StationExchange m_stations{m_exchange};
  testing_support::ServiceProcess m_service;
  HLINEAPP m_app = 0;
  std::map<DWORD, HLINE> m_lines;
};

// One letter: the requests that must go first, the block, the command the exchange must see
// (its letter and the bytes from offset 9 on), the final result and the data flag the address
// status then holds (0: nothing to read).
struct LetterCase {
  const char* name;
  // Blocks sent first on the same line; each has to end with 0.
  std::vector<std::string> before;
  Bytes block;
  char command;  // 0: nothing goes to the exchange
  // Compared as a prefix: bytes the command has beyond these are not checked.
  Bytes arguments;
  LONG result;
  DWORD flag;
};

// The programming letters are refused until the station has logged in, so their rows send this
// block first.
const std::vector<std::string> kLogin = {std::string("VRXX") + kPasscode};

// One row per letter or option, all sent from 201. In the H rows the first digit switches on or
// off and the second picks do-not-disturb (0) or forwarding (1): "11202" becomes 'F', 17 and the
// digits of 202, "01" becomes 'F', 16, and "10" becomes 'D', 1. The two reset rows switch the
// feature on beforehand so that there is something to reset. Rows with command 0 are either
// handled without the exchange, with result 0, or refused, with a LINEERR code.
std::vector<LetterCase> LetterCases() {
  return {
      {"A display text", {}, Block("VRXA202xHi"), 'c', {2, 0, 2, 0xFF, 0, 3, 'H', 'i'}, 0, 0},
      {"B silent monitor", {}, Block("VRXB202"), 'B', Field("202"), 0, 0},
      {"C clear callback", {}, Block("VRXC202"), 'S', Join({{'B', 0}, Field("202")}), 0, 0},
      {"D DID table", {}, Block("VRXD201"), 'Q', {'T'}, 0, 14},
      {"E CLI table", {}, Block("VRXE201"), 'Q', {'E'}, 0, 16},
      {"G0 station groups", {}, Block("VRXG0"), 'Q', {'G'}, 0, 10},
      {"G1 group list", {}, Block("VRXG1"), 'Q', {'g'}, 0, 23},
      {"G2 specific group", {}, Block("VRXG21"), 'Q', Join({{'h'}, Field("1")}), 0, 25},
      {"H forward set", {}, Block("VRXH11202"), 'S', Join({{'F', 17}, Field("202")}), 0, 0},
      {"H do-not-disturb on", {}, Block("VRXH10"), 'S', {'D', 1}, 0, 0},
      {"H forward reset", {"VRXH11202"}, Block("VRXH01"), 'S', {'F', 16}, 0, 0},
      {"H do-not-disturb off", {"VRXH10"}, Block("VRXH00"), 'S', {'D', 0}, 0, 0},
      {"I OHVA", {}, Block("VRXI202"), 'I', {}, 0, 0},
      {"J forward details", {}, Block("VRXJ1"), 0, {}, 0, 0},
      {"K station speed dials", kLogin, Block("VRXK201"), 'i', {}, 0, 3},
      {"L station lock", {}, Block(std::string("VRXL1") + kPasscode), 'K', {1, 9, 7, 5, 3}, 0, 0},
      {"M clear message waiting", {}, Block("VRXM202"), 'S', Join({{'M', 0}, Field("202")}), 0, 0},
      {"N needs a connected call", {}, Block("VRXN1501"), 0, {}, LINEERR_INVALLINESTATE, 0},
      {"O voice-mail connect", {}, Block("VRXO501"), 'S', Join({{'O'}, Field("501")}), 0, 0},
      {"P zone out of range", {}, Block("VRXPZ"), 0, {}, LINEERR_INVALADDRESS, 0},
      {"Q voice-mail auto answer", {}, Block("VRXQ1501"), 'S', {'Q', 1}, 0, 0},
      {"R remove call handles", {}, Block("VRXR0"), 0, {}, 0, 0},
      {"U voice-mail check", {}, Block("VRXU501"), 'S', Join({{'U'}, Field("501")}), 0, 0},
      {"V vacant message", {}, Block("VRXV3"), 'X', {3}, 0, 0},
      {"W day/night", {}, Block("VRXW2201"), 'S', {'w', 2}, 0, 0},
      {"X login", {}, Block(std::string("VRXX") + kPasscode), 'i', {}, 0, 1},
      {"Y station information", kLogin, Block("VRXY201"), 'i', {}, 0, 2},
      {"Z remaining voice-mail count", {}, Block("VRXZ201"), 'Q', {'Z'}, 0, 0},
      {"a key programs", kLogin, Block("VRXa1201"), 'i', {}, 0, 4},
      {"b programmed messages", kLogin, Block("VRXb201"), 'i', {}, 0, 5},
      {"c dispatch groups", kLogin, Block("VRXc201"), 'i', {}, 0, 6},
      {"d get executive status", kLogin, Block("VRXd201"), 'i', {}, 0, 8},
      {"e all executive status", kLogin, Block("VRXe201"), 'i', {}, 0, 7},
      {"F to the own number", {}, Block("VRXF201"), 0, {}, LINEERR_INVALADDRESS, 0},
      {"g register the line", {}, Block("VRXg1"), '5', {1}, 0, 0},
      {"l report the call states", {}, Block("VRXl"), 0, {}, 0, 0},
      {"m mute toggle", {}, Block("VRXm202"), 'm', {}, 0, 0},
      {"r needs a connected call", {}, Block("VRXr501"), 0, {}, LINEERR_INVALLINESTATE, 0},
      {"s speed-dial list", {}, Block("VRXs201"), 'Q', {'O'}, 0, 12},
      {"x reset the call status", {}, Block("VRXx2"), 'x', {1}, 0, 0},
      {"y register for IM", {}, Block("VRXy0201"), '9', {0}, 0, 24},
      {"z instant message",
       {"VRXy0201"},
       Block("VRXz2202 hi"),
       '7',
       Join({{2}, Field("202"), {0, 2, 'h', 'i'}}),
       0,
       21},
  };
}

// The parameter is an index into LetterCases(), so the number at the end of a test's name is the
// row's position; SCOPED_TRACE adds the readable name to a failure.
class LetterEndToEnd : public DevSpecificEndToEnd,
                       public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LetterEndToEnd, TheBlockBecomesItsCommandAndItsReplyReachesTheApplication) {
  const LetterCase c = LetterCases()[GetParam()];
  SCOPED_TRACE(c.name);
  for (const std::string& before : c.before) ASSERT_EQ(Request(kStation, Block(before)).Final(), 0);
  ReadDevSpecific(kStation);  // what the requests before left
  // Taken after the preparing requests: a login sends an 'i' command too, and the search below
  // would otherwise find that one.
  const std::size_t mark = m_exchange.Received().size();

  const Outcome outcome = Request(kStation, c.block);
  EXPECT_EQ(outcome.Final(), c.result);
  if (c.command != 0) {
    const std::optional<Bytes> command = WaitForCommand(mark, c.command);
    // Stops here when there is no command, because the next lines read through the optional.
    ASSERT_TRUE(command) << "no '" << c.command << "' command";
    // Guards the slices below, which reach up to index 9 plus the arguments.
    ASSERT_GE(command->size(), 9 + c.arguments.size());
    // A command holds 0x02, the letter, two bytes 0xFF, the own number in bytes 4 to 7, the line
    // byte at 8 and the arguments from 9 on.
    EXPECT_EQ(Bytes(command->begin() + 9, command->begin() + 9 + c.arguments.size()), c.arguments);
    // "201" takes four bytes, 2, 0, 1 and 0xFF, which fills exactly positions 4 to 7.
    EXPECT_EQ(Bytes(command->begin() + 4, command->begin() + 8), Field("201"));
  } else {
    // A local letter or a refusal sends nothing; status queries and keep-alives may pass.
    std::this_thread::sleep_for(100ms);
    for (const Bytes& command : CommandsSince(mark)) {
      EXPECT_TRUE(command.size() > 1 && (command[1] == 'Q' || command[1] == 'u'))
          << "unexpected '" << command[1] << "'";
    }
  }
  if (c.flag != 0) {
    // The flag at offset 280 names the kind of data that is ready. The read before the request
    // cleared away what a login had left, so this value belongs to the request under test.
    EXPECT_EQ(Dword(ReadDevSpecific(kStation), 280), c.flag);
  }
}

// The range ends at the table's size, so a new row in LetterCases() becomes a test without a
// change here.
INSTANTIATE_TEST_SUITE_P(EveryLetter, LetterEndToEnd,
                         ::testing::Range<std::size_t>(0, LetterCases().size()));

TEST_F(DevSpecificEndToEnd, MalformedAndShortBlocksAreRefusedAndSendNothing) {
  // Each row is wrong in one respect. The 288-byte block, for instance, is "VRXl" plus 284 bytes,
  // and "VRXl" by itself is accepted, so its length is what gets it refused. Blocks not recognised
  // at all give OPERATIONUNAVAIL; a known letter with bad or missing arguments mostly gives
  // OPERATIONFAILED.
  const struct {
    const char* name;
    DWORD device;
    Bytes block;
    LONG result;
  } cases[] = {
      {"3 bytes", kStation, Block("VRX"), LINEERR_OPERATIONUNAVAIL},
      {"288 bytes", kStation, Join({Block("VRXl"), Bytes(284, '1')}), LINEERR_OPERATIONUNAVAIL},
      {"wrong prefix", kStation, Block("VRYl"), LINEERR_OPERATIONUNAVAIL},
      {"unknown letter", kStation, Block("VRXk201"), LINEERR_OPERATIONUNAVAIL},
      {"display text below 8 bytes", kStation, Block("VRXA202"), LINEERR_OPERATIONFAILED},
      {"digit count beyond the block", kStation, Join({Block("VRXT"), {9}, Block("12")}),
       LINEERR_OPERATIONFAILED},
      {"lock without its option", kStation, Block("VRXL"), LINEERR_OPERATIONFAILED},
      {"lock passcode too long", kStation, Block("VRXL112345"), LINEERR_OPERATIONFAILED},
      {"group without its option", kStation, Block("VRXG"), LINEERR_OPERATIONFAILED},
      {"group option 3", kStation, Block("VRXG3"), LINEERR_OPERATIONUNAVAIL},
      {"group option A", kStation, Block("VRXGA"), LINEERR_OPERATIONFAILED},
      {"device text too long", kStation, Block("VRXD20123"), LINEERR_OPERATIONFAILED},
      {"voice-mail auto answer without option", kStation, Block("VRXQ"), LINEERR_OPERATIONFAILED},
      {"day/night option 7", kStation, Block("VRXW7201"), LINEERR_OPERATIONFAILED},
      {"IM register without device", kStation, Block("VRXy0"), LINEERR_OPERATIONFAILED},
      {"IM register of another device", kStation, Block("VRXy0202"), LINEERR_OPERATIONFAILED},
      {"IM before registering", kStation, Block("VRXz1hello"), LINEERR_OPERATIONFAILED},
      {"key programs before login", kStation, Block("VRXa0201"), LINEERR_OPERATIONFAILED},
      {"forward text too short", kStation, Block("VRXH1"), LINEERR_OPERATIONFAILED},
      {"forward set without destination", kStation, Block("VRXH11"), LINEERR_OPERATIONFAILED},
      {"orbit query before registering", kStation, Block("VRXf2"), LINEERR_OPERATIONFAILED},
      {"call status get or reset only", kStation, Block("VRXx3"), LINEERR_OPERATIONFAILED},
      {"follow me on a trunk", kTrunk, Block("VRXF202"), LINEERR_OPERATIONFAILED},
      {"display text on a trunk", kTrunk, Block("VRXA202xHi"), LINEERR_OPERATIONUNAVAIL},
      {"silent monitor on a trunk", kTrunk, Block("VRXB202"), LINEERR_OPERATIONUNAVAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = m_exchange.Received().size();
    const Outcome outcome = Request(c.device, c.block);
    // Compares the immediate answer, not Final(): a malformed block must be refused within the
    // call itself and not by a later reply.
    EXPECT_EQ(outcome.immediate, c.result);
    for (const Bytes& command : CommandsSince(mark)) {
      EXPECT_TRUE(command.size() > 1 && (command[1] == 'Q' || command[1] == 'u'))
          << "unexpected '" << command[1] << "'";
    }
  }
  // The set form of 'd' ends at the block's end: a device field cut off is refused.
  ASSERT_EQ(Request(kStation, Block(kLogin[0])).Final(), 0);
  // These 37 bytes end exactly where the device field would begin.
  Bytes set = Join({Block("VRXd1"), Bytes(32, 0)});
  EXPECT_EQ(Request(kStation, set).immediate, LINEERR_OPERATIONFAILED);
  // Taken after the login and the refused block, so that the 'i' command found below comes from
  // the complete one.
  const std::size_t mark = m_exchange.Received().size();
  // The layout is 5 bytes of prefix, letter and option, two text fields of 16 bytes padded with
  // zeros (5 + 11 and 6 + 10), and the device's 3 digits: 5 + 16 + 16 + 3 = 40.
  set = Join({Block("VRXd1first"), Bytes(11, 0), Block("second"), Bytes(10, 0), Block("202")});
  ASSERT_EQ(set.size(), 40u);
  EXPECT_EQ(Request(kStation, set).Final(), 0);
  const std::optional<Bytes> command = WaitForCommand(mark, 'i');
  ASSERT_TRUE(command);
  EXPECT_EQ((*command)[10], 26);
}

TEST_F(DevSpecificEndToEnd, CancelEndsThePendingRequestOnceAndALateReplyFindsNothing) {
  // The exchange holds the DID table back until the test lets it go.
  bool answer = false;
  // Replaces the usual answer to the 'T' query. While answer is false the query gets no reply, and
  // the DID request stays open.
  m_exchange.OnQuery('T', [&](exchange::TestExchange&, const Bytes&) {
    if (answer) m_stations.SendDIDTable("201");
  });
  // Passes false, since waiting here would just run into the time limit.
  const Outcome pending = Request(kStation, Block("VRXD201"), false);
  ASSERT_GT(pending.immediate, 0);
  const DWORD id = static_cast<DWORD>(pending.immediate);
  // A line carries one device-specific request at a time; a second is turned away and does not
  // disturb the first.
  EXPECT_EQ(Request(kStation, Block("VRXs201")).immediate, LINEERR_RESOURCEUNAVAIL);

  // The cancel itself returns OPERATIONFAILED, the same code that the cancelled request gets
  // through its LINE_REPLY.
  EXPECT_EQ(Request(kStation, Block("VRX0")).immediate, LINEERR_OPERATIONFAILED);
  ASSERT_TRUE(WaitFor([&] { return !g_replies[id].empty(); }, 5s));
  // Comparing the whole list checks the code and also that there was exactly one reply.
  EXPECT_EQ(g_replies[id], std::vector<LONG>{LINEERR_OPERATIONFAILED});

  // The exchange's late answer completes nothing more; the line takes the next request.
  m_stations.SendDIDTable("201");
  // From here on the query is answered normally, so the next request can finish.
  answer = true;
  EXPECT_EQ(Request(kStation, Block("VRXD201")).Final(), 0);
  // The events dispatched while the new request completed would have brought a second reply for
  // the old ID, had the late table produced one.
  EXPECT_EQ(g_replies[id].size(), 1u);
  // With nothing pending the cancel still answers as it always does.
  EXPECT_EQ(Request(kStation, Block("VRX0")).immediate, LINEERR_OPERATIONFAILED);
}

TEST_F(DevSpecificEndToEnd, OrbitRegistrationAnswersOverrunAndTheOrbitDataArrivesUnsolicited) {
  const std::size_t mark = m_exchange.Received().size();
  // This error is the normal answer to the registration, not a failure: the query still goes out,
  // and the data comes later as an address-state change instead of a LINE_REPLY.
  EXPECT_EQ(Request(kStation, Block("VRXf1")).immediate, LINEERR_REQUESTOVERRUN);
  ASSERT_TRUE(WaitForCommand(mark, 'Q'));
  ASSERT_TRUE(WaitFor([] { return g_addressStates > 0; }, 5s));
  // Flag 26 marks the orbit data in the device-specific part.
  EXPECT_EQ(Dword(ReadDevSpecific(kStation), 280), 26u);
  // Registered, the query can be asked again; no request stays pending.
  EXPECT_EQ(Request(kStation, Block("VRXf2")).immediate, LINEERR_REQUESTOVERRUN);
  // Withdrawing the registration is an ordinary request that ends with 0; the query after it is
  // then refused as it was before registering.
  EXPECT_EQ(Request(kStation, Block("VRXf0")).Final(), 0);
  EXPECT_EQ(Request(kStation, Block("VRXf2")).immediate, LINEERR_OPERATIONFAILED);
}

// A forward list of entries (mode, destination; an empty destination is none), with its texts
// in the application's code page as libtapi takes them.
std::vector<BYTE> ForwardList(const std::vector<std::pair<DWORD, std::string>>& entries) {
  // The list begins with two DWORDs, the total size and the number of entries, followed by the
  // entries and then the texts. With one entry to "202" the head is 8 + 24 = 32 bytes, the text
  // starts at 32 and takes 4 with its zero, and the total is 36.
  const std::size_t head = 8 + sizeof(LINEFORWARD) * entries.size();
  std::vector<BYTE> list(head);
  std::vector<LINEFORWARD> forwards;
  for (const auto& [mode, destination] : entries) {
    LINEFORWARD entry{};
    entry.dwForwardMode = mode;
    // Without a destination both offset and size stay 0, which the provider reads as
    // do-not-disturb.
    if (!destination.empty()) {
      // Offsets count from the start of the list, so the current size is where the text is about
      // to go. It has to be read before the text is appended.
      entry.dwDestAddressOffset = static_cast<DWORD>(list.size());
      entry.dwDestAddressSize = static_cast<DWORD>(destination.size() + 1);
      list.insert(list.end(), destination.begin(), destination.end());
      list.push_back(0);
    }
    forwards.push_back(entry);
  }
  // Known only after the last text was added, so the head is written at the end into the space
  // reserved for it.
  const DWORD total = static_cast<DWORD>(list.size());
  const DWORD count = static_cast<DWORD>(entries.size());
  std::memcpy(list.data(), &total, 4);
  std::memcpy(list.data() + 4, &count, 4);
  // An empty vector may return a null pointer, which must not be handed to memcpy.
  if (!forwards.empty()) {
    std::memcpy(list.data() + 8, forwards.data(), sizeof(LINEFORWARD) * forwards.size());
  }
  return list;
}

class ForwardingEndToEnd : public DevSpecificEndToEnd {
 protected:
  // The forward and do-not-disturb commands of one lineForward, and its final result.
  LONG Forward(const std::vector<BYTE>* list, std::vector<Bytes>* commands, DWORD allAddresses = 0,
               DWORD addressID = 0) {
    // Runs one lineForward on 201. The 'S' commands it caused are appended to commands, which is
    // not cleared first, so a caller that reuses the vector has to empty it. A null list is passed
    // on as a null pointer, TAPI's way of cancelling forwarding.
    const std::size_t mark = m_exchange.Received().size();
    const LONG immediate =
        lineForward(Open(kStation), allAddresses, addressID,
                    list ? reinterpret_cast<const LINEFORWARDLIST*>(list->data()) : nullptr, 0,
                    nullptr, nullptr);
    LONG result = immediate;
    if (immediate > 0) {
      const DWORD id = static_cast<DWORD>(immediate);
      EXPECT_TRUE(WaitFor([&] { return !g_replies[id].empty(); }, 5s));
      // As in Outcome, 1 stands for a reply that never came.
      result = g_replies[id].empty() ? 1 : g_replies[id][0];
    }
    // Leaves time for commands still on their way; the tests that expect none would otherwise look
    // too early.
    std::this_thread::sleep_for(100ms);
    for (const Bytes& command : CommandsSince(mark)) {
      // The length check makes indexes 9 and 10, the sub-code and its value, readable for every
      // command kept.
      if (command.size() > 10 && command[1] == 'S') commands->push_back(command);
    }
    return result;
  }
};

TEST_F(ForwardingEndToEnd, EveryModeBecomesItsForwardCommand) {
  // The modes map to consecutive type codes from 17 to 22; 16 is the code that cancels, as the
  // next test shows.
  const struct {
    DWORD mode;
    BYTE type;
  } modes[] = {{LINEFORWARDMODE_UNCOND, 17},         {LINEFORWARDMODE_BUSY, 18},
               {LINEFORWARDMODE_NOANSW, 19},         {LINEFORWARDMODE_BUSYNA, 20},
               {LINEFORWARDMODE_UNCONDEXTERNAL, 21}, {LINEFORWARDMODE_UNKNOWN, 22}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    const std::vector<BYTE> list = ForwardList({{m.mode, "202"}});
    std::vector<Bytes> commands;
    EXPECT_EQ(Forward(&list, &commands), 0);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0][9], 'F');
    EXPECT_EQ(commands[0][10], m.type);
    // For the external mode only the type is checked; the others must also carry the digits of 202
    // directly behind it.
    if (m.type != 21) {
      EXPECT_EQ(Bytes(commands[0].begin() + 11, commands[0].begin() + 15), Field("202"));
    }
  }
  // An entry without a destination switches do-not-disturb on, whatever its mode.
  const std::vector<BYTE> dnd = ForwardList({{LINEFORWARDMODE_BUSYINTERNAL, ""}});
  std::vector<Bytes> commands;
  // The same mode with a destination is refused in a later test, so it is the empty destination
  // that decides here.
  EXPECT_EQ(Forward(&dnd, &commands), 0);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(Bytes(commands[0].begin() + 9, commands[0].begin() + 11), (Bytes{'D', 1}));
}

TEST_F(ForwardingEndToEnd, AnEmptyListCancelsForwardingAndDoNotDisturb) {
  std::vector<Bytes> commands;
  // Nothing active: nothing to cancel.
  EXPECT_EQ(Forward(nullptr, &commands), 0);
  EXPECT_TRUE(commands.empty());

  // The second entry has no destination, so this one list gives two commands, one for forwarding
  // and one for do-not-disturb.
  const std::vector<BYTE> both = ForwardList({{LINEFORWARDMODE_UNCOND, "202"}, {0, ""}});
  EXPECT_EQ(Forward(&both, &commands), 0);
  ASSERT_EQ(commands.size(), 2u);
  // The exchange's status events tell the line what is active now.
  ReadDevSpecific(kStation);
  // Forward appends, and the two commands that switched the features on must not be counted again.
  commands.clear();
  const std::vector<BYTE> empty = ForwardList({});
  // A list with zero entries cancels just as the null list does, and since both features are on
  // now, both get a command.
  EXPECT_EQ(Forward(&empty, &commands), 0);
  ASSERT_EQ(commands.size(), 2u);
  // Forwarding is cancelled first, do-not-disturb second.
  EXPECT_EQ(Bytes(commands[0].begin() + 9, commands[0].begin() + 11), (Bytes{'F', 16}));
  EXPECT_EQ(Bytes(commands[1].begin() + 9, commands[1].begin() + 11), (Bytes{'D', 0}));
}

TEST_F(ForwardingEndToEnd, ARefusedListSendsNothingAtAll) {
  // In the second and third rows a valid entry comes before the bad one. No command at all may go
  // out, so the list has to be checked as a whole before the first entry is carried out.
  const struct {
    const char* name;
    std::vector<BYTE> list;
    LONG result;
  } cases[] = {
      {"an internal mode", ForwardList({{LINEFORWARDMODE_BUSYINTERNAL, "202"}}),
       LINEERR_INVALPARAM},
      {"a mode the exchange has no command for",
       ForwardList({{LINEFORWARDMODE_UNCOND, "202"}, {LINEFORWARDMODE_UNAVAIL, "202"}}),
       LINEERR_INVALPARAM},
      {"the own number after a good entry",
       ForwardList({{LINEFORWARDMODE_BUSY, "202"}, {LINEFORWARDMODE_UNCOND, "201"}}),
       LINEERR_INVALADDRESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> commands;
    EXPECT_EQ(Forward(&c.list, &commands), c.result);
    EXPECT_TRUE(commands.empty());
  }
  // A destination offset that leaves the list.
  std::vector<BYTE> outside = ForwardList({{LINEFORWARDMODE_UNCOND, "202"}});
  // The list is 36 bytes long, so a text at 4096 lies far outside it.
  const DWORD offset = 4096;
  // Skips the two DWORDs of the head to reach the first entry, then patches its destination
  // offset.
  std::memcpy(outside.data() + 8 + offsetof(LINEFORWARD, dwDestAddressOffset), &offset, 4);
  std::vector<Bytes> commands;
  // Any error code will do here; what counts is that the list is refused.
  EXPECT_LT(Forward(&outside, &commands), 0);
  EXPECT_TRUE(commands.empty());
  const std::vector<BYTE> list = ForwardList({{LINEFORWARDMODE_UNCOND, "202"}});
  // The list itself is good, so the address ID of 1 is what causes the refusal.
  EXPECT_EQ(Forward(&list, &commands, 0, 1), LINEERR_INVALADDRESSID);
  EXPECT_TRUE(commands.empty());
}

TEST_F(DevSpecificEndToEnd, ThePasscodeReachesNoFileOfTheLogFolder) {
  ASSERT_EQ(Request(kStation, Block(kLogin[0])).Final(), 0);
  ASSERT_EQ(Request(kStation, Block(std::string("VRXL1") + kPasscode)).Final(), 0);
  ASSERT_EQ(Request(kStation, Block(std::string("VRXL0") + kPasscode)).Final(), 0);
  // The passcode went out: as text in the login, as digit codes in the lock.
  bool login = false, lock = false;
  // Proves that the passcode really travelled in both forms. Without this, a log that lacks it
  // would prove nothing.
  for (const Bytes& command : m_exchange.Received()) {
    const std::string text(command.begin(), command.end());
    login = login || (command[1] == 'i' && text.find(kPasscode) != std::string::npos);
    // In the lock command index 9 holds the option and the four digit codes follow at 10 to 13, so
    // at least 14 bytes are needed.
    lock = lock || (command[1] == 'K' && command.size() >= 14 && command[10] == 9 &&
                    command[11] == 7 && command[12] == 5 && command[13] == 3);
  }
  EXPECT_TRUE(login);
  EXPECT_TRUE(lock);
  // Stops the service first, so the files are complete when they are searched.
  const std::map<std::filesystem::path, std::string> logs = StopAndReadLogs();
  ASSERT_TRUE(std::filesystem::exists(testing_support::TempRoot() / "log" / "KSPLog"));
  for (const auto& [path, content] : logs) {
    // Searches for the plain text, for its characters as hex bytes ('9' is 39, '7' is 37) and for
    // its digit codes as hex bytes.
    for (const char* form : {kPasscode, "39 37 35 33", "09 07 05 03"}) {
      EXPECT_EQ(content.find(form), std::string::npos) << path << " holds " << form;
    }
    // The frames that carried it were dumped, without it.
    if (path.parent_path().filename() == "KSPLog") {
      EXPECT_NE(content.find("'K'"), std::string::npos) << path;
    }
  }
  // With no files the loop above would have checked nothing.
  EXPECT_FALSE(logs.empty());
}

// The letters and completions that act on calls, with the exchange's call model behind them:
// every command goes through the calls the exchange holds, and every party's line follows.
class CallFeaturesEndToEnd : public DevSpecificEndToEnd {
 protected:
  // The call model is wired up before the base SetUp starts the exchange, so no command can arrive
  // before its handler. Afterwards all three lines are opened, because call states reach the
  // application only for open lines.
  void SetUp() override {
    // Callback settings arrive at the station data but have to act on calls, so they are passed on
    // to the call model.
    m_stations.SetCallbackObserver([this](const std::string& station, const std::string& party,
                                          bool set) { m_calls.SetCallback(station, party, set); });
    m_calls.AnswerCallStatusQueries();
    m_answers.Install();
    DevSpecificEndToEnd::SetUp();
    for (DWORD device : {kStation, kOther, kTrunk}) Open(device);
  }

  // Takes the events until none came for a while; calls that went idle are let go of.
  void Settle() {
    std::size_t seen = Events();
    auto quietSince = std::chrono::steady_clock::now();
    const auto deadline = quietSince + 10s;
    // Ends after 300 ms without a new event, or after 10 s in all if events keep coming.
    while (std::chrono::steady_clock::now() - quietSince < 300ms &&
           std::chrono::steady_clock::now() < deadline) {
      lineWaitForEvents(m_app, 20);
      lineDispatchEvents(m_app);
      // The list is emptied before the loop runs, so each idle handle is deallocated once, even if
      // later events add more.
      for (HCALL call : std::exchange(g_idleCalls, {})) lineDeallocateCall(call);
      if (Events() != seen) {
        // Something new came in, so the quiet period starts over.
        seen = Events();
        quietSince = std::chrono::steady_clock::now();
      }
    }
  }
  static std::size_t Events() {
    // Counts request IDs and recorded states. Settle compares the sum just for being different, so
    // it needs to change with new events and not to be an exact count of them.
    std::size_t count = g_replies.size();
    for (const auto& [device, trace] : g_callStates) count += trace.size();
    return count;
  }

  // The LINE_REPLY of a request once the events have settled; 1 when none came.
  LONG ReplyTo(LONG request) {
    // Zero counts as a failure too: the operations passed in here are expected to be asynchronous
    // and to return a request ID.
    EXPECT_GT(request, 0) << "refused with " << std::hex << request;
    if (request <= 0) return request;
    const DWORD id = static_cast<DWORD>(request);
    WaitFor([&] { return !g_replies[id].empty(); }, 5s);
    // Call states may follow the reply, so the traces are complete only after this.
    Settle();
    return g_replies[id].empty() ? 1 : g_replies[id][0];
  }

  // An operation of the exchange's call model, and the events it sent.
  void Run(const std::string& error) {
    // The call model reports a problem as text, and an empty string means success. The ASSERT
    // leaves just this helper; the calling test goes on.
    ASSERT_EQ(error, "");
    Settle();
  }

  // Returns the states recorded since the last take and leaves the trace empty. Call numbers are
  // kept elsewhere and go on counting, so a later trace can begin with call 2.
  static Trace Take(DWORD device) { return std::exchange(g_callStates[device], {}); }
  static void TakeAll() { g_callStates.clear(); }
  // n counts from 1 in the order in which the line's calls first showed a state. Without such a
  // call the result is 0.
  static HCALL CallOf(DWORD device, int n) {
    for (const auto& [call, where] : g_calls) {
      if (where == std::pair(device, n)) return call;
    }
    return 0;
  }
  // Asks TAPI for the current state instead of reading the recorded events; 0 means that the query
  // failed.
  static DWORD State(HCALL call) {
    LINECALLSTATUS status{};
    status.dwTotalSize = sizeof status;
    return lineGetCallStatus(call, &status) == 0 ? status.dwCallState : 0;
  }
  static DWORD Reason(HCALL call) {
    // The fixed structure is followed by variable parts, so the block is larger than LINECALLINFO
    // itself.
    std::vector<BYTE> block(2048, 0);
    auto* info = reinterpret_cast<LINECALLINFO*>(block.data());
    info->dwTotalSize = static_cast<DWORD>(block.size());
    return lineGetCallInfo(call, info) == 0 ? info->dwReason : 0;
  }

  // The one command with letter (and sub-code, when given) since mark, whole.
  Bytes CommandSince(std::size_t mark, char letter, char subCode = 0) {
    // Does not wait: the caller must have let the commands arrive first, through a reply or
    // Settle. More than one match fails as well as none, and an empty result keeps the comparison
    // that follows from reading a missing command.
    std::vector<Bytes> found;
    for (const Bytes& command : CommandsSince(mark)) {
      if (command.size() >= 2 && command[1] == static_cast<BYTE>(letter) &&
          (subCode == 0 || (command.size() > 9 && command[9] == static_cast<BYTE>(subCode)))) {
        found.push_back(command);
      }
    }
    EXPECT_EQ(found.size(), 1u) << "'" << letter << "' commands";
    return found.empty() ? Bytes() : found[0];
  }
  // A command of the request sender: 0x02, its letter, 0xFF 0xFF, the own device, the line byte
  // (the tenant, 0 here) and the arguments.
  static Bytes Command(char letter, const std::string& own, const Bytes& arguments) {
    // Command('h', "202", Field("9001")), for example, is 0x02, 'h', 0xFF, 0xFF, then 2, 0, 2,
    // 0xFF, the line byte 0, and 9, 0, 0, 1, 0xFF.
    return Join({{0x02, static_cast<BYTE>(letter), 0xFF, 0xFF}, Field(own), {0}, arguments});
  }

  // 9001 is connected to 202, and 201 dials 202 and hears it busy.
  HCALL BusyCall() {
    // Leaves call 1 on each of the three lines: 9001 and 202 are talking, while 201 hears busy.
    // The traces are emptied at the end, so a test sees only what its own steps cause.
    Run(m_calls.Call("9001", "202", "5550123"));
    EXPECT_EQ(ReplyTo(lineAnswer(CallOf(kOther, 1), nullptr, 0)), 0);
    HCALL call = 0;
    // TAPI fills in the call handle when the request completes, so it is used only after the reply
    // has come.
    EXPECT_EQ(ReplyTo(lineMakeCall(Open(kStation), &call, "202", 0, nullptr)), 0);
    EXPECT_EQ(Take(kStation), (Trace{"1 DIALTONE/4", "1 BUSY/1"}));
    TakeAll();
    return call;
  }

  // A trunk call that 201 has answered.
  void AnsweredTrunkCall() {
    // Leaves 201 and 9001 connected, each with its call 1, and the traces empty.
    Run(m_calls.Call("9001", "201", "5550123"));
    ASSERT_EQ(ReplyTo(lineAnswer(CallOf(kStation, 1), nullptr, 0)), 0);
    TakeAll();
  }

  // Declared ahead of m_answers, which is constructed with references to it and to the base
  // class's exchange.
  exchange::CallModel m_calls{m_exchange};
  exchange::CallControlAnswers m_answers{m_exchange, m_calls};
};

TEST_F(CallFeaturesEndToEnd, ANewTrunkCallSeizesATrunkAndThenDialsItsDigitsOnIt) {
  const std::size_t mark = m_exchange.Received().size();
  // The byte behind the letter is the digit count, 7 for 5550199.
  EXPECT_EQ(Request(kStation, Join({Block("VRXT"), {7}, Block("5550199")})).Final(), 0);
  Settle();
  EXPECT_EQ(CommandSince(mark, 'q'), Command('q', "201", {}));
  // The same count goes to the exchange, followed by digit codes where the block had characters.
  EXPECT_EQ(CommandSince(mark, 'M'), Command('M', "201", {7, 5, 5, 5, 0, 1, 9, 9}));
  // The dial tone changes from mode 4 to mode 8, in TAPI the internal and the external one, which
  // shows the trunk being seized before the digits are dialled.
  EXPECT_EQ(Take(kStation), (Trace{"1 DIALTONE/4", "1 DIALTONE/8", "1 CONNECTED/1"}));
  EXPECT_EQ(Take(kTrunk), (Trace{"1 CONNECTED/1"}));
  EXPECT_EQ(Take(kOther), Trace{});
}

TEST_F(CallFeaturesEndToEnd, ASystemHoldRetrievalTakesOverATrunkCallHeldElsewhere) {
  AnsweredTrunkCall();
  // The call must be on hold at 201 before 202 can fetch it by the trunk's number.
  ASSERT_EQ(ReplyTo(lineHold(CallOf(kStation, 1))), 0);
  TakeAll();
  const std::size_t mark = m_exchange.Received().size();
  EXPECT_EQ(Request(kOther, Block("VRXS9001")).Final(), 0);
  Settle();
  EXPECT_EQ(CommandSince(mark, 'h'), Command('h', "202", Field("9001")));
  EXPECT_EQ(Take(kOther), (Trace{"1 CONNECTED/1"}));
  // The call has moved to 202, so the station that held it loses it, while the trunk stays with
  // the same call.
  EXPECT_EQ(Take(kStation), (Trace{"1 IDLE"}));
  EXPECT_EQ(Take(kTrunk), (Trace{"1 CONNECTED/1"}));
  // Nothing is held now: the exchange's failure ends the request, and no call is left behind.
  EXPECT_EQ(Request(kOther, Block("VRXS9001")).Final(), LINEERR_OPERATIONFAILED);
  Settle();
  EXPECT_EQ(Take(kOther), Trace{});
  for (const auto& [path, content] : StopAndReadLogs()) {
    // A refusal by the exchange is an expected outcome and must not be logged as an error.
    EXPECT_EQ(content.find("ERROR REPORT"), std::string::npos) << path;
  }
}

TEST_F(CallFeaturesEndToEnd, APageParksTheConnectedPartyAndConnectsThePagingCall) {
  AnsweredTrunkCall();
  const std::size_t mark = m_exchange.Received().size();
  EXPECT_EQ(Request(kStation, Block("VRXP#")).Final(), 0);
  Settle();
  // Zone '#' becomes the code 11 in the command.
  EXPECT_EQ(CommandSince(mark, 'E'), Command('E', "201", {11}));
  // Call 1 is the parked trunk call, call 2 the page that was set up in its place.
  EXPECT_EQ(Take(kStation), (Trace{"1 ONHOLD", "2 CONNECTED/1"}));
  EXPECT_EQ(Reason(CallOf(kStation, 1)), DWORD{LINECALLREASON_PARKED});
  // The trunk's call stays connected, and this mode says that the other end has put it on hold.
  EXPECT_EQ(Take(kTrunk), (Trace{"1 CONNECTED/" + std::to_string(LINECONNECTEDMODE_ACTIVEHELD)}));
  EXPECT_EQ(Take(kOther), Trace{});
}

TEST_F(CallFeaturesEndToEnd, TheVoiceMailLettersThatNeedAConnectedCallAreCarriedOutOnOne) {
  AnsweredTrunkCall();
  std::size_t mark = m_exchange.Received().size();
  // The same blocks are refused with INVALLINESTATE in the letter table, where 201 has no
  // connected call.
  EXPECT_EQ(Request(kStation, Block("VRXN1501")).Final(), 0);
  // The command for 'N' carries just the switch; the voice-mail number 501 from the block is not
  // part of it, unlike in the 'R' command below.
  EXPECT_EQ(CommandSince(mark, 'S'), Command('S', "201", {'N', 1}));
  EXPECT_EQ(Dword(ReadDevSpecific(kStation), 276), 1u);  // recording
  // Moved forward because both requests use the letter 'S', and CommandSince accepts exactly one
  // match.
  mark = m_exchange.Received().size();
  EXPECT_EQ(Request(kStation, Block("VRXr501")).Final(), 0);
  EXPECT_EQ(CommandSince(mark, 'S'), Command('S', "201", Join({{'R'}, Field("501")})));
  Settle();
  EXPECT_EQ(Take(kTrunk), Trace{});
}

TEST_F(CallFeaturesEndToEnd, FollowMeSendsTheStationsCallsToItsDestination) {
  const std::size_t mark = m_exchange.Received().size();
  EXPECT_EQ(Request(kStation, Block("VRXF202")).Final(), 0);
  Settle();
  EXPECT_EQ(CommandSince(mark, 'S'), Command('S', "201", Join({{'W', 1}, Field("202")})));
  TakeAll();
  Run(m_calls.Call("9001", "201", "5550123"));
  // 201 sees nothing of the call; it rings at 202 with unconditional forwarding as its reason.
  EXPECT_EQ(Take(kStation), Trace{});
  EXPECT_EQ(Take(kOther), (Trace{"1 OFFERING/1"}));
  EXPECT_EQ(Reason(CallOf(kOther, 1)), DWORD{LINECALLREASON_FWDUNCOND});
  EXPECT_EQ(Take(kTrunk), (Trace{"1 RINGBACK"}));
}

TEST_F(CallFeaturesEndToEnd, CampOnRingsTheBusyStationWithAWaitingCallThatItTakesOnceFree) {
  const HCALL call = BusyCall();
  const std::size_t mark = m_exchange.Received().size();
  DWORD completion = 0;
  EXPECT_EQ(ReplyTo(lineCompleteCall(call, &completion, LINECALLCOMPLMODE_CAMPON, 0)), 0);
  EXPECT_NE(completion, 0u);
  // Camp-on names no station: the command goes out on the busy call itself and has no arguments.
  EXPECT_EQ(CommandSince(mark, 'W'), Command('W', "201", {}));
  EXPECT_EQ(Take(kStation), (Trace{"1 RINGBACK"}));
  // The waiting call is number 2 at 202, since its call with the trunk is still connected.
  EXPECT_EQ(Take(kOther), (Trace{"2 OFFERING/1"}));
  EXPECT_EQ(Reason(CallOf(kOther, 2)), DWORD{LINECALLREASON_CAMPEDON});
  EXPECT_EQ(Take(kTrunk), Trace{});
  // The first call has to end before the waiting one is answered; then both ends of the camped-on
  // call are connected.
  ASSERT_EQ(ReplyTo(lineDrop(CallOf(kOther, 1), nullptr, 0)), 0);
  ASSERT_EQ(ReplyTo(lineAnswer(CallOf(kOther, 2), nullptr, 0)), 0);
  EXPECT_EQ(State(call), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(State(CallOf(kOther, 2)), DWORD{LINECALLSTATE_CONNECTED});
}

TEST_F(CallFeaturesEndToEnd, ACallbackRingsTheCallerOnceTheBusyStationIsFree) {
  const HCALL call = BusyCall();
  DWORD completion = 0;
  ASSERT_EQ(ReplyTo(lineCompleteCall(call, &completion, LINECALLCOMPLMODE_CALLBACK, 0)), 0);
  // The caller hangs up first. The callback therefore comes as a new call, number 2 on 201, once
  // 202 is free.
  ASSERT_EQ(ReplyTo(lineDrop(call, nullptr, 0)), 0);
  TakeAll();
  ASSERT_EQ(ReplyTo(lineDrop(CallOf(kOther, 1), nullptr, 0)), 0);
  EXPECT_EQ(Take(kStation), (Trace{"2 OFFERING/1"}));
  const HCALL callback = CallOf(kStation, 2);
  EXPECT_EQ(Reason(callback), DWORD{LINECALLREASON_CALLCOMPLETION});
  ASSERT_EQ(ReplyTo(lineAnswer(callback, nullptr, 0)), 0);
  EXPECT_EQ(State(callback), DWORD{LINECALLSTATE_CONNECTED});
  // Taken after the callback was answered, so it covers both steps: the old call ending and the
  // new one being connected.
  EXPECT_EQ(Take(kOther), (Trace{"1 IDLE", "2 CONNECTED/1"}));
  EXPECT_EQ(Take(kTrunk), (Trace{"1 DISCONNECTED/1", "1 IDLE"}));
}

// A completion that only leaves a mark at the exchange: the setting command for the busy party,
// the count and first number in the status of the station that shows it; nothing rings, and the
// caller hangs up.
struct StatusCompletion {
  DWORD mode;
  // The sub-code of the 'S' command, 'B' or 'M', which is followed by 1 and the busy party's
  // number.
  BYTE setting;
  DWORD device;
  // Offsets into the device-specific part of the address status.
  std::size_t countAt, numberAt;
  const char* number;
};
// Tells just the two modes of the table apart; any other mode would also be called "Message".
const char* CompletionName(const StatusCompletion& c) {
  return c.mode == LINECALLCOMPLMODE_CALLBACK ? "Callback" : "Message";
}
// GoogleTest finds this overload through the type's namespace and uses it to print the parameter,
// which would otherwise appear as raw bytes.
void PrintTo(const StatusCompletion& c, std::ostream* out) { *out << CompletionName(c); }

class StatusCompletionEndToEnd : public CallFeaturesEndToEnd,
                                 public ::testing::WithParamInterface<StatusCompletion> {};

TEST_P(StatusCompletionEndToEnd, TheBusyStationsMarkReachesTheStationsStatus) {
  const StatusCompletion c = GetParam();
  const HCALL call = BusyCall();
  const std::size_t mark = m_exchange.Received().size();
  // Opening and calling may already have raised address states. Counting from 0 makes the wait
  // below depend on what the completion causes.
  g_addressStates = 0;
  DWORD completion = 0;
  EXPECT_EQ(ReplyTo(lineCompleteCall(call, &completion, c.mode, 0)), 0);
  EXPECT_EQ(CommandSince(mark, 'S'), Command('S', "201", Join({{c.setting, 1}, Field("202")})));
  ASSERT_TRUE(WaitFor([] { return g_addressStates > 0; }, 5s));
  const std::vector<BYTE> status = ReadDevSpecific(c.device);
  // Makes sure that the count and the number read below lie within the data.
  ASSERT_GE(status.size(), 332u);
  EXPECT_EQ(Dword(status, c.countAt), 1u);
  // The number is stored as text ended by a zero, so it can be compared as a C string.
  EXPECT_STREQ(reinterpret_cast<const char*>(status.data() + c.numberAt), c.number);
  EXPECT_EQ(ReplyTo(lineDrop(call, nullptr, 0)), 0);
  EXPECT_EQ(Take(kStation), (Trace{"1 IDLE"}));
  // An empty trace shows that the mark did not ring 202 or touch its connected call.
  EXPECT_EQ(Take(kOther), Trace{});
  EXPECT_EQ(Take(kTrunk), Trace{});
}

// A callback is kept by the caller's station, a message waits at the busy one.
INSTANTIATE_TEST_SUITE_P(
    CallbackAndMessage, StatusCompletionEndToEnd,
    ::testing::Values(StatusCompletion{LINECALLCOMPLMODE_CALLBACK, 'B', kStation, 240, 58, "202"},
                      StatusCompletion{LINECALLCOMPLMODE_MESSAGE, 'M', kOther, 0, 4, "201"}),
    [](const ::testing::TestParamInfo<StatusCompletion>& info) {
      // Becomes the end of the test's name, so it has to be unique among the values and free of
      // spaces and punctuation.
      return std::string(CompletionName(info.param));
    });

}  // namespace
