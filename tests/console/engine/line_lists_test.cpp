/*
 * Checks the matching and list classes behind the console's lines: number patterns, the calls of a
 * line and their merged state, pending transfers, caller names and DID numbers. Much of it is
 * about order. Patterns are tried in the order they were added, the transfer queue gives items
 * back in arrival order, and the merged state must not depend on order at all. The tables carry
 * the edge cases, and the tests after them follow one list through a series of changes.
 */
#include <gtest/gtest.h>

#include "console/line_lists.h"

namespace {

TEST(NumberPattern, Table) {
  struct Case {
    const char* pattern;
    const char* number;
    bool match;
  };
  // '#' takes one character of any kind, as "1#3" with "1x3" shows. A star runs up to the first
  // occurrence of the character after it, and that choice is final: for "*55" and "1525" it stops
  // at the first 5, the 2 does not match the second 5, and the later 5 is not tried.
  const Case cases[] = {
      {"02####", "021234", true},
      {"02####", "02123", false},
      {"02####", "0212345", false},
      {"02*", "0298765", true},
      {"02*", "03", false},
      {"123*", "1234", true},
      {"*55", "1255", true},
      {"*55", "1525", false},
      {"*55", "155x", false},
      {"*56", "5556", false},  // no backtracking
      {"02*", "02", false},    // a star left over when the number ends does not match
      {"123*", "123", false},
      {"*", "", false},
      {"*", "9", true},
      {"", "", true},
      {"", "1", false},
      {"1", "", false},
      {"*#5", "125", true},  // '#' right after '*' is part of it
      {"1#3", "1x3", true},
      {"2001", "2001", true},
      {"2001", "20011", false},
      {"**1", "221", true},
      {"#", "", false},
  };

  for (const Case& c : cases)
    EXPECT_EQ(MatchNumberPattern(c.pattern, c.number), c.match) << c.pattern << " / " << c.number;
}

TEST(LineCallList, MergeTable) {
  struct Case {
    DWORD a, b, merged;
  };
  // The stronger state follows a ranking of its own, not the numeric value: accepted beats
  // disconnected, although its constant is smaller. A value outside the ranking loses to a ranked
  // one, as 0x2000000 does to on hold.
  const Case cases[] = {
      {LINECALLSTATE_IDLE, LINECALLSTATE_IDLE, LINECALLSTATE_IDLE},
      {LINECALLSTATE_IDLE, LINECALLSTATE_UNKNOWN, LINECALLSTATE_UNKNOWN},
      {LINECALLSTATE_ONHOLD, LINECALLSTATE_IDLE, LINECALLSTATE_ONHOLD},
      {LINECALLSTATE_ONHOLD, LINECALLSTATE_OFFERING, LINECALLSTATE_OFFERING},
      {LINECALLSTATE_CONNECTED, LINECALLSTATE_BUSY, LINECALLSTATE_BUSY},
      {LINECALLSTATE_CONNECTED, LINECALLSTATE_CONFERENCED, LINECALLSTATE_CONNECTED},
      {LINECALLSTATE_DIALTONE, LINECALLSTATE_DIALING, LINECALLSTATE_DIALING},
      {LINECALLSTATE_RINGBACK, LINECALLSTATE_PROCEEDING, LINECALLSTATE_RINGBACK},
      {LINECALLSTATE_ONHOLDPENDTRANSFER, LINECALLSTATE_ONHOLDPENDCONF,
       LINECALLSTATE_ONHOLDPENDCONF},
      {LINECALLSTATE_ACCEPTED, LINECALLSTATE_DISCONNECTED, LINECALLSTATE_ACCEPTED},
      {LINECALLSTATE_SPECIALINFO, LINECALLSTATE_DISCONNECTED, LINECALLSTATE_DISCONNECTED},
      {LINECALLSTATE_SPECIALINFO, LINECALLSTATE_UNKNOWN, LINECALLSTATE_SPECIALINFO},
      {LINECALLSTATE_UNKNOWN, 0x1000000, LINECALLSTATE_UNKNOWN},  // neither listed
      {0x2000000, LINECALLSTATE_ONHOLD, LINECALLSTATE_ONHOLD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLineCallList::MergeCallState(c.a, c.b), c.merged) << std::hex << c.a << " " << c.b;
    // If the order mattered, a line's state would depend on which of its calls came first.
    EXPECT_EQ(CLineCallList::MergeCallState(c.b, c.a), c.merged) << "either order";
  }
}

TEST(LineCallList, UpdateRemoveAndLampState) {
  CLineCallList calls;
  EXPECT_EQ(calls.UpdateCall(10, LINECALLSTATE_ONHOLD, 2), DWORD{LINECALLSTATE_ONHOLD});
  EXPECT_EQ(calls.UpdateCall(11, LINECALLSTATE_OFFERING, -1), DWORD{LINECALLSTATE_OFFERING});
  // The return value is the state of the whole line, not of the call just updated: call 11 goes
  // idle, so the held call 10 decides.
  EXPECT_EQ(calls.UpdateCall(11, LINECALLSTATE_IDLE, -1), DWORD{LINECALLSTATE_ONHOLD});
  // An idle call stays in the list and is counted until RemoveCall takes it out.
  EXPECT_EQ(calls.CountState(LINECALLSTATE_IDLE), 1);
  calls.RemoveCall(11);
  EXPECT_EQ(calls.CountState(LINECALLSTATE_IDLE), 0);
  // Call 10 has origin 2 but is on hold, and without a connected call the origin is 0.
  EXPECT_EQ(calls.GetConnectedOrigin(), 0u);
  EXPECT_EQ(calls.UpdateCall(10, LINECALLSTATE_CONNECTED, -1), DWORD{LINECALLSTATE_CONNECTED});
  EXPECT_EQ(calls.GetConnectedOrigin(), 2u) << "-1 keeps the origin the call had";
  calls.UpdateCall(12, LINECALLSTATE_CONNECTED, 4);
  EXPECT_EQ(calls.GetConnectedOrigin(), 2u) << "the first connected call";
  EXPECT_EQ(calls.CountState(LINECALLSTATE_CONNECTED), 2);
  calls.RemoveCall(10);
  // With call 10 gone, call 12 is the first connected one and its origin 4 counts.
  EXPECT_EQ(calls.GetConnectedOrigin(), 4u);
  calls.RemoveAll();
  EXPECT_TRUE(calls.IsEmpty());
}

TEST(LineCallList, Predicates) {
  struct Case {
    std::vector<DWORD> states;
    BOOL canDial, isFree, isSettled;
  };
  // The three answers are independent: dial tone allows dialling though the line is not free, and
  // a connected line is settled but neither free nor ready to dial. An empty list answers like an
  // idle call. An unlisted state makes all three false, even beside an idle call.
  const Case cases[] = {
      {{}, TRUE, TRUE, TRUE},
      {{LINECALLSTATE_IDLE}, TRUE, TRUE, TRUE},
      {{LINECALLSTATE_DIALTONE}, TRUE, FALSE, FALSE},
      {{LINECALLSTATE_ONHOLD, LINECALLSTATE_ONHOLDPENDTRANSFER}, TRUE, FALSE, FALSE},
      {{LINECALLSTATE_ONHOLDPENDCONF}, TRUE, FALSE, FALSE},
      {{LINECALLSTATE_OFFERING, LINECALLSTATE_ONHOLD}, FALSE, TRUE, TRUE},
      {{LINECALLSTATE_CONNECTED}, FALSE, FALSE, TRUE},
      {{LINECALLSTATE_BUSY}, FALSE, FALSE, FALSE},
      {{0x1000000}, FALSE, FALSE, FALSE},
      {{0x2000000, LINECALLSTATE_IDLE}, FALSE, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    CLineCallList calls;
    HCALL h = 1;
    // Gives each state its own handle; with a repeated handle UpdateCall would change the first
    // call instead of adding another.
    for (DWORD state : c.states) calls.UpdateCall(h++, state, 0);
    SCOPED_TRACE(c.states.empty() ? 0 : c.states[0]);
    EXPECT_EQ(calls.CanDial(), c.canDial);
    EXPECT_EQ(calls.IsFree(), c.isFree);
    EXPECT_EQ(calls.IsSettled(), c.isSettled);
  }
}

TEST(PendingXferQueue, FirstInFirstOut) {
  CPendingXferQueue queue;
  EXPECT_EQ(queue.RemoveHead(), nullptr);
  queue.Add(3, 30);
  queue.Add(4, 40);
  queue.Add(3, 31);
  // Index 3 was queued twice, with calls 30 and 31. This removes 30 and leaves 31 behind the item
  // for index 4.
  queue.RemoveByCall(3);
  auto head = queue.RemoveHead();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->nCallIndex, 4);
  EXPECT_EQ(head->hCall, 40u);
  head = queue.RemoveHead();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->hCall, 31u) << "only the first item of the index went";
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(CLIList, FirstMatchInListOrder) {
  CCLIList list;
  // The narrower pattern must be added first. "021234" fits both and takes the first name, while
  // "0212345" is one digit too long for "02####" and falls through to "02*".
  list.Add("02####", "Seoul office");
  list.Add("02*", "Seoul");
  std::string name;
  ASSERT_NE(list.Lookup("021234", &name), nullptr);
  EXPECT_EQ(name, "Seoul office");
  ASSERT_NE(list.Lookup("0212345", &name), nullptr);
  EXPECT_EQ(name, "Seoul");
  name = "kept";
  EXPECT_EQ(list.Lookup("031234", &name), nullptr);
  // A failed lookup leaves the caller's text unchanged.
  EXPECT_EQ(name, "kept");
}

std::unique_ptr<CDIDItem> Did(const char* number, DWORD checked, const char* group = "") {
  auto item = std::make_unique<CDIDItem>();
  item->strNumber = number;
  item->bChecked = checked;
  item->strBlfGroup = group;
  return item;
}

TEST(DIDList, AddUniqueKeepsTheRejectedItemWithTheCaller) {
  CDIDList list;
  auto first = Did("7A00", 1);
  // AddUnique takes the pointer by reference: it empties it when the item goes into the list, and
  // leaves it filled when the number is already there. In both cases it returns the entry that is
  // in the list.
  CDIDItem* position = list.AddUnique(first);
  EXPECT_EQ(first, nullptr) << "taken over";
  auto again = Did("7a00", 0);
  EXPECT_EQ(list.AddUnique(again), position) << "numbers compare without regard to case";
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(list.GetCount(), 1);

  EXPECT_EQ(list.SetChecked("7A00", 0, nullptr), position);
  EXPECT_EQ(position->bChecked, 0u);
  EXPECT_EQ(list.SetChecked("9999", 1, nullptr), nullptr);
  list.SetBlfGroup("7a00", "Sales", nullptr);
  EXPECT_EQ(position->strBlfGroup, "Sales");
}

TEST(DIDList, MatchAndGroupRename) {
  CDIDList list;
  std::unique_ptr<CDIDItem> items[] = {Did("70##", 0, "Sales"), Did("7*", 1, "sales"),
                                       Did("8000", 1, "Support")};
  for (auto& item : items) list.AddUnique(item);
  // A pointer that is not null and is not followed, so the check after Match proves that null was
  // really written.
  CDIDItem* position = reinterpret_cast<CDIDItem*>(1);
  EXPECT_EQ(list.Match("", &position), 1u);
  EXPECT_EQ(position, nullptr);
  EXPECT_EQ(list.Match("7012", &position), 0u) << "the first matching entry wins";
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->strNumber, "70##");
  EXPECT_EQ(list.Match("7999", &position), 1u);
  EXPECT_EQ(position->strNumber, "7*");
  // An unmatched number also gives 1, so the position, not the result, tells whether an entry was
  // found.
  EXPECT_EQ(list.Match("9000", &position), 1u);
  EXPECT_EQ(position, nullptr);

  // The old group name is compared without regard to case, so "Sales" and "sales" are both renamed
  // and "Support" is not.
  EXPECT_EQ(list.RenameBlfGroup("SALES", "Front"), 2);
  EXPECT_EQ(list.Match("7012", &position), 0u);
  EXPECT_EQ(position->strBlfGroup, "Front");
}

}  // namespace
