/*
 * Holds the lists the console consults: the calls on a line with their states, the queue of
 * pending transfers, and number entries that may contain wildcards. The lists own their items
 * through unique_ptr, so a pointer handed out stays good while others are added, but only as long
 * as its item remains. Both pattern lookups go through MatchNumberPattern and stop at the first
 * hit, so the order of adding decides between overlapping patterns. Call states are kept per
 * handle and folded into one state for the whole line.
 */
#include "console/line_lists.h"

#include <algorithm>

#include "console/helpers.h"

// '#' stands for one character, and '*' skips to the next occurrence of the character after it.
// With "9#*5" and "91235", '#' takes the 1, '*' skips 2 and 3, and both strings end together at
// the 5. An empty pattern matches only an empty number.
bool MatchNumberPattern(const std::string& pattern, const std::string& number) {
  if (pattern.empty()) return number.empty();
  std::size_t i = 0, j = 0;
  while (j < number.size()) {
    if (pattern[i] == '*') {
      while (i < pattern.size() && (pattern[i] == '*' || pattern[i] == '#')) ++i;
      // A pattern that ends in wildcards accepts whatever is left, but this point needs a
      // character to be left: "12*" takes "123" and not "12".
      if (i == pattern.size()) return true;
      j = number.find(pattern[i], j);
      if (j == std::string::npos) return false;
    } else if (pattern[i] != '#' && pattern[i] != number[j]) {
      return false;
    }
    ++i;
    ++j;
    // Leaving as soon as the pattern is used up also keeps pattern[i] in range on the next round.
    if (i == pattern.size()) return j == number.size();
  }
  return false;
}

// Idle gives way to the other state; otherwise the state listed first in kPriority wins, whichever
// argument holds it. Connected and on hold give connected. If neither is in the table, the result
// is LINECALLSTATE_UNKNOWN.
DWORD CLineCallList::MergeCallState(DWORD a, DWORD b) {
  if (a == LINECALLSTATE_IDLE) return b;
  if (b == LINECALLSTATE_IDLE) return a;
  static constexpr DWORD kPriority[] = {
      LINECALLSTATE_OFFERING,       LINECALLSTATE_RINGBACK,           LINECALLSTATE_PROCEEDING,
      LINECALLSTATE_DIALING,        LINECALLSTATE_DIALTONE,           LINECALLSTATE_BUSY,
      LINECALLSTATE_CONNECTED,      LINECALLSTATE_CONFERENCED,        LINECALLSTATE_ONHOLD,
      LINECALLSTATE_ONHOLDPENDCONF, LINECALLSTATE_ONHOLDPENDTRANSFER, LINECALLSTATE_ACCEPTED,
      LINECALLSTATE_DISCONNECTED,   LINECALLSTATE_SPECIALINFO,
  };
  for (DWORD state : kPriority)
    if (a == state || b == state) return state;
  return LINECALLSTATE_UNKNOWN;
}

// Records the call's new state and returns the merged state of the line. If one call goes idle
// while another is on hold, the result is on hold. An origin of -1 keeps the stored origin of a
// known call and gives a new one 0.
DWORD CLineCallList::UpdateCall(HCALL hCall, DWORD state, int origin) {
  bool found = false;
  // Starting from the new state lets a call that has no record yet count in the result.
  DWORD merged = state;
  for (auto& record : m_records) {
    if (record->hCall == hCall) {
      found = true;
      record->dwState = state;
      if (origin != -1) record->nOrigin = static_cast<DWORD>(origin);
    }
    merged = MergeCallState(merged, record->dwState);
  }
  if (!found) {
    auto record = std::make_unique<CLineCallRecord>();
    record->hCall = hCall;
    record->dwState = state;
    record->nOrigin = origin == -1 ? 0 : static_cast<DWORD>(origin);
    m_records.push_back(std::move(record));
  }
  return merged;
}

void CLineCallList::RemoveCall(HCALL hCall) {
  m_records.remove_if([hCall](const auto& record) { return record->hCall == hCall; });
}

bool CLineCallList::HasCall(HCALL hCall) const {
  return std::any_of(m_records.begin(), m_records.end(),
                     [hCall](const auto& record) { return record->hCall == hCall; });
}

void CLineCallList::SetOrigin(HCALL hCall, DWORD origin) {
  for (auto& record : m_records)
    if (record->hCall == hCall) record->nOrigin = origin;
}

// An empty list passes, so a line without calls can dial, is free and is settled.
bool CLineCallList::AllIn(std::initializer_list<DWORD> states) const {
  return std::all_of(m_records.begin(), m_records.end(), [&](const auto& record) {
    return std::find(states.begin(), states.end(), record->dwState) != states.end();
  });
}

BOOL CLineCallList::CanDial() const {
  return AllIn({LINECALLSTATE_IDLE, LINECALLSTATE_DIALTONE, LINECALLSTATE_ONHOLD,
                LINECALLSTATE_ONHOLDPENDCONF, LINECALLSTATE_ONHOLDPENDTRANSFER});
}

// An offering call still leaves the line free, though it stops CanDial; for dial tone it is the
// other way round.
BOOL CLineCallList::IsFree() const {
  return AllIn({LINECALLSTATE_IDLE, LINECALLSTATE_OFFERING, LINECALLSTATE_ONHOLD});
}

BOOL CLineCallList::IsSettled() const {
  return AllIn(
      {LINECALLSTATE_IDLE, LINECALLSTATE_OFFERING, LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD});
}

// The first connected record decides. The 0 for no connected call is also the origin a new record
// gets by default.
DWORD CLineCallList::GetConnectedOrigin() const {
  for (const auto& record : m_records)
    if (record->dwState == LINECALLSTATE_CONNECTED) return record->nOrigin;
  return 0;
}

int CLineCallList::CountState(DWORD state) const {
  return static_cast<int>(
      std::count_if(m_records.begin(), m_records.end(),
                    [state](const auto& record) { return record->dwState == state; }));
}

void CPendingXferQueue::Add(int callIndex, HCALL hCall) {
  auto item = std::make_unique<CPendingXferItem>();
  item->hCall = hCall;
  item->nCallIndex = callIndex;
  m_items.push_back(std::move(item));
}

// Hands the oldest item to the caller, or null when none waits. Ownership is moved out before
// pop_front, which would otherwise destroy the item.
std::unique_ptr<CPendingXferItem> CPendingXferQueue::RemoveHead() {
  if (m_items.empty()) return nullptr;
  std::unique_ptr<CPendingXferItem> head = std::move(m_items.front());
  m_items.pop_front();
  return head;
}

// Removes the oldest entry with this index only; later entries with the same index stay queued.
void CPendingXferQueue::RemoveByCall(int callIndex) {
  auto it = std::find_if(m_items.begin(), m_items.end(),
                         [callIndex](const auto& item) { return item->nCallIndex == callIndex; });
  if (it != m_items.end()) m_items.erase(it);
}

void CCLIList::Add(const std::string& pattern, const std::string& name) {
  m_items.push_back(std::make_unique<CCLIItem>(CCLIItem{pattern, name}));
}

// The name is written only on a match, so after a null result the caller's string is unchanged.
const CCLIItem* CCLIList::Lookup(const std::string& number, std::string* name) const {
  for (const auto& item : m_items) {
    if (MatchNumberPattern(item->strPattern, number)) {
      *name = item->strName;
      return item.get();
    }
  }
  return nullptr;
}

// A non-null position is returned as it is, without comparing its number; this spares callers that
// already hold the item a search.
CDIDItem* CDIDList::Find(const std::string& number, CDIDItem* position) const {
  if (position) return position;
  for (const auto& item : m_items)
    if (EqualNoCase(item->strNumber, number)) return item.get();
  return nullptr;
}

// The item is moved from only when it is added. When the number already exists, the caller keeps
// its item and gets the existing one back.
CDIDItem* CDIDList::AddUnique(std::unique_ptr<CDIDItem>& item) {
  if (CDIDItem* existing = Find(item->strNumber, nullptr)) return existing;
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

CDIDItem* CDIDList::SetChecked(const std::string& number, DWORD checked, CDIDItem* position) {
  CDIDItem* item = Find(number, position);
  if (item) item->bChecked = checked;
  return item;
}

void CDIDList::SetBlfGroup(const std::string& number, const std::string& group,
                           CDIDItem* position) {
  if (CDIDItem* item = Find(number, position)) item->strBlfGroup = group;
}

// Group names are compared without regard to case, and the count of changed entries is returned.
int CDIDList::RenameBlfGroup(const std::string& oldGroup, const std::string& newGroup) {
  int count = 0;
  for (auto& item : m_items) {
    if (EqualNoCase(item->strBlfGroup, oldGroup)) {
      item->strBlfGroup = newGroup;
      ++count;
    }
  }
  return count;
}

// An empty number, or one that no pattern matches, gives 1 with a null position. A null position
// therefore tells this default apart from a matching entry whose bChecked is 1.
DWORD CDIDList::Match(const std::string& number, CDIDItem** position) const {
  *position = nullptr;
  if (number.empty()) return 1;
  for (const auto& item : m_items) {
    if (MatchNumberPattern(item->strNumber, number)) {
      *position = item.get();
      return item->bChecked;
    }
  }
  return 1;
}
