// The address status end to end: the test exchange in this process, tapisrv with KESTREL, and
// this process as the TAPI application that reads the status through libtapi.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/station_data.h"
#include "tapi/tapi.h"
#include "testing/kestrel_chain.h"
#include "testing/kestrel_lines.h"
#include "testing/processes.h"

namespace {

using namespace std::chrono_literals;
using exchange::Bytes;

// Sizes of the two leading parts of a read: the fixed TAPI structure and the device-specific
// header. A data block of n bytes needs 64 + 332 + n in total when there are no forwarding
// entries.
constexpr DWORD kFixed = 64;
constexpr DWORD kHeader = 332;

std::vector<DWORD> g_addressStates;

void Callback(DWORD, DWORD msg, DWORD_PTR, DWORD_PTR, DWORD_PTR p2, DWORD_PTR) {
  if (msg == LINE_ADDRESSSTATE) g_addressStates.push_back(static_cast<DWORD>(p2));
}

// The bytes are copied out because an offset into the buffer need not be aligned for a DWORD.
DWORD Dword(const std::vector<BYTE>& bytes, std::size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

class StatusEndToEnd : public ::testing::Test {
 protected:
  // The order matters. Devices and answers are set before the exchange starts, so that the first
  // commands find them. The service needs the port of the running exchange, and the application
  // needs the running service. Station 201 becomes device 0 and 205 device 1.
  void SetUp() override {
    g_addressStates.clear();
    m_exchange.SetDevices({{"201", exchange::kDigitalStation}, {"205", exchange::kIsdnStation}});
    m_exchange.AnswerLinkCommands();
    m_stations.AnswerStatusQueries();
    ASSERT_TRUE(m_exchange.Start());
    ASSERT_TRUE(testing_support::StartKestrel(m_exchange.Port(), &m_service));
    DWORD devices = 0;
    ASSERT_TRUE(testing_support::InitializeApplication(Callback, "status test", &m_app, &devices));
    ASSERT_EQ(devices, 2u);
  }

  // Takes the chain down from the application to the exchange, the reverse of the set-up. It also
  // runs when an assertion in SetUp failed, so there may be no application handle yet.
  void TearDown() override {
    if (m_app) lineShutdown(m_app);
    testing_support::StopService(&m_service);
    m_exchange.Stop();
  }

  HLINE Open(DWORD device) {
    HLINE line = 0;
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the test goes on with the handle it has.
    EXPECT_TRUE(testing_support::OpenLine(m_app, device, LINECALLPRIVILEGE_MONITOR, &line));
    return line;
  }

  // One read with a structure of totalSize bytes; the result in *result.
  std::vector<BYTE> Read(HLINE line, DWORD totalSize, LONG* result) {
    std::vector<BYTE> bytes(totalSize, 0);
    // TAPI learns the size of the buffer from this field, so it is set before the call. Callers
    // pass at least the 64 bytes of the fixed part, since the field itself lies there.
    reinterpret_cast<LINEADDRESSSTATUS*>(bytes.data())->dwTotalSize = totalSize;
    *result = lineGetAddressStatus(line, 0, reinterpret_cast<LINEADDRESSSTATUS*>(bytes.data()));
    return bytes;
  }

  // Returns a view into the vector and no copy. It may be used on a temporary within one
  // expression, as the polling loops do; a reference that is kept needs a named vector.
  static const LINEADDRESSSTATUS& Status(const std::vector<BYTE>& bytes) {
    return *reinterpret_cast<const LINEADDRESSSTATUS*>(bytes.data());
  }

  // The condition is tested before the deadline, so it runs at least once. Between tests, pending
  // TAPI events are dispatched on this thread, which is where Callback is called. A wait can
  // exceed the limit by the time of one round.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lineWaitForEvents(m_app, 20);
      lineDispatchEvents(m_app);
    }
    return true;
  }

  exchange::TestExchange m_exchange;
  // Refers to m_exchange and therefore has to be declared after it, as members are built in order
  // of declaration.
  exchange::StationExchange m_stations{m_exchange};
  testing_support::ServiceProcess m_service;
  HLINEAPP m_app = 0;
};

TEST_F(StatusEndToEnd, ADIDTableIsReadThroughLibtapiWithTheSizeTheFirstReadAsksFor) {
  const HLINE line = Open(0);
  exchange::StationData data;
  for (int i = 0; i < 10; ++i) {
    // The ten records have different fill bytes, '0' to '9', so a record in the wrong place is
    // noticed.
    Bytes record(52, static_cast<BYTE>('0' + i));
    record[27] = 6;
    data.did.push_back(record);
  }
  m_stations.SetData(data);
  m_stations.SendDIDTable("201");

  // The first read learns the size; a small structure never takes the data away.
  LONG result = -1;
  // 64 + 332 + 10 * 52 = 916 bytes.
  const DWORD needed = kFixed + kHeader + 520;
  // The table arrives at some moment after it was sent, so the read is repeated until the size
  // fits. A structure of 64 bytes still returns 0 and reports what it would need, and the table
  // goes on waiting.
  ASSERT_TRUE(
      WaitFor([&] { return Status(Read(line, kFixed, &result)).dwNeededSize == needed; }, 5s));
  EXPECT_EQ(result, 0);

  const std::vector<BYTE> full = Read(line, needed, &result);
  ASSERT_EQ(result, 0);
  const LINEADDRESSSTATUS& status = Status(full);
  ASSERT_EQ(status.dwDevSpecificSize, kHeader + 520);
  // Header offsets count from this position and not from the start of the structure.
  const std::size_t part = status.dwDevSpecificOffset;
  EXPECT_EQ(Dword(full, part + 280), 14u);
  EXPECT_EQ(Dword(full, part + 316), 10u);
  // The lock state the station's status snapshot reported.
  EXPECT_EQ(full[part + 249], 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(
        Bytes(full.begin() + part + kHeader + 52 * i, full.begin() + part + kHeader + 52 * (i + 1)),
        data.did[i])
        << i;
  }

  // A block is delivered once. The same large structure now gets only the header, with the data
  // flag back at 0.
  const std::vector<BYTE> after = Read(line, needed, &result);
  EXPECT_EQ(Status(after).dwDevSpecificSize, kHeader);
  EXPECT_EQ(Dword(after, Status(after).dwDevSpecificOffset + 280), 0u);
}

TEST_F(StatusEndToEnd, StationStatusFromTheSnapshotReachesTheApplicationsRead) {
  exchange::StationData data;
  exchange::StationState& state = data.stations["205"];
  state.forwardType = 19;
  state.forwardDevice = "201";
  state.name = "Lobby";
  state.messageSenders = {"201"};
  state.lockState = 0;
  m_stations.SetData(data);
  // The station data is in place before the line is opened and read, because the snapshot is taken
  // from it.
  const HLINE line = Open(1);

  // The ISDN station's first read asks the exchange for its snapshot and waits for it.
  LONG result = -1;
  const std::vector<BYTE> bytes = Read(line, 4096, &result);
  ASSERT_EQ(result, 0);
  const LINEADDRESSSTATUS& status = Status(bytes);
  ASSERT_EQ(status.dwDevSpecificSize, kHeader);
  const std::size_t part = status.dwDevSpecificOffset;
  EXPECT_EQ(Dword(bytes, part), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + part + 4)), "201");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + part + 250)), "Lobby");
  EXPECT_EQ(bytes[part + 249], 0);
  // The forwarding entry's destination arrives as the application's text.
  ASSERT_EQ(status.dwForwardNumEntries, 1u);
  const auto* entry = reinterpret_cast<const LINEFORWARD*>(bytes.data() + status.dwForwardOffset);
  EXPECT_EQ(entry->dwForwardMode, LINEFORWARDMODE_NOANSW);
  // Stops the test before the destination text is read from outside the buffer.
  ASSERT_LE(entry->dwDestAddressOffset + entry->dwDestAddressSize, bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + entry->dwDestAddressOffset)),
            "201");
  // The values alone would not show where they came from, so the commands the exchange received
  // are searched for the snapshot query. The size is tested first, which keeps the two index
  // accesses within the command.
  const auto received = m_exchange.Received();
  EXPECT_TRUE(std::any_of(received.begin(), received.end(), [](const Bytes& command) {
    return command.size() >= 10 && command[1] == 'Q' && command[9] == 'z';
  }));
}

// Every data flag an exchange event can bring without a request of the line: the events go
// out, the application grows its structure to the size the first read asks for, and the
// header and the records read as laid out.
struct FlagCase {
  const char* name;
  DWORD flag;
  int countOffset;  // 0 for none
  DWORD count;
  // Runs once the line is open. The first argument builds the programming answers and tables, the
  // second sends raw events.
  std::function<void(exchange::StationExchange&, exchange::TestExchange&)> send;
  // Stays empty for two kinds of row: data that lives in the header alone, and the tables, whose
  // records the test fills in.
  Bytes block;  // the records as the read must show them
};

// The values repeat after 50 bytes: with first = 3 they run from 3 to 52 and start again at byte
// 50. The period differs from the record sizes used here, so neighbouring records are not alike.
Bytes Filled(std::size_t size, BYTE first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(first + i % 50);
  return bytes;
}

// An event with a result byte behind the header ('7', '9').
Bytes ResultEvent(char letter, const std::string& device, BYTE result) {
  Bytes payload{static_cast<BYTE>(letter), 0, 0};
  const Bytes field = exchange::DeviceBytes(device);
  payload.insert(payload.end(), field.begin(), field.end());
  payload.push_back(0);
  payload.push_back(result);
  return payload;
}

// Fills with zeros up to the size, as in 20 to 36 bytes for the executive status. A longer input
// would be cut.
Bytes Padded(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

std::vector<FlagCase> FlagCases() {
  // The body is captured by value because the sender runs after FlagCases has returned. Segments
  // of 120 bytes make the larger answers arrive in pieces: 312 bytes of key programs come as 120,
  // 120 and 72.
  const auto confira = [](int id, Bytes body) {
    return [id, body](exchange::StationExchange& stations, exchange::TestExchange&) {
      stations.SendConfira("201", id, body, 120);
    };
  };
  const auto event = [](Bytes payload) {
    return [payload](exchange::StationExchange&, exchange::TestExchange& exchange) {
      exchange.Send(payload);
    };
  };
  Bytes login(32, 0);
  login[5] = 2;
  // 12 records of 26 bytes, and below 5 of 30 for the second layout. The first byte is set apart
  // from the fill pattern because it carries the page.
  Bytes keys = Filled(26 * 12, 1);
  keys[0] = 2;
  Bytes keysV2 = Filled(30 * 5, 1);
  keysV2[0] = 4;
  Bytes group(62, 0x11);
  group[20] = 3;  // members in this segment
  group[21] = 0;  // the last one
  // The group record: the head with its member count, the members, the rest of the slot zero.
  const Bytes groupRecord = Padded(Bytes(group.begin(), group.begin() + 34), 215);
  // The three table senders share one signature, so a member pointer is enough to choose between
  // them.
  const auto table = [](void (exchange::StationExchange::*send)(const std::string&)) {
    return [send](exchange::StationExchange& stations, exchange::TestExchange&) {
      (stations.*send)("201");
    };
  };
  Bytes list{0x00, 2, 0};
  // Room for 90 bytes is sent, but the count of 2 covers only the first 30, filled with 'L'. The
  // zeros behind them must not appear in the block.
  list.resize(3 + 90, 0);
  std::fill_n(list.begin() + 3, 30, 'L');
  Bytes im = exchange::InstantMessageEvent("201", "205", 2, "see me", 6);
  return {
      {"login", 1, 0, 0, confira(4, login), login},
      {"station information", 2, 0, 0, confira(7, Filled(64, 'a')), Filled(64, 'a')},
      {"station speed dials", 3, 284, 7, confira(13, Filled(26 * 7, 3)), Filled(26 * 7, 3)},
      {"key programs", 4, 292, 12, confira(14, keys), keys},
      {"programmed messages", 5, 296, 4, confira(18, Filled(22 * 4, 5)), Filled(22 * 4, 5)},
      {"dispatch groups", 6, 300, 2, confira(22, Filled(62 * 2, 6)), Filled(62 * 2, 6)},
      {"all executive status", 7, 304, 9, confira(34, Filled(36 * 9, 7)), Filled(36 * 9, 7)},
      {"executive status", 8, 304, 1, confira(26, Filled(20, 8)), Padded(Filled(20, 8), 36)},
      {"station groups", 10, 308, 1,
       [group](exchange::StationExchange&, exchange::TestExchange& exchange) {
         Bytes body{1};
         body.insert(body.end(), group.begin(), group.end());
         exchange.Send(exchange::QueryEvent("201", 'G', body));
         // The first event starts with 1 and is followed by one that holds only a 0, so the record
         // has to be completed by an event without members. The specific group further down brings
         // its members and the 0 in a single event.
         exchange.Send(exchange::QueryEvent("201", 'G', {0}));
       },
       groupRecord},
      // The tables come from the exchange's data; the test lays out their records.
      {"system speed dials", 12, 312, 2, table(&exchange::StationExchange::SendSpeedDials), {}},
      {"DID table", 14, 316, 3, table(&exchange::StationExchange::SendDIDTable), {}},
      {"CLI table", 16, 320, 2, table(&exchange::StationExchange::SendCLITable), {}},
      {"instant message response", 21, 324, 1, event(ResultEvent('7', "201", 1)), {}},
      {"instant message", 22, 328, 13, event(im), Bytes(im.begin() + 8, im.end())},
      {"group list", 23, 308, 2, event(exchange::QueryEvent("201", 'c', list)),
       Bytes(list.begin() + 3, list.begin() + 33)},
      {"specific group", 25, 308, 1,
       event(exchange::QueryEvent("201", 'h',
                                  [&] {
                                    Bytes body{0};
                                    body.insert(body.end(), group.begin(), group.end());
                                    return body;
                                  }())),
       groupRecord},
      {"station information, second layout", 27, 0, 0, confira(107, Filled(70, 'b')),
       Filled(70, 'b')},
      {"station speed dials, second layout", 28, 284, 3, confira(113, Filled(32 * 3, 9)),
       Filled(32 * 3, 9)},
      {"key programs, second layout", 29, 292, 5, confira(114, keysV2), keysV2},
  };
}

class StatusFlagsEndToEnd : public StatusEndToEnd,
                            public ::testing::WithParamInterface<std::size_t> {};

// The flag cases follow one path: set the station data, open the line, send, wait until the data
// is there, then compare header and block.
TEST_P(StatusFlagsEndToEnd, TheBlockOfEachFlagIsReadWithTheSizeTheFirstReadAsksFor) {
  FlagCase c = FlagCases()[GetParam()];
  // The parameter is only an index, so the name is added to failure messages.
  SCOPED_TRACE(c.name);
  exchange::StationData data;
  Bytes speedDial(43, 0x04);
  data.speedDials = {speedDial, speedDial};
  data.did = {Padded(Bytes(28, 'd'), 52), Padded(Bytes(28, 'e'), 52), Padded(Bytes(28, 'f'), 52)};
  data.cli = {Bytes(30, 'c'), Bytes(30, 'C')};
  // Has to come before SetData and before the expected block is built from the same records, or
  // the two would differ at byte 27.
  for (Bytes& record : data.did) record[27] = 6;
  // The first read's status snapshot brings the vacant message that stands in the header.
  data.stations["201"].vacantMessage = 2;
  data.stations["201"].vacantText = "4321";
  m_stations.SetData(data);
  if (c.flag == 12) {
    // Digit codes arrive as characters.
    Bytes record = speedDial;
    // Bytes 4 to 14 keep their raw value 0x04; the bytes around them are expected as the character
    // '4'.
    for (std::size_t i = 0; i < record.size(); ++i)
      if (i < 4 || i > 14) record[i] = '4';
    c.block = record;
    c.block.insert(c.block.end(), record.begin(), record.end());
  }
  if (c.flag == 14) {
    for (const Bytes& record : data.did)
      c.block.insert(c.block.end(), record.begin(), record.end());
  }
  if (c.flag == 16) {
    for (const Bytes& record : data.cli)
      c.block.insert(c.block.end(), record.begin(), record.end());
  }
  const HLINE line = Open(0);
  c.send(m_stations, m_exchange);

  LONG result = -1;
  std::vector<BYTE> bytes;
  // Seven speed dials of 26 bytes, for example, need 64 + 332 + 182 = 578.
  const DWORD needed = kFixed + kHeader + static_cast<DWORD>(c.block.size());
  if (c.block.empty()) {
    // Header-only data: full reads until it is there.
    ASSERT_TRUE(WaitFor(
        [&] {
          // A read this large takes the data with it, so the buffer that showed the flag is kept
          // for the checks below. The size could not serve as the signal here: without a block it
          // is 396 before and after the data arrives.
          bytes = Read(line, 4096, &result);
          const LINEADDRESSSTATUS& status = Status(bytes);
          return Dword(bytes, status.dwDevSpecificOffset + 280) == c.flag;
        },
        5s));
  } else {
    // With a block the size does tell, and polling with 64 bytes leaves the block waiting for the
    // one full read.
    ASSERT_TRUE(
        WaitFor([&] { return Status(Read(line, kFixed, &result)).dwNeededSize == needed; }, 5s));
    bytes = Read(line, needed, &result);
  }
  ASSERT_EQ(result, 0);
  const LINEADDRESSSTATUS& status = Status(bytes);
  ASSERT_EQ(status.dwDevSpecificSize, kHeader + c.block.size());
  const std::size_t part = status.dwDevSpecificOffset;
  EXPECT_EQ(Dword(bytes, part + 280), c.flag);
  if (c.countOffset != 0) {
    EXPECT_EQ(Dword(bytes, part + c.countOffset), c.count);
  }
  EXPECT_EQ(Bytes(bytes.begin() + part + kHeader, bytes.begin() + part + kHeader + c.block.size()),
            c.block);
  // The standing header is there with the block.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + part + 40)), "4321");
  // The data must be gone after one delivery. The header's position from the earlier read is used
  // again.
  EXPECT_EQ(Dword(Read(line, 4096, &result), part + 280), 0u);
}

// The range has to match the number of rows in FlagCases: a new row is not run until the 19 is
// raised, and a larger number would index past the end.
INSTANTIATE_TEST_SUITE_P(EveryFlag, StatusFlagsEndToEnd, ::testing::Range<std::size_t>(0, 19));

}  // namespace
