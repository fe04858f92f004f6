#pragma once
// The small lists of the TAPI session: the calls of one line with their merged lamp state, the
// held calls waiting to be transferred to a line, the exchange's CLI table and its DID numbers.
// Each list owns its items. A position is the item itself; null is none.
#include <list>
#include <memory>
#include <string>

#include "tapi/tapi.h"

// A number against a pattern of the exchange's tables: '#' takes one character, '*' a run up to
// the first occurrence of the pattern's next character (no backtracking), a '*' at the end the
// rest. Both must be used up together.
bool MatchNumberPattern(const std::string& pattern, const std::string& number);

struct CLineCallRecord {
  DWORD nOrigin =
      0;  // 0 unknown, 1 internal, 2 external, 3 outbound internal, 4 outbound on a trunk
  DWORD dwState = 0;
  HCALL hCall = 0;
};

class CLineCallList {
 public:
  // The state of higher priority for the lamp; IDLE gives way to anything.
  static DWORD MergeCallState(DWORD a, DWORD b);

  // Every record of hCall takes the state (and the origin unless it is -1); a call not listed
  // yet is appended. The line's merged lamp state.
  DWORD UpdateCall(HCALL hCall, DWORD state, int origin);
  void RemoveCall(HCALL hCall);
  bool HasCall(HCALL hCall) const;
  // Every record of hCall takes the origin; its state stays.
  void SetOrigin(HCALL hCall, DWORD origin);
  BOOL CanDial() const;
  BOOL IsFree() const;
  BOOL IsSettled() const;
  // The origin of the first CONNECTED call, 0 when none.
  DWORD GetConnectedOrigin() const;
  int CountState(DWORD state) const;
  void RemoveAll() { m_records.clear(); }
  bool IsEmpty() const { return m_records.empty(); }

 private:
  bool AllIn(std::initializer_list<DWORD> states) const;

  std::list<std::unique_ptr<CLineCallRecord>> m_records;
};

struct CPendingXferItem {
  HCALL hCall = 0;
  int nCallIndex = -1;
};

class CPendingXferQueue {
 public:
  void Add(int callIndex, HCALL hCall);
  // The first item, which the caller then owns; null when the queue is empty.
  std::unique_ptr<CPendingXferItem> RemoveHead();
  // The first item, left queued; null when the queue is empty.
  const CPendingXferItem* Head() const { return m_items.empty() ? nullptr : m_items.front().get(); }
  void RemoveByCall(int callIndex);
  void RemoveAll() { m_items.clear(); }
  bool IsEmpty() const { return m_items.empty(); }

 private:
  std::list<std::unique_ptr<CPendingXferItem>> m_items;
};

struct CCLIItem {
  std::string strPattern;
  std::string strName;
};

class CCLIList {
 public:
  void Add(const std::string& pattern, const std::string& name);
  // The first item whose pattern matches the number, its name copied out; null when none.
  const CCLIItem* Lookup(const std::string& number, std::string* name) const;
  void RemoveAll() { m_items.clear(); }

 private:
  std::list<std::unique_ptr<CCLIItem>> m_items;
};

struct CDIDItem {
  std::string strBlfGroup;
  DWORD bChecked = 0;  // 1: Console handles calls to the number; 0: they go to "DID Redirect"
  std::string strName;
  std::string strNumber;  // the key, compared without regard to case
};

class CDIDList {
 public:
  // Takes the item unless one with its number is listed, whose position is then returned and
  // item is left with the caller.
  CDIDItem* AddUnique(std::unique_ptr<CDIDItem>& item);
  // On the item at position, else on the first with the number; the position changed or null.
  CDIDItem* SetChecked(const std::string& number, DWORD checked, CDIDItem* position);
  void SetBlfGroup(const std::string& number, const std::string& group, CDIDItem* position);
  // How many items had the old group (without regard to case).
  int RenameBlfGroup(const std::string& oldGroup, const std::string& newGroup);
  // The checked flag of the first item whose number pattern matches, with its position; 1 and
  // null when none matches or the number is empty.
  DWORD Match(const std::string& number, CDIDItem** position) const;
  void RemoveAll() { m_items.clear(); }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  const std::list<std::unique_ptr<CDIDItem>>& Items() const { return m_items; }

 private:
  CDIDItem* Find(const std::string& number, CDIDItem* position) const;

  std::list<std::unique_ptr<CDIDItem>> m_items;
};
