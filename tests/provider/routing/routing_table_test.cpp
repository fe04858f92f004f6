// Every routed TSPI line request: the line it finds, the code it answers when there is none, and
// the line device operation it reaches.
#include <functional>
#include <string>
#include <vector>

#include "routing_fixture.h"
#include "tapi/tspi.h"

namespace {

using routing_test::Completion;
using routing_test::Completions;
using routing_test::RoutingTest;

// The fixture registers device IDs 0 and 1 only, so 77 finds no line. The two handle values below
// have to differ from every handle the fixture's lines and calls were given, or a request meant to
// fail would reach a real line.
constexpr DWORD kUnknownDevice = 77;
constexpr HDRVLINE kUnknownLine = 0xBAD0;
constexpr HDRVCALL kUnknownCall = 0xBAD1;
// Used only by requests that are expected to fail at once, so no completion may ever carry this
// ID.
constexpr DRV_REQUESTID kRequest = 41;
// The highest version the provider accepts, as the version test below shows: 0x20002 is refused.
constexpr DWORD kVersion = 0x20001;

// Big enough for every structure a request fills.
struct Buffer {
  // TAPI's variable-size structures begin with their total size, which the caller must set before
  // the request, so the first DWORD receives the byte count and the rest stays zero. The default
  // 2048 gives 512 DWORDs. Pass a multiple of 4 and at least 4: the division rounds down, so 2050
  // would announce two bytes more than are stored, and a size below 4 leaves no first element to
  // write.
  explicit Buffer(DWORD size = 2048) : bytes(size / 4, 0) { bytes[0] = size; }
  template <class T>
  T* as() {
    // A view of the same storage, not a copy: it is valid only while the buffer lives, and a
    // request that fills the structure writes straight into bytes.
    return reinterpret_cast<T*>(bytes.data());
  }
  // DWORD elements rather than bytes keep the storage aligned for structures made of DWORD fields,
  // and let a test read what follows a fixed header by index.
  std::vector<DWORD> bytes;
};

// One request and the code it must answer. The closure runs later, in the loop, and captures the
// test's locals by reference, so the table must not outlive the test body.
struct NotFoundCase {
  const char* name;
  std::function<LONG()> request;
  LONG expected;
};

// The expected codes are not uniform, so each row spells out its own. Requests by device ID answer
// LINEERR_OPERATIONFAILED, except Open, which answers LINEERR_RESOURCEUNAVAIL. Requests by handle
// mostly name the bad handle kind, but Close, GetNumAddressIDs and GetCallAddressID answer
// LINEERR_OPERATIONFAILED too.
TEST_F(RoutingTest, RequestsForUnknownDevicesAnswerTheirCodeAndReachNoLine) {
  Buffer buffer;
  // Output targets shared by many rows; their contents are not checked, since only the returned
  // code matters here.
  DWORD value = 0;
  HDRVCALL hdCall = 0;
  const std::vector<NotFoundCase> cases = {
      {"GetDevCaps",
       [&] { return TSPI_lineGetDevCaps(kUnknownDevice, kVersion, 0, buffer.as<LINEDEVCAPS>()); },
       LINEERR_OPERATIONFAILED},
      {"GetAddressCaps",
       [&] {
         return TSPI_lineGetAddressCaps(kUnknownDevice, 0, kVersion, 0,
                                        buffer.as<LINEADDRESSCAPS>());
       },
       LINEERR_OPERATIONFAILED},
      {"GetDevConfig",
       [&] { return TSPI_lineGetDevConfig(kUnknownDevice, buffer.as<VARSTRING>(), u"tapi/line"); },
       LINEERR_OPERATIONFAILED},
      {"GetExtensionID",
       [&] {
         return TSPI_lineGetExtensionID(kUnknownDevice, kVersion, buffer.as<LINEEXTENSIONID>());
       },
       LINEERR_OPERATIONFAILED},
      {"GetIcon", [&] { return TSPI_lineGetIcon(kUnknownDevice, nullptr, nullptr); },
       LINEERR_OPERATIONFAILED},
      {"Open",
       [&] {
         HDRVLINE hdLine = 0;
         return TSPI_lineOpen(kUnknownDevice, 0x13, &hdLine, kVersion,
                              routing_test::IgnoreLineEvent);
       },
       LINEERR_RESOURCEUNAVAIL},
      {"Close", [&] { return TSPI_lineClose(kUnknownLine); }, LINEERR_OPERATIONFAILED},
      {"GetID",
       [&] {
         // LINECALLSELECT_LINE makes the line handle the one that counts, so the address ID and
         // call handle are passed as 0.
         return TSPI_lineGetID(kUnknownLine, 0, 0, LINECALLSELECT_LINE, buffer.as<VARSTRING>(),
                               u"tapi/line", nullptr);
       },
       LINEERR_INVALLINEHANDLE},
      {"GetLineDevStatus",
       [&] { return TSPI_lineGetLineDevStatus(kUnknownLine, buffer.as<LINEDEVSTATUS>()); },
       LINEERR_INVALLINEHANDLE},
      {"GetAddressStatus",
       [&] { return TSPI_lineGetAddressStatus(kUnknownLine, 0, buffer.as<LINEADDRESSSTATUS>()); },
       LINEERR_INVALLINEHANDLE},
      {"GetAddressID",
       [&] {
         return TSPI_lineGetAddressID(kUnknownLine, &value, LINEADDRESSMODE_DIALABLEADDR, u"201",
                                      4);
       },
       LINEERR_INVALLINEHANDLE},
      {"GetNumAddressIDs", [&] { return TSPI_lineGetNumAddressIDs(kUnknownLine, &value); },
       LINEERR_OPERATIONFAILED},
      {"SetStatusMessages", [&] { return TSPI_lineSetStatusMessages(kUnknownLine, 1, 1); },
       LINEERR_INVALLINEHANDLE},
      {"SetDefaultMediaDetection",
       [&] { return TSPI_lineSetDefaultMediaDetection(kUnknownLine, 4); }, LINEERR_INVALLINEHANDLE},
      {"ConditionalMediaDetection",
       [&] { return TSPI_lineConditionalMediaDetection(kUnknownLine, 4, nullptr); },
       LINEERR_INVALLINEHANDLE},
      {"GetCallInfo", [&] { return TSPI_lineGetCallInfo(kUnknownCall, buffer.as<LINECALLINFO>()); },
       LINEERR_INVALCALLHANDLE},
      {"GetCallStatus",
       [&] { return TSPI_lineGetCallStatus(kUnknownCall, buffer.as<LINECALLSTATUS>()); },
       LINEERR_INVALCALLHANDLE},
      {"GetCallAddressID", [&] { return TSPI_lineGetCallAddressID(kUnknownCall, &value); },
       LINEERR_OPERATIONFAILED},
      {"SetCallData", [&] { return TSPI_lineSetCallData(kRequest, kUnknownCall, &value, 4); },
       LINEERR_INVALCALLHANDLE},
      {"SetCallParams",
       [&] { return TSPI_lineSetCallParams(kRequest, kUnknownCall, 1, 0, 0, nullptr); },
       LINEERR_INVALCALLHANDLE},
      {"SetAppSpecific", [&] { return TSPI_lineSetAppSpecific(kUnknownCall, 5); },
       LINEERR_INVALCALLHANDLE},
      {"SetMediaMode", [&] { return TSPI_lineSetMediaMode(kUnknownCall, 4); },
       LINEERR_INVALCALLHANDLE},
      {"CloseCall", [&] { return TSPI_lineCloseCall(kUnknownCall); }, LINEERR_INVALCALLHANDLE},
      {"MakeCall",
       [&] { return TSPI_lineMakeCall(kRequest, kUnknownLine, 0x21, &hdCall, u"203", 0, nullptr); },
       LINEERR_INVALLINEHANDLE},
      {"Dial", [&] { return TSPI_lineDial(kRequest, kUnknownCall, u"203", 0); },
       LINEERR_INVALCALLHANDLE},
      {"Answer", [&] { return TSPI_lineAnswer(kRequest, kUnknownCall, nullptr, 0); },
       LINEERR_INVALCALLHANDLE},
      {"Drop", [&] { return TSPI_lineDrop(kRequest, kUnknownCall, nullptr, 0); },
       LINEERR_INVALCALLHANDLE},
      {"Hold", [&] { return TSPI_lineHold(kRequest, kUnknownCall); }, LINEERR_INVALCALLHANDLE},
      {"Unhold", [&] { return TSPI_lineUnhold(kRequest, kUnknownCall); }, LINEERR_INVALCALLHANDLE},
      {"SetupTransfer",
       [&] { return TSPI_lineSetupTransfer(kRequest, kUnknownCall, 0x22, &hdCall, nullptr); },
       LINEERR_INVALCALLHANDLE},
      {"CompleteTransfer",
       [&] {
         return TSPI_lineCompleteTransfer(kRequest, kUnknownCall, kUnknownCall, 0, nullptr, 1);
       },
       LINEERR_INVALCALLHANDLE},
      {"BlindTransfer", [&] { return TSPI_lineBlindTransfer(kRequest, kUnknownCall, u"203", 0); },
       LINEERR_INVALCALLHANDLE},
      {"SwapHold", [&] { return TSPI_lineSwapHold(kRequest, kUnknownCall, kUnknownCall); },
       LINEERR_INVALCALLHANDLE},
      {"Redirect", [&] { return TSPI_lineRedirect(kRequest, kUnknownCall, u"203", 0); },
       LINEERR_INVALCALLHANDLE},
      {"Park", [&] { return TSPI_linePark(kRequest, kUnknownCall, 1, u"203", nullptr); },
       LINEERR_INVALCALLHANDLE},
      {"Unpark", [&] { return TSPI_lineUnpark(kRequest, kUnknownLine, 0, 0x23, &hdCall, u"203"); },
       LINEERR_INVALLINEHANDLE},
      {"SetupConference by call",
       [&] {
         // The line handle here is a real, open one. The error must still be about the call: a
         // call handle that is not 0 decides the lookup, and the request does not fall back to the
         // line.
         return TSPI_lineSetupConference(kRequest, kUnknownCall, m_hdLineB, 0x24, &hdCall, 0x25,
                                         &hdCall, 3, nullptr);
       },
       LINEERR_INVALCALLHANDLE},
      {"SetupConference by line",
       [&] {
         // With 0 as the call handle the line handle decides, so the same request now reports a
         // bad line handle.
         return TSPI_lineSetupConference(kRequest, 0, kUnknownLine, 0x24, &hdCall, 0x25, &hdCall, 3,
                                         nullptr);
       },
       LINEERR_INVALLINEHANDLE},
      {"PrepareAddToConference",
       [&] {
         // The conference requests answer with the conference code for the same unknown value that
         // other requests report as a bad call handle. AddToConference does so even though its
         // consultation call is real.
         return TSPI_linePrepareAddToConference(kRequest, kUnknownCall, 0x26, &hdCall, nullptr);
       },
       LINEERR_INVALCONFCALLHANDLE},
      {"AddToConference", [&] { return TSPI_lineAddToConference(kRequest, kUnknownCall, CallB()); },
       LINEERR_INVALCONFCALLHANDLE},
      {"RemoveFromConference",
       [&] { return TSPI_lineRemoveFromConference(kRequest, kUnknownCall); },
       LINEERR_INVALCONFCALLHANDLE},
      {"Pickup",
       [&] { return TSPI_linePickup(kRequest, kUnknownLine, 0, 0x27, &hdCall, u"203", nullptr); },
       LINEERR_INVALLINEHANDLE},
      {"Forward",
       [&] {
         return TSPI_lineForward(kRequest, kUnknownLine, 1, 0, nullptr, 0, 0, &hdCall, nullptr);
       },
       LINEERR_INVALLINEHANDLE},
      {"CompleteCall", [&] { return TSPI_lineCompleteCall(kRequest, kUnknownCall, &value, 1, 0); },
       LINEERR_INVALCALLHANDLE},
      {"UncompleteCall", [&] { return TSPI_lineUncompleteCall(kRequest, kUnknownLine, 1); },
       LINEERR_INVALLINEHANDLE},
      {"GenerateDigits", [&] { return TSPI_lineGenerateDigits(kUnknownCall, 0, 2, u"12", 0); },
       LINEERR_INVALCALLHANDLE},
      {"DevSpecific",
       [&] { return TSPI_lineDevSpecific(kRequest, kUnknownLine, 0, 0, buffer.bytes.data(), 8); },
       LINEERR_INVALLINEHANDLE},
  };
  // The rows run in table order on one fixture, and EXPECT rather than ASSERT lets the remaining
  // rows run after a mismatch, with the name telling which row failed.
  for (const NotFoundCase& c : cases) {
    EXPECT_EQ(c.request(), c.expected) << c.name;
  }
  // Checked once after all rows: a failed lookup must not end up on either of the registered
  // lines.
  EXPECT_TRUE(m_a->Requests().empty());
  EXPECT_TRUE(m_b->Requests().empty());
  // A request refused with an error code must not be completed as well, otherwise the caller would
  // get two answers for one request.
  EXPECT_TRUE(Completions().empty());
  // The Close row with its unknown handle must have left both real lines open.
  EXPECT_TRUE(m_a->IsLineOpen() && m_b->IsLineOpen());
}

// The request takes its ID as a parameter so that the loop can give each row a fresh one. The last
// field is the text the recording line stores for the method and its arguments.
struct AsyncCase {
  const char* name;
  std::function<LONG(DRV_REQUESTID)> request;
  std::string reached;
};

// Each asynchronous request reaches its own request method on the line it names, with the line
// already claimed for it, and a start step that finishes at once completes it before it returns.
TEST_F(RoutingTest, AsynchronousRequestsReachTheirRequestMethodOnTheirLine) {
  HDRVCALL hdCall = 0;
  DWORD value = 0;
  // Only four bytes are given, so the other four are zero. The expected text for this row holds
  // just the size, 8.
  BYTE block[8] = {'V', 'R', 'X', 'A'};
  // The handle is issued during set-up, so the expected text has to be built at run time. It uses
  // upper-case hex without padding: a handle of 0x1F would give "0x1F".
  const std::string call = "0x" + [&] {
    char text[16];
    std::snprintf(text, sizeof(text), "%X", CallB());
    return std::string(text);
  }();
  const std::vector<AsyncCase> cases = {
      {"MakeCall",
       [&](DRV_REQUESTID id) {
         return TSPI_lineMakeCall(id, m_hdLineB, 0x21, &hdCall, u"203", 0, nullptr);
       },
       "LineMakeCall(203)"},
      {"Dial", [&](DRV_REQUESTID id) { return TSPI_lineDial(id, CallB(), u"204", 0); },
       "LineDial(204)"},
      {"Answer", [&](DRV_REQUESTID id) { return TSPI_lineAnswer(id, CallB(), nullptr, 0); },
       "LineAnswer(" + call + ")"},
      {"Drop", [&](DRV_REQUESTID id) { return TSPI_lineDrop(id, CallB(), nullptr, 0); },
       "LineDrop(" + call + ")"},
      {"Hold", [&](DRV_REQUESTID id) { return TSPI_lineHold(id, CallB()); },
       "LineHold(" + call + ")"},
      {"Unhold", [&](DRV_REQUESTID id) { return TSPI_lineUnhold(id, CallB()); },
       "LineUnhold(" + call + ")"},
      {"SetupTransfer",
       [&](DRV_REQUESTID id) {
         return TSPI_lineSetupTransfer(id, CallB(), 0x22, &hdCall, nullptr);
       },
       "LineSetupTransfer(" + call + ")"},
      {"CompleteTransfer",
       [&](DRV_REQUESTID id) {
         // Both handles name the same call because only the routing is under test; the recorded
         // text shows the transfer mode, 2.
         return TSPI_lineCompleteTransfer(id, CallB(), CallB(), 0, nullptr, 2);
       },
       "LineCompleteTransfer(2)"},
      {"BlindTransfer",
       [&](DRV_REQUESTID id) { return TSPI_lineBlindTransfer(id, CallB(), u"205", 0); },
       "LineBlindTransfer(205)"},
      {"SwapHold", [&](DRV_REQUESTID id) { return TSPI_lineSwapHold(id, CallB(), 0x77); },
       "LineSwapHold(" + call + ", 0x77)"},
      {"Redirect", [&](DRV_REQUESTID id) { return TSPI_lineRedirect(id, CallB(), u"206", 0); },
       "LineRedirect(206)"},
      {"Park", [&](DRV_REQUESTID id) { return TSPI_linePark(id, CallB(), 1, u"207", nullptr); },
       "LinePark(1, 207)"},
      {"Unpark",
       [&](DRV_REQUESTID id) { return TSPI_lineUnpark(id, m_hdLineB, 0, 0x23, &hdCall, u"9001"); },
       "LineUnpark(9001, 1)"},
      {"SetupConference",
       [&](DRV_REQUESTID id) {
         // Three parties here and four in the next row, so the recorded text tells the lookup by
         // call from the lookup by line.
         return TSPI_lineSetupConference(id, CallB(), 0, 0x24, &hdCall, 0x25, &hdCall, 3, nullptr);
       },
       "LineSetupConference(3)"},
      {"SetupConference by line",
       [&](DRV_REQUESTID id) {
         return TSPI_lineSetupConference(id, 0, m_hdLineB, 0x24, &hdCall, 0x25, &hdCall, 4,
                                         nullptr);
       },
       "LineSetupConference(4)"},
      {"PrepareAddToConference",
       [&](DRV_REQUESTID id) {
         return TSPI_linePrepareAddToConference(id, CallB(), 0x26, &hdCall, nullptr);
       },
       "LinePrepareAddToConference(" + call + ")"},
      {"AddToConference",
       [&](DRV_REQUESTID id) { return TSPI_lineAddToConference(id, CallB(), 0x78); },
       "LineAddToConference(" + call + ")"},
      {"RemoveFromConference",
       [&](DRV_REQUESTID id) { return TSPI_lineRemoveFromConference(id, CallB()); },
       "LineRemoveFromConference(" + call + ")"},
      {"Pickup",
       [&](DRV_REQUESTID id) {
         // A null destination is recorded as the word null, which shows that it arrives as null
         // and that the group ID is kept apart from it.
         return TSPI_linePickup(id, m_hdLineB, 0, 0x27, &hdCall, nullptr, u"12");
       },
       "LinePickup(null, 12)"},
      {"Forward",
       [&](DRV_REQUESTID id) {
         return TSPI_lineForward(id, m_hdLineB, 1, 0, nullptr, 3, 0, &hdCall, nullptr);
       },
       "LineForward(3)"},
      {"CompleteCall",
       [&](DRV_REQUESTID id) { return TSPI_lineCompleteCall(id, CallB(), &value, 2, 0); },
       "LineCompleteCall(2)"},
      {"UncompleteCall",
       [&](DRV_REQUESTID id) { return TSPI_lineUncompleteCall(id, m_hdLineB, 9); },
       "LineUncompleteCall(9)"},
      {"DevSpecific",
       [&](DRV_REQUESTID id) { return TSPI_lineDevSpecific(id, m_hdLineB, 0, 0, block, 8); },
       "LineDevSpecific(8)"},
  };
  // Incremented before use, so the first row runs with 101. Distinct IDs keep a leftover
  // completion from an earlier row from passing as the current one.
  DRV_REQUESTID id = 100;
  for (const AsyncCase& c : cases) {
    // The comparison below is with the whole list, so completions of the previous row must be gone
    // first.
    routing_test::ClearCompletions();
    ++id;
    // An asynchronous TSPI request that was accepted returns its own request ID, a positive
    // number, while errors are negative. For the first row that is 101.
    EXPECT_EQ(c.request(id), static_cast<LONG>(id)) << c.name;
    // The recording line answers KSP_STEP_DONE by default, so the completion is already there on
    // return and no wait is needed. Exactly one is allowed: {101, 0} for the first row.
    EXPECT_EQ(Completions(), (std::vector<Completion>{{id, 0}})) << c.name;
    // This has to stop the test, because back() on an empty list is undefined.
    ASSERT_FALSE(m_b->Requests().empty()) << c.name;
    EXPECT_EQ(m_b->Requests().back(), c.reached) << c.name;
    // A finished request must release the line, or the next row would find it still claimed.
    EXPECT_FALSE(m_b->HasPendingOperation()) << c.name;
  }
  // One recorded method for each row: a request that reached a second method would pass the back()
  // check but raise this count.
  EXPECT_EQ(m_b->Requests().size(), cases.size());
  EXPECT_TRUE(m_a->Requests().empty());
  EXPECT_TRUE(m_b->SawOwnRequestID());
}

// The synchronous requests answer what line 202's own operation answers.
TEST_F(RoutingTest, SynchronousRequestsReachTheirLineOperation) {
  Buffer caps;
  ASSERT_EQ(TSPI_lineGetDevCaps(1, kVersion, 0, caps.as<LINEDEVCAPS>()), 0);
  EXPECT_EQ(caps.as<LINEDEVCAPS>()->dwPermanentLineID, m_b->GetPermanentLineID());
  Buffer addressCaps;
  EXPECT_EQ(TSPI_lineGetAddressCaps(1, 0, kVersion, 0, addressCaps.as<LINEADDRESSCAPS>()), 0);
  Buffer config;
  EXPECT_EQ(TSPI_lineGetDevConfig(1, config.as<VARSTRING>(), u"tapi/line"), 0);
  // Only the device class differs from the call before it, so the refusal comes from the class and
  // not from the lookup.
  EXPECT_EQ(TSPI_lineGetDevConfig(1, config.as<VARSTRING>(), u"comm"), LINEERR_INVALDEVICECLASS);
  LINEEXTENSIONID extension{};
  EXPECT_EQ(TSPI_lineGetExtensionID(1, kVersion, &extension), 0);
  // The structure started out zeroed, so a nonzero value proves that the request filled it.
  EXPECT_NE(extension.dwExtensionID0, 0u);
  // An unknown device answers LINEERR_OPERATIONFAILED instead, so this code shows that the line
  // was found and gave its own answer.
  EXPECT_EQ(TSPI_lineGetIcon(1, nullptr, nullptr), LINEERR_OPERATIONUNAVAIL);

  Buffer id;
  ASSERT_EQ(TSPI_lineGetID(m_hdLineB, 0, 0, LINECALLSELECT_LINE, id.as<VARSTRING>(), u"tapi/line",
                           nullptr),
            0);
  // The device ID follows the fixed VARSTRING header. That header is six DWORDs, 24 bytes, so the
  // index is 6.
  EXPECT_EQ(id.bytes[sizeof(VARSTRING) / 4], m_b->GetDeviceID());
  Buffer devStatus;
  EXPECT_EQ(TSPI_lineGetLineDevStatus(m_hdLineB, devStatus.as<LINEDEVSTATUS>()), 0);
  Buffer addressStatus;
  EXPECT_EQ(TSPI_lineGetAddressStatus(m_hdLineB, 0, addressStatus.as<LINEADDRESSSTATUS>()), 0);
  // Starts at 99 so that the 0 expected below must have been written by the request.
  DWORD value = 99;
  EXPECT_EQ(TSPI_lineGetAddressID(m_hdLineB, &value, LINEADDRESSMODE_DIALABLEADDR, u"202", 4), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(TSPI_lineGetNumAddressIDs(m_hdLineB, &value), 0);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(TSPI_lineSetStatusMessages(m_hdLineB, 0x5, 0x7), 0);
  EXPECT_EQ(m_b->Status().m_dwLineStates, 0x5u);
  EXPECT_EQ(m_a->Status().m_dwLineStates, 0u);
  EXPECT_EQ(TSPI_lineSetDefaultMediaDetection(m_hdLineB, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  EXPECT_EQ(TSPI_lineConditionalMediaDetection(m_hdLineB, 0x2, nullptr), LINEERR_INVALMEDIAMODE);

  Buffer info;
  ASSERT_EQ(TSPI_lineGetCallInfo(CallB(), info.as<LINECALLINFO>()), 0);
  EXPECT_EQ(info.as<LINECALLINFO>()->dwLineDeviceID, m_b->GetDeviceID());
  Buffer status;
  EXPECT_EQ(TSPI_lineGetCallStatus(CallB(), status.as<LINECALLSTATUS>()), 0);
  EXPECT_EQ(TSPI_lineGetCallAddressID(CallB(), &value), 0);
  EXPECT_EQ(TSPI_lineSetAppSpecific(CallB(), 0x55), 0);
  EXPECT_EQ(m_callB->Get(&KSPCallFields::m_dwAppSpecific), 0x55u);
  EXPECT_EQ(TSPI_lineSetMediaMode(CallB(), LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  EXPECT_EQ(TSPI_lineGenerateDigits(CallB(), 0, 2, u"1-2#", 0), 0);
  // The dash is dropped on the way: "1-2#" arrives as "12#", together with the line's own number.
  // Comparing the whole list also shows that none of the earlier synchronous requests went through
  // a recorded request method.
  EXPECT_EQ(m_b->Requests(), std::vector<std::string>{"PickupDigitsStart(202, 12#)"});

  EXPECT_EQ(TSPI_lineCloseCall(CallB()), 0);
  EXPECT_EQ(m_b->GetCallCount(), 0);
  EXPECT_EQ(m_a->GetCallCount(), 1);
  EXPECT_EQ(TSPI_lineClose(m_hdLineB), 0);
  EXPECT_FALSE(m_b->IsLineOpen());
  EXPECT_TRUE(m_a->IsLineOpen());
  HDRVLINE hdLine = 0;
  EXPECT_EQ(TSPI_lineOpen(1, 0x31, &hdLine, kVersion, routing_test::IgnoreLineEvent), 0);
  EXPECT_TRUE(m_b->IsLineOpen());
  // Opening the line again replaces the TAPI handle 0x12 from set-up with the new one.
  EXPECT_EQ(m_b->GetTapiLineHandle(), 0x31u);
  EXPECT_TRUE(Completions().empty());
}

// The devCaps code is expected of both capability requests. The open code stands apart because
// lineOpen takes no extension version and reports a refused version differently.
struct VersionCase {
  DWORD tspiVersion;
  DWORD extVersion;
  LONG devCaps;
  LONG open;
};

// The rows sit on both sides of the window's edges: 0x10002 and 0x20002 are refused, 0x10003 and
// 0x20001 accepted. Extension versions 0 and 0x10001 pass, while 0x10000 fails the capability
// requests. In that last row the open still succeeds, since it never sees the extension version.
TEST_F(RoutingTest, VersionsOutsideTheWindowAreRefused) {
  const VersionCase cases[] = {
      {0x10002, 0, LINEERR_INCOMPATIBLEAPIVERSION, LINEERR_OPERATIONFAILED},
      {0x20002, 0, LINEERR_INCOMPATIBLEAPIVERSION, LINEERR_OPERATIONFAILED},
      {0x10003, 0, 0, 0},
      {0x20001, 0x10001, 0, 0},
      {0x20001, 0x10000, LINEERR_INCOMPATIBLEEXTVERSION, 0},
  };
  for (const VersionCase& c : cases) {
    Buffer caps;
    EXPECT_EQ(TSPI_lineGetDevCaps(1, c.tspiVersion, c.extVersion, caps.as<LINEDEVCAPS>()),
              c.devCaps)
        << std::hex << c.tspiVersion << " " << c.extVersion;
    Buffer addressCaps;
    EXPECT_EQ(TSPI_lineGetAddressCaps(1, 0, c.tspiVersion, c.extVersion,
                                      addressCaps.as<LINEADDRESSCAPS>()),
              c.devCaps);
    HDRVLINE hdLine = 0;
    EXPECT_EQ(TSPI_lineOpen(1, 0x41, &hdLine, c.tspiVersion, routing_test::IgnoreLineEvent),
              c.open);
  }
}

// The line has a single address, ID 0. The handle is valid and the block is the one the routed
// request uses, so address ID 1 is the only reason for the refusal.
TEST_F(RoutingTest, DeviceSpecificRequestsTakeOnlyAddressZero) {
  BYTE block[8] = {'V', 'R', 'X', 'A'};
  EXPECT_EQ(TSPI_lineDevSpecific(kRequest, m_hdLineB, 1, 0, block, 8), LINEERR_INVALADDRESSID);
  EXPECT_TRUE(m_b->Requests().empty());
  // The refusal must come without leaving the line claimed, or later requests on it would be held
  // up by one that never started.
  EXPECT_FALSE(m_b->HasPendingOperation());
}

}  // namespace
