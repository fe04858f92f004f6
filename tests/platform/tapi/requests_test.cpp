// The request descriptions shared by libtapi and tapisrv: every function's arguments survive
// encoding and decoding, and a request that lacks any of them or asks for too large a
// structure is refused.
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/requests.h"

namespace {

using namespace tapi::wire;

// Edge values of each kind of field; a field takes the one at (variant + its position), so that
// neighbouring fields of one kind differ.
constexpr int kVariants = 3;

void SetEdge(DWORD& v, int i) { v = std::vector<DWORD>{0, 0xFFFFFFFF, 0x10001}[i % kVariants]; }
void SetEdge(DWORD_PTR& v, int i) {
  v = std::vector<DWORD_PTR>{0, ~DWORD_PTR{0}, DWORD_PTR{0x123456789}}[i % kVariants];
}
void SetEdge(std::string& v, int i) {
  std::string large(64 * 1024, '\0');
  for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>(k * 7);
  v = std::vector<std::string>{"", std::string("\1\0x", 3), large}[i % kVariants];
}
// Absent, present but empty, and a text that itself starts with the presence marker.
void SetEdge(OptBytes& v, int i) {
  v = std::vector<OptBytes>{std::nullopt, std::string(),
                            "\x01" + std::string("2001")}[i % kVariants];
}
void SetEdge(OutSize& v, int i) {
  v.dwTotalSize = std::vector<DWORD>{0, kMaxStruct, 1}[i % kVariants];
}

// Sets a structure size past the limit; false for any other kind of field.
bool Grow(OutSize& v) {
  v.dwTotalSize = kMaxStruct + 1;
  return true;
}
template <class Field>
bool Grow(Field&) {
  return false;
}

template <class Request>
Request WithEdges(int variant) {
  Request r;
  int position = variant;
  std::apply([&](auto&... field) { (SetEdge(field, position++), ...); }, r.Fields());
  return r;
}

// Calls check.template operator()<Request>() for every described request.
template <class Check>
void ForEachRequest(Check check) {
  std::apply([&](auto... r) { (check.template operator()<decltype(r)>(), ...); }, Requests{});
}

TEST(TapiRequests, EveryFunctionsArgumentsSurviveEncodeAndDecode) {
  ForEachRequest([]<class Request>() {
    for (int variant = 0; variant < kVariants; ++variant) {
      Request sent = WithEdges<Request>(variant);
      Frame frame = Encode(sent);
      ASSERT_FALSE(frame.n.empty());
      EXPECT_EQ(frame.n[0], Request::kFunction);
      Request got;
      ASSERT_EQ(Decode(frame, &got), 0)
          << "function " << Request::kFunction << " variant " << variant;
      EXPECT_TRUE(got.Fields() == sent.Fields())
          << "function " << Request::kFunction << " variant " << variant;
    }
  });
}

TEST(TapiRequests, RequestMissingItsLastNumberOrByteStringIsRefused) {
  ForEachRequest([]<class Request>() {
    Frame whole = Encode(WithEdges<Request>(0));
    if (whole.n.size() > 1) {
      Frame shorter = whole;
      shorter.n.pop_back();
      Request got;
      EXPECT_EQ(Decode(shorter, &got), LINEERR_INVALPARAM) << "function " << Request::kFunction;
    }
    if (!whole.b.empty()) {
      Frame shorter = whole;
      shorter.b.pop_back();
      Request got;
      EXPECT_EQ(Decode(shorter, &got), LINEERR_INVALPARAM) << "function " << Request::kFunction;
    }
    // Arguments past the described ones are left alone, as an older client's would be.
    Frame longer = whole;
    longer.n.push_back(7);
    longer.b.push_back("x");
    Request got;
    EXPECT_EQ(Decode(longer, &got), 0) << "function " << Request::kFunction;
  });
}

TEST(TapiRequests, StructureLargerThanTheLimitIsRefusedUnlessArgumentsAreMissingToo) {
  int sized = 0;
  ForEachRequest([&]<class Request>() {
    Request r = WithEdges<Request>(0);
    bool hasSize =
        std::apply([](auto&... field) { return (false | ... | Grow(field)); }, r.Fields());
    if (!hasSize) return;
    ++sized;
    Frame frame = Encode(r);
    Request got;
    EXPECT_EQ(Decode(frame, &got), LINEERR_NOMEM) << "function " << Request::kFunction;
    frame.n.resize(1);
    frame.b.clear();
    EXPECT_EQ(Decode(frame, &got), LINEERR_INVALPARAM) << "function " << Request::kFunction;
  });
  EXPECT_EQ(sized, 11) << "the ten queries and linePark carry a structure size";
}

// The layout tapisrv has always read: numbers in argument order after the function, byte
// strings in argument order, an optional one as a marker byte and its bytes or as nothing.
TEST(TapiRequests, FramesKeepTheirLayout) {
  struct Case {
    Frame frame;
    std::vector<std::uint64_t> n;
    std::vector<std::string> b;
  };
  const Case cases[] = {
      {Encode(MakeCall{0x10001, "2001", 49, std::nullopt}),
       {fnMakeCall, 0x10001, 49},
       {"\x01"
        "2001",
        ""}},
      {Encode(GetID{0x10001, 2, 0x10005, LINECALLSELECT_CALL, {64}, "tapi/line"}),
       {fnGetID, 0x10001, 2, 0x10005, LINECALLSELECT_CALL, 64},
       {"tapi/line"}},
      {Encode(Open{3, TAPI_VERSION2_0, 0, ~DWORD_PTR{0}, LINECALLPRIVILEGE_MONITOR, 4}),
       {fnOpen, 3, TAPI_VERSION2_0, 0, ~std::uint64_t{0}, LINECALLPRIVILEGE_MONITOR, 4},
       {}},
      {Encode(Park{0x10005, 1, {0}, std::string()}), {fnPark, 0x10005, 1, 0}, {"\1"}},
      {Encode(Shutdown{}), {fnShutdown}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.frame.kind, kRequest);
    EXPECT_EQ(c.frame.n, c.n) << "function " << c.n[0];
    EXPECT_EQ(c.frame.b, c.b) << "function " << c.n[0];
  }
}

}  // namespace
