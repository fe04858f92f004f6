#pragma once
// The caller-number lists of the configuration database: the blocked and the urgent patterns
// (tables BlockedCid and UrgentCid) and the CLI names loaded into the TAPI session's CLI list.
#include <string>
#include <vector>

#include "console/db_session.h"
#include "console/line_lists.h"

// Caller-number patterns: '*' any run of characters, '#' exactly one; in table order.
class CNumberPatternList {
 public:
  // TRUE when a pattern matches; an empty number matches nothing.
  BOOL Match(const std::string& number) const;
  void AddTail(const std::string& pattern) { m_patterns.push_back(pattern); }
  void RemoveAll() { m_patterns.clear(); }
  const std::vector<std::string>& Patterns() const { return m_patterns; }

 private:
  std::vector<std::string> m_patterns;
};

// Append the table's patterns to the list (not emptied first). E_FAIL without an open session,
// else 0 or the read's failure code.
HRESULT LoadBlockedCidList(CDBSession* config, CNumberPatternList& blocked);
HRESULT LoadUrgentCidList(CDBSession* config, CNumberPatternList& urgent);

// The option page's patterns replace the list and the table: trimmed, empty ones left out. The
// table is rewritten in one transaction, so a failure keeps its old rows; the list takes the new
// patterns either way, as the rest of the run goes by them. 0 or the failing result.
HRESULT RewriteBlockedCidList(CDBSession* config, const std::vector<std::string>& page,
                              CNumberPatternList& blocked);
HRESULT RewriteUrgentCidList(CDBSession* config, const std::vector<std::string>& page,
                             CNumberPatternList& urgent);

// Adds every CLI row with both a number pattern and a name. E_FAIL without an open session.
HRESULT LoadCLIList(CDBSession* config, CCLIList& cli);
