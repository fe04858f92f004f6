/*
 * Hands out process-wide ids for clipboard format names and turns an id back into its name or a
 * MIME type. Names are matched in folded form, while the spelling registered first is the one
 * given back. One mutex guards both maps and the counter.
 */
#include "ui/clipboard.h"

#include <map>
#include <mutex>

#include "names.h"

namespace {

struct FormatTable {
  std::mutex mutex;
  UINT next = 0xC000;
  std::map<std::string, UINT> ids;    // folded name -> id
  std::map<UINT, std::string> names;  // id -> name as first registered
};

FormatTable& Formats() {
  static FormatTable table;
  return table;
}

}  // namespace

UINT RegisterClipboardFormat(const char* name) {
  if (!name || !*name) return 0;
  FormatTable& table = Formats();
  std::lock_guard lock(table.mutex);
  const std::string key = ui::detail::FoldName(name);
  auto it = table.ids.find(key);
  if (it != table.ids.end()) return it->second;
  if (table.next == 0) return 0;  // all 16-bit ids handed out
  // The last id is 0xFFFF: the counter then becomes 0, which marks the range as used up, while
  // names already known still get their ids.
  const UINT id = table.next++;
  if (table.next > 0xFFFF) table.next = 0;
  table.ids.emplace(key, id);
  table.names.emplace(id, name);
  return id;
}

std::string GetClipboardFormatName(UINT format) {
  FormatTable& table = Formats();
  std::lock_guard lock(table.mutex);
  auto it = table.names.find(format);
  return it == table.names.end() ? std::string() : it->second;
}

namespace ui {

std::string ClipboardFormatMimeType(UINT format) {
  const std::string name = GetClipboardFormatName(format);
  return name.empty() ? std::string() : "application/x-harborline-" + detail::FoldName(name);
}

}  // namespace ui
