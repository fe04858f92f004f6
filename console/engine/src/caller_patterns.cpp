/*
 * Loads the blocked and urgent number patterns and the CLI names from the configuration database,
 * matches numbers against a pattern list, and rewrites a list from a page of entries. Blocked and
 * urgent lists share one load and one rewrite routine, each steered by a PatternTable of SQL
 * texts. A rewrite replaces the list in memory first and then the table's rows inside one
 * transaction.
 */
#include "console/caller_patterns.h"

#include "blf_support.h"
#include "console/helpers.h"
#include "console/trace_log.h"

namespace {

constexpr std::size_t kBatch = 1000;
constexpr std::size_t kPatternWidth = 50;

struct PatternTable {
  const char* select;
  const char* remove;
  const char* insert;
};
constexpr PatternTable kBlocked = {"SELECT [tel] FROM [BlockedCid]", "DELETE FROM [BlockedCid]",
                                   "INSERT INTO [BlockedCid] (tel) VALUES (?)"};
constexpr PatternTable kUrgent = {"SELECT [Tel] FROM [UrgentCid]", "DELETE FROM [UrgentCid]",
                                  "INSERT INTO [UrgentCid] (Tel) VALUES (?)"};

// Appends to the list without clearing it, so entries already there stay.
HRESULT LoadPatterns(CDBSession* config, const PatternTable& table, CNumberPatternList& list) {
  if (!blf_support::IsOpen(config)) return E_FAIL;
  TraceLog("%s", table.select);
  return config->Select(table.select, kBatch, [&](const CDBRow& row) {
    list.AddTail(row.Text(0, kPatternWidth, false));
  });
}

// Blank entries are dropped. The list keeps the new patterns even when the database is closed or a
// statement fails and an error is returned.
HRESULT RewritePatterns(CDBSession* config, const PatternTable& table,
                        const std::vector<std::string>& page, CNumberPatternList& list) {
  list.RemoveAll();
  for (const std::string& entry : page) {
    const std::string pattern = TrimBlanks(entry);
    if (!pattern.empty()) list.AddTail(pattern);
  }
  if (!blf_support::IsOpen(config)) return E_FAIL;
  db::Transaction transaction(config->Connection());
  HRESULT hr = transaction.Status();
  if (SUCCEEDED(hr))
    hr = blf_support::Execute(config, table.remove, {}, "[pattern rewrite failed]");
  // The first failure stops the inserts, and Commit is reached only if the delete and every insert
  // succeeded.
  for (const std::string& pattern : list.Patterns()) {
    if (FAILED(hr)) break;
    hr = blf_support::Execute(config, table.insert, {pattern}, "[pattern rewrite failed]");
  }
  return SUCCEEDED(hr) ? transaction.Commit() : hr;
}

}  // namespace

// An empty number matches nothing, whatever the patterns are; otherwise the first matching pattern
// decides.
BOOL CNumberPatternList::Match(const std::string& number) const {
  if (number.empty()) return FALSE;
  for (const std::string& pattern : m_patterns)
    if (MatchNumberPattern(pattern, number)) return TRUE;
  return FALSE;
}

HRESULT LoadBlockedCidList(CDBSession* config, CNumberPatternList& blocked) {
  return LoadPatterns(config, kBlocked, blocked);
}

HRESULT LoadUrgentCidList(CDBSession* config, CNumberPatternList& urgent) {
  return LoadPatterns(config, kUrgent, urgent);
}

HRESULT RewriteBlockedCidList(CDBSession* config, const std::vector<std::string>& page,
                              CNumberPatternList& blocked) {
  return RewritePatterns(config, kBlocked, page, blocked);
}

HRESULT RewriteUrgentCidList(CDBSession* config, const std::vector<std::string>& page,
                             CNumberPatternList& urgent) {
  return RewritePatterns(config, kUrgent, page, urgent);
}

HRESULT LoadCLIList(CDBSession* config, CCLIList& cli) {
  if (!blf_support::IsOpen(config)) return E_FAIL;
  static constexpr const char* kSelect = "SELECT info, [name] FROM CLI";
  TraceLog("%s", kSelect);
  return config->Select(kSelect, kBatch, [&](const CDBRow& row) {
    const std::string info = row.Text(0, 14);
    const std::string name = row.Text(1, 16);
    // A row needs both values, so a number without a name adds nothing.
    if (!info.empty() && !name.empty()) cli.Add(info, name);
  });
}
