// LINECALLINFO and LINECALLSTATUS of a call, and the call list that owns calls.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "link/event_thread.h"
#include "provider/call_list.h"
#include "provider/step_result.h"
#include "provider/tapi_call.h"
#include "testing/recorder.h"

using provider_test::VarStruct;

namespace {

// The size a text takes as UTF-16 with its terminator: "201" needs (3 + 1) * 2 = 8 bytes. It
// counts one unit per char, which holds for the plain ASCII texts used here.
DWORD WideBytes(const std::string& text) { return static_cast<DWORD>((text.size() + 1) * 2); }

// A call with a caller (number and name), a called number, display, user-user information and
// three bytes of call data.
KSPTapiCall FullCall() {
  KSPTapiCall call;
  call.Update([&](KSPCallFields& c) {
    c.SetParty(KSPCallParty::Caller, "201", "Anna");
    c.SetParty(KSPCallParty::Called, "300");
    // The first display text is left empty, so the "Hello" expected at dwDisplayOffset can only
    // have come from the second one.
    c.m_strDisplay = "";
    c.m_strDisplay2 = "Hello";
    c.m_strUserUserInfo = "uu";
  });
  // Three different values, so that a test can tell by the last byte, 3, that the data was copied
  // in order and to its end.
  const BYTE data[] = {1, 2, 3};
  call.SetCallData(data, sizeof(data));
  call.Update([&](KSPCallFields& c) {
    c.m_dwAppSpecific = 77;
    c.m_dwOrigin = LINECALLORIGIN_INTERNAL;
    c.m_dwReason = LINECALLREASON_DIRECT;
  });
  return call;
}

// The texts and data add 8 + 10 + 8 + 6 + 3 + 3 = 38 bytes to the fixed part. Numbers and names
// count as wide text, while display and user-user information count one byte per character plus
// the terminator; the call data has no terminator. The tests below use the size exactly and one
// byte less, so a change in FullCall must be matched here.
const DWORD kFullNeeded = KSP_CALLINFO_FIXED_SIZE + WideBytes("201") + WideBytes("Anna") +
                          WideBytes("300") + 6 /* "Hello" */ + 3 /* "uu" */ + 3;

}  // namespace

// The variable part is all or nothing. With 37 of the 38 bytes at hand most texts would still fit,
// yet none is written: the used size stays at the fixed part, and the caller learns from
// dwNeededSize how much to allocate for a second try. The fill itself still returns 0.
TEST(CallInfo, OneByteShortGetsTheFixedPartAndTheNeededSize) {
  KSPTapiCall call = FullCall();
  VarStruct<LINECALLINFO> info(kFullNeeded - 1);
  ASSERT_EQ(call.FillCallInfo(info.get()), 0);
  EXPECT_EQ(info->dwNeededSize, kFullNeeded);
  EXPECT_EQ(info->dwUsedSize, KSP_CALLINFO_FIXED_SIZE);
  EXPECT_EQ(info->dwBearerMode, LINEBEARERMODE_VOICE);
  EXPECT_EQ(info->dwMediaMode, LINEMEDIAMODE_INTERACTIVEVOICE);
  EXPECT_EQ(info->dwCallStates, 0xFF6Bu);
  EXPECT_EQ(info->dwAppSpecific, 77u);
  EXPECT_EQ(info->dwOrigin, LINECALLORIGIN_INTERNAL);
  EXPECT_EQ(info->dwCallerIDFlags, 0u) << "the flags travel only with the texts";
  // Size and flags have to agree: an application that finds ADDRESS set would go on to read a
  // number that is not there.
  EXPECT_EQ(info->dwCallerIDSize, 0u);
  EXPECT_TRUE(info.CanaryIntact());
}

// The counterpart of the test above, with the one missing byte added: needed and used size now
// meet, and each offset is followed to the text it points to.
TEST(CallInfo, AtTheNeededSizeEveryTextIsWrittenBehindTheFixedPart) {
  KSPTapiCall call = FullCall();
  VarStruct<LINECALLINFO> info(kFullNeeded);
  ASSERT_EQ(call.FillCallInfo(info.get()), 0);
  EXPECT_EQ(info->dwUsedSize, kFullNeeded);
  // The caller was given a number and a name, the called party only a number, and the connected
  // party neither, so the three flag values show the three cases side by side.
  EXPECT_EQ(info->dwCallerIDFlags, LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME);
  EXPECT_EQ(info->dwCalledIDFlags, LINECALLPARTYID_ADDRESS);
  EXPECT_EQ(info->dwConnectedIDFlags, LINECALLPARTYID_UNAVAIL);
  // The caller's number is the first thing behind the fixed part, so its offset is the fixed size
  // itself.
  EXPECT_EQ(info->dwCallerIDOffset, KSP_CALLINFO_FIXED_SIZE);
  EXPECT_EQ(info.WideAt(info->dwCallerIDOffset), u"201");
  EXPECT_EQ(info.WideAt(info->dwCallerIDNameOffset), u"Anna");
  EXPECT_EQ(info.WideAt(info->dwCalledIDOffset), u"300");
  EXPECT_EQ(info->dwCalledIDNameSize, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.bytes() + info->dwDisplayOffset), "Hello");
  // Five letters and the terminator: display text is stored in single bytes, unlike the wide party
  // numbers and names.
  EXPECT_EQ(info->dwDisplaySize, 6u);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.bytes() + info->dwUserUserInfoOffset), "uu");
  ASSERT_EQ(info->dwCallDataSize, 3u);
  EXPECT_EQ(info.bytes()[info->dwCallDataOffset + 2], 3);
  EXPECT_TRUE(info.CanaryIntact());
}

// With 100 bytes even the fixed part does not fit, so only the three leading size fields are
// filled in. They are DWORDs, which makes the used size 3 * 4 = 12. The needed size is still the
// full one, so a caller can start with a small block and grow it.
TEST(CallInfo, AStructureBelowTheFixedPartOnlyLearnsTheNeededSize) {
  KSPTapiCall call = FullCall();
  VarStruct<LINECALLINFO> info(100);
  ASSERT_EQ(call.FillCallInfo(info.get()), 0);
  EXPECT_EQ(info->dwNeededSize, kFullNeeded);
  EXPECT_EQ(info->dwUsedSize, 12u);
  EXPECT_TRUE(info.CanaryIntact());
}

// The needed size includes the 40-digit number, (40 + 1) * 2 = 82 bytes, and the name, 6 bytes.
// The fill then skips the number alone, so the used size ends 82 bytes below the needed one
// although the block had room for both. A needed size above the used size therefore does not
// always mean that the block was too small.
TEST(CallInfo, ATooLongNumberIsCountedButLeftOutWhileItsNameIsWritten) {
  KSPTapiCall call;
  const std::string longNumber(40, '5');
  call.Update([&](KSPCallFields& c) { c.SetParty(KSPCallParty::Caller, longNumber, "Bo"); });
  const DWORD needed = KSP_CALLINFO_FIXED_SIZE + WideBytes(longNumber) + WideBytes("Bo");
  VarStruct<LINECALLINFO> info(needed);
  ASSERT_EQ(call.FillCallInfo(info.get()), 0);
  EXPECT_EQ(info->dwNeededSize, needed);
  // A size of 0 marks the number as left out; the name next to it keeps its own offset and size.
  EXPECT_EQ(info->dwCallerIDSize, 0u);
  EXPECT_EQ(info.WideAt(info->dwCallerIDNameOffset), u"Bo");
  EXPECT_EQ(info->dwUsedSize, KSP_CALLINFO_FIXED_SIZE + WideBytes("Bo"));
}

// A block of just the fixed size is enough here, because a call without texts needs nothing behind
// it. UNAVAIL is an answer of its own, different from the flags 0 that a block too short for the
// texts gets.
TEST(CallInfo, ACallWithoutNumbersReportsEveryPartyUnavailable) {
  KSPTapiCall call;
  VarStruct<LINECALLINFO> info(KSP_CALLINFO_FIXED_SIZE);
  ASSERT_EQ(call.FillCallInfo(info.get()), 0);
  for (DWORD flags : {info->dwCallerIDFlags, info->dwCalledIDFlags, info->dwConnectedIDFlags,
                      info->dwRedirectionIDFlags, info->dwRedirectingIDFlags}) {
    EXPECT_EQ(flags, LINECALLPARTYID_UNAVAIL);
  }
}

// Accepted are one to four digits without a leading zero. "9999" is the largest that passes and
// "10000" the first that is too long; "0", "0012", the empty text and "12a" all give 0xFFFFFFFF,
// so 0 is never reported as a trunk number in these cases.
TEST(CallInfo, TrunkNumberOnlyWhenItIsAPlainDecimal) {
  const struct {
    const char* trunk;
    DWORD expected;
  } cases[] = {{"12", 12},         {"9999", 9999},        {"0012", 0xFFFFFFFF},
               {"", 0xFFFFFFFF},   {"10000", 0xFFFFFFFF}, {"0", 0xFFFFFFFF},
               {"12a", 0xFFFFFFFF}};
  for (const auto& c : cases) {
    KSPTapiCall call;
    call.Update([&](KSPCallFields& fields) { fields.m_strTrunk = c.trunk; });
    VarStruct<LINECALLINFO> info(KSP_CALLINFO_FIXED_SIZE);
    ASSERT_EQ(call.FillCallInfo(info.get()), 0);
    EXPECT_EQ(info->dwTrunk, c.expected) << "trunk \"" << c.trunk << "\"";
  }
}

// Each row sets a state and expects the exact feature bits an application may act on. The two
// CONNECTED rows differ only in the trunk: with trunk "7" the features gain 0x8000 and the second
// set gains 0x300. Idle, conferenced and the unset state 0 offer nothing. A state added to the
// provider needs a row here.
TEST(CallStatus, FeaturesFollowTheState) {
  const struct {
    DWORD state;
    const char* trunk;
    DWORD features;
    DWORD features2;
  } cases[] = {
      {LINECALLSTATE_OFFERING, "", 0x2008C, 0},
      {LINECALLSTATE_ACCEPTED, "", 0x80, 0},
      {LINECALLSTATE_DISCONNECTED, "", 0x80, 0},
      {LINECALLSTATE_DIALTONE, "", 0x2C0, 0},
      {LINECALLSTATE_DIALING, "", 0x2C0, 0},
      {LINECALLSTATE_RINGBACK, "", 0xB0, 0x28},
      {LINECALLSTATE_BUSY, "", 0xB0, 0},
      {LINECALLSTATE_CONNECTED, "", 0x87010AAA, 0x2},
      {LINECALLSTATE_CONNECTED, "7", 0x87018AAA, 0x302},
      {LINECALLSTATE_ONHOLD, "", 0xC0000EA, 0},
      {LINECALLSTATE_ONHOLDPENDCONF, "", 0x82, 0},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, "", 0x80000A8, 0},
      {LINECALLSTATE_IDLE, "", 0, 0},
      {LINECALLSTATE_CONFERENCED, "", 0, 0},
      {0, "", 0, 0},
  };
  for (const auto& c : cases) {
    // A new call for each row, so that no trunk or state of the row before can leak into the next.
    KSPTapiCall call;
    call.SetCallState(c.state);
    call.SetCallMode(3);
    call.Update([&](KSPCallFields& fields) { fields.m_strTrunk = c.trunk; });
    // 60 bytes are a little more than the 56 of the fixed part, so the state and both feature
    // fields are written.
    VarStruct<LINECALLSTATUS> status(60);
    ASSERT_EQ(call.FillCallStatus(status.get()), 0);
    EXPECT_EQ(status->dwCallState, c.state);
    EXPECT_EQ(status->dwCallStateMode, 3u);
    EXPECT_EQ(status->dwCallFeatures, c.features) << "state 0x" << std::hex << c.state;
    EXPECT_EQ(status->dwCallFeatures2, c.features2) << "state 0x" << std::hex << c.state;
  }
}

// The busy reason is a single byte in the device-specific part, behind the fixed 56 bytes, which
// makes 57. A caller with exactly 56 gets the whole fixed part and a device-specific size of 0;
// with one byte more the reason 9 lands at offset 56.
TEST(CallStatus, BusyReasonNeedsOneByteMore) {
  KSPTapiCall call;
  call.SetCallState(LINECALLSTATE_BUSY);
  call.Update([&](KSPCallFields& c) { c.m_byBusyReason = 9; });

  VarStruct<LINECALLSTATUS> exact(KSP_CALLSTATUS_FIXED_SIZE);
  ASSERT_EQ(call.FillCallStatus(exact.get()), 0);
  EXPECT_EQ(exact->dwNeededSize, 57u);
  EXPECT_EQ(exact->dwUsedSize, 56u);
  EXPECT_EQ(exact->dwDevSpecificSize, 0u);
  EXPECT_TRUE(exact.CanaryIntact());

  VarStruct<LINECALLSTATUS> room(57);
  ASSERT_EQ(call.FillCallStatus(room.get()), 0);
  EXPECT_EQ(room->dwUsedSize, 57u);
  EXPECT_EQ(room->dwDevSpecificSize, 1u);
  EXPECT_EQ(room->dwDevSpecificOffset, 56u);
  EXPECT_EQ(room.bytes()[56], 9);
}

// 40 bytes are less than the fixed 56, so the state stays 0 although the call is connected. Only
// the needed size tells the caller what to allocate.
TEST(CallStatus, ShortStructureGetsOnlyTheSizes) {
  KSPTapiCall call;
  call.SetCallState(LINECALLSTATE_CONNECTED);
  VarStruct<LINECALLSTATUS> status(40);
  ASSERT_EQ(call.FillCallStatus(status.get()), 0);
  EXPECT_EQ(status->dwNeededSize, 56u);
  EXPECT_EQ(status->dwCallState, 0u);
  EXPECT_TRUE(status.CanaryIntact());
}

// A copy is a new call with the same content: it gets its own handle, and the TAPI handle, state,
// mode and entry time start empty. Parties, application value and creation time come along.
// Copying m_htCall too would leave two calls answering to one TAPI handle.
TEST(Call, CopyTakesTheFieldsButNotTheIdentityOrState) {
  KSPTapiCall source = FullCall();
  source.Update([&](KSPCallFields& c) { c.m_htCall = 44; });
  source.SetCallState(LINECALLSTATE_CONNECTED);
  source.SetCallMode(LINECONNECTEDMODE_ACTIVE);
  source.Update([&](KSPCallFields& c) {
    // Any nonzero year would do; it lets the wYear 0 of the copy prove that the entry time was
    // left behind.
    c.m_StateEntryTime = SYSTEMTIME{2026, 12, 6, 19, 1, 2, 3, 0};
    c.m_strOtherParty = "300";
  });
  const KSPTapiCall copy(source);
  EXPECT_NE(copy.GetHandle(), source.GetHandle());
  EXPECT_EQ(copy.Get(&KSPCallFields::m_htCall), 0u);
  EXPECT_EQ(copy.GetCallState(), 0u);
  EXPECT_EQ(copy.GetCallMode(), 0u);
  EXPECT_EQ(copy.Get(&KSPCallFields::m_StateEntryTime).wYear, 0);
  EXPECT_EQ(copy.GetOtherParty(), "300");
  // Asked in addition to the text, because the match may use a value derived from the number, and
  // the copy needs that value as well.
  EXPECT_TRUE(copy.IsOtherParty("300"));
  EXPECT_EQ(copy.Snapshot().Party(KSPCallParty::Caller).m_strName, "Anna");
  EXPECT_EQ(copy.Get(&KSPCallFields::m_dwAppSpecific), 77u);
  EXPECT_EQ(copy.Get(&KSPCallFields::m_tCreationTime), source.Get(&KSPCallFields::m_tCreationTime));
}

// A plain number is compared by its value without the call's lock; the value must follow every
// change of the party and tell apart the texts that only look alike.
TEST(Call, TheOtherPartyIsMatchedByItsExactTextAcrossChanges) {
  KSPTapiCall call;
  EXPECT_FALSE(call.IsOtherParty("201"));
  call.Update([](KSPCallFields& c) { c.m_strOtherParty = "201"; });
  EXPECT_TRUE(call.IsOtherParty("201"));
  // "0201" has the same numeric value as "201", "2010" and "20" share its leading digits, and "201
  // " differs by a blank only. A match by value must still reject each of them.
  for (const char* other : {"0201", "2010", "20", "", "201 ", "Conference"})
    EXPECT_FALSE(call.IsOtherParty(other)) << other;
  // From a number to a plain word: the old number's value has to go, or "201" would still match.
  call.Update([](KSPCallFields& c) { c.m_strOtherParty = "Conference"; });
  EXPECT_FALSE(call.IsOtherParty("201"));
  EXPECT_TRUE(call.IsOtherParty("Conference"));
  call.Update([](KSPCallFields& c) { c.m_strOtherParty = "0201"; });
  EXPECT_TRUE(call.IsOtherParty("0201"));
  EXPECT_FALSE(call.IsOtherParty("201"));
  // Replacing all fields at once also passes through Update, so the value must be derived anew
  // after the whole change and not only when the party is set by itself. The emptied party then
  // matches the empty text.
  call.Update([](KSPCallFields& c) { c = KSPCallFields{}; });
  EXPECT_FALSE(call.IsOtherParty("201"));
  EXPECT_TRUE(call.IsOtherParty(""));
}

// 300 bytes are cut to KSP_CALL_DATA_SIZE, and a length of 0 clears the data even when the pointer
// is valid. The return value is 100 in both cases, so it says nothing about how much was stored;
// dwCallDataSize does.
TEST(Call, CallDataIsBoundedAndClearedByLengthZero) {
  KSPTapiCall call;
  const std::string big(300, 'x');
  EXPECT_EQ(call.SetCallData(big.data(), static_cast<DWORD>(big.size())), 100);
  VarStruct<LINECALLINFO> info(2000);
  call.FillCallInfo(info.get());
  EXPECT_EQ(info->dwCallDataSize, KSP_CALL_DATA_SIZE);

  EXPECT_EQ(call.SetCallData(big.data(), 0), 100);
  VarStruct<LINECALLINFO> cleared(2000);
  call.FillCallInfo(cleared.get());
  EXPECT_EQ(cleared->dwCallDataSize, 0u);
}

// Remove goes by the call's address and answers 1 only when it took something out. Asking on an
// empty list or a second time gives 0 and leaves the count alone.
TEST(CallList, RemoveAnswersWhetherTheCallWasThere) {
  KSPCallList list;
  auto call = std::make_shared<KSPTapiCall>();
  EXPECT_EQ(list.Remove(call.get()), 0) << "empty list";
  list.Add(call);
  EXPECT_EQ(list.Remove(call.get()), 1);
  EXPECT_EQ(list.Remove(call.get()), 0);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(CallList, CountsAndFindsByState) {
  KSPCallList list;
  const DWORD states[] = {0,
                          LINECALLSTATE_IDLE,
                          LINECALLSTATE_ONHOLD,
                          LINECALLSTATE_ONHOLD,
                          LINECALLSTATE_ONHOLDPENDTRANSFER,
                          LINECALLSTATE_ONHOLDPENDCONF,
                          LINECALLSTATE_CONNECTED,
                          LINECALLSTATE_OFFERING};
  for (DWORD state : states) {
    auto call = std::make_shared<KSPTapiCall>();
    call->SetCallState(state);
    // The party is named after the state's number, so the offering call, whose state value is 2,
    // can be recognized as "p2" below.
    call->Update([&](KSPCallFields& c) { c.m_strOtherParty = "p" + std::to_string(state); });
    list.Add(call);
  }
  EXPECT_EQ(list.GetCount(), 8);
  // Only plain ONHOLD counts as held; the two pending kinds have counters of their own, so the
  // four calls on hold split into 2 + 1 + 1.
  EXPECT_EQ(list.CountHeld(), 2);
  EXPECT_EQ(list.CountHeldPendingTransfer(), 1);
  EXPECT_EQ(list.CountHeldPendingConference(), 1);
  // Of the eight calls, state 0, idle and the four on hold drop out, which leaves the connected
  // and the offering one.
  EXPECT_EQ(list.CountActive(), 2);
  EXPECT_EQ(list.HasConnectedCall(), 1);
  ASSERT_NE(list.FindByState(LINECALLSTATE_OFFERING), nullptr);
  EXPECT_EQ(list.FindByState(LINECALLSTATE_OFFERING)->GetOtherParty(), "p2");
  EXPECT_EQ(list.FindByOtherParty("nobody"), nullptr);
}

// Both calls have the party "201" and the idle one was added first, so a search that ignored the
// state would return the call that is over. The lookup by handle does not look at the state, since
// an application may still hold the old handle.
TEST(CallList, AnIdleCallIsNoLongerFoundByItsParty) {
  KSPCallList list;
  auto over = std::make_shared<KSPTapiCall>();
  over->Update([](KSPCallFields& c) { c.m_strOtherParty = "201"; });
  over->SetCallState(LINECALLSTATE_IDLE);
  list.Add(over);
  EXPECT_EQ(list.FindByOtherParty("201"), nullptr);
  auto next = std::make_shared<KSPTapiCall>();
  next->Update([](KSPCallFields& c) { c.m_strOtherParty = "201"; });
  next->SetCallState(LINECALLSTATE_OFFERING);
  list.Add(next);
  EXPECT_EQ(list.FindByOtherParty("201"), next);
  EXPECT_EQ(list.FindByHandle(over->GetHandle()), over) << "its handle still answers";
}

// The state alone would count, but a call whose party is KSP_CONFERENCE_CALL_PARTY is left out, so
// a line with only its conference call reports no connected call.
TEST(CallList, ConferenceCallIsNotAConnectedCall) {
  KSPCallList list;
  auto conference = std::make_shared<KSPTapiCall>();
  conference->SetCallState(LINECALLSTATE_CONNECTED);
  conference->Update([&](KSPCallFields& c) { c.m_strOtherParty = KSP_CONFERENCE_CALL_PARTY; });
  list.Add(conference);
  EXPECT_EQ(list.HasConnectedCall(), 0);
}

TEST(CallList, ARemovedCallLivesWhileSomeoneHoldsIt) {
  KSPCallList list;
  auto call = std::make_shared<KSPTapiCall>();
  const std::weak_ptr<KSPTapiCall> watch = call;
  list.Add(call);
  KSPTapiCallPtr held = list.FindByHandle(call->GetHandle());
  // The test gives up its own reference, so from here only the list and the found pointer own the
  // call. After RemoveAll the found pointer is the last owner, and resetting it ends the call.
  call.reset();
  list.RemoveAll();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(held->GetCallState(), 0u);
  held.reset();
  EXPECT_TRUE(watch.expired());
}

// Readers on another thread, once under the list's lock and once as the event thread, which
// walks its copy of the list.
TEST(CallList, ReadersRaceAddsAndRemoves) {
  for (const bool asEventThread : {false, true}) {
    SCOPED_TRACE(asEventThread ? "event thread" : "other thread");
    KSPCallList list;
    std::atomic<bool> done{false};
    std::atomic<bool> claimed{false};
    // Lives for one pass of the loop. The first pass holds the claim on this thread; its end frees
    // the claim, so the reader of the second pass can take it.
    std::optional<KSPEventThreadClaim> mine;
    if (!asEventThread) mine.emplace();  // keeps the claim from the reader
    std::thread reader([&] {
      const KSPEventThreadClaim claim;
      claimed = claim.Held();
      while (!done) {
        // The call may be removed from the list while it is being filled; the snapshot's shared
        // pointer keeps it alive until the walk is past it.
        for (const KSPTapiCallPtr& call : list.Snapshot()) {
          VarStruct<LINECALLINFO> info(1000);
          EXPECT_EQ(call->FillCallInfo(info.get()), 0);
        }
        list.CountActive();
        if (const KSPTapiCallPtr call = list.FindByOtherParty("300")) {
          EXPECT_EQ(call->GetOtherParty(), "300");
        }
      }
    });
    for (int round = 0; round < 2000; ++round) {
      auto call = std::make_shared<KSPTapiCall>();
      // The party is set before the call is added, so a reader that finds the call by "300" can
      // rely on that text being there.
      call->Update([&](KSPCallFields& c) {
        c.m_strOtherParty = "300";
        c.SetParty(KSPCallParty::Caller, "201", "Anna");
      });
      list.Add(call);
      // Changed only after the call is in the list, so that the reader can meet a call in the
      // middle of a state change.
      call->SetCallState(LINECALLSTATE_CONNECTED);
      list.Remove(call.get());
    }
    // Has to come before the join, as the reader loops until it sees this flag.
    done = true;
    reader.join();
    // Shows that each pass really took the way it was meant to test: the reader got the claim in
    // the second pass and was refused in the first.
    EXPECT_EQ(claimed.load(), asEventThread);
    EXPECT_EQ(list.GetCount(), 0);
  }
}

// The event thread's copy: a call added or removed on another thread is seen by its next walk,
// and a call it was handed stays alive after the application's thread removed it.
TEST(CallList, TheEventThreadSeesEveryChangeOfAnotherThread) {
  const KSPEventThreadClaim claim;
  ASSERT_TRUE(claim.Held());
  EXPECT_FALSE(KSPEventThreadClaim().Held()) << "one holder at a time";
  // Joins at once, so each change is finished before the next line looks. This test is about what
  // the next walk sees, not about a race.
  const auto onOtherThread = [](auto work) { std::thread(work).join(); };
  KSPCallList list;
  // A lookup before the first add, so that a copy which is taken once and then never renewed would
  // be caught below.
  EXPECT_EQ(list.FindByOtherParty("201"), nullptr);
  auto call = std::make_shared<KSPTapiCall>();
  call->Update([](KSPCallFields& c) { c.m_strOtherParty = "201"; });
  call->SetCallState(LINECALLSTATE_CONNECTED);
  const std::weak_ptr<KSPTapiCall> watch = call;
  // Moving the pointer hands over the test's only reference; what keeps the call alive afterwards
  // is the list, its copy and whatever a lookup returned.
  onOtherThread([&] { list.Add(std::move(call)); });
  KSPTapiCallPtr handled = list.FindByOtherParty("201");
  ASSERT_NE(handled, nullptr);
  EXPECT_EQ(list.GetCount(), 1);
  onOtherThread([&] { EXPECT_EQ(list.Remove(handled.get()), 1); });
  // This walk does more than check the result: it renews the event thread's copy, which could
  // otherwise still own the removed call when the weak pointer is tested.
  EXPECT_EQ(list.FindByOtherParty("201"), nullptr);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(handled->GetOtherParty(), "201") << "the handed-out call is still whole";
  handled.reset();
  EXPECT_TRUE(watch.expired()) << "the copy let go of the removed call";
  // Several adds between two walks have to arrive together, and so does the RemoveAll further
  // down.
  onOtherThread([&] {
    for (int i = 0; i < 3; ++i) list.Add(std::make_shared<KSPTapiCall>());
  });
  EXPECT_EQ(list.Snapshot().size(), 3u);
  onOtherThread([&] { list.RemoveAll(); });
  EXPECT_EQ(list.CountActive(), 0);
  EXPECT_EQ(list.GetCount(), 0);
}
