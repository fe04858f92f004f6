/*
 * Maps handle numbers to either a local window pointer or a remote window's description, in one
 * process-wide table under one mutex. Adding draws the next number; lookups turn the handle back
 * into its number and check which kind is stored.
 */
#include "window_table.h"

#include <map>
#include <mutex>
#include <variant>

#include "names.h"

namespace ui::detail {
namespace {

struct Table {
  std::mutex mutex;
  // Starts at 1, so no entry gets 0, the number of a null handle.
  std::uint64_t next = 1;
  std::map<std::uint64_t, std::variant<CWnd*, RemoteWindow>> entries;
};

Table& TheTable() {
  static Table table;
  return table;
}

HWND Add(std::variant<CWnd*, RemoteWindow> entry) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  const std::uint64_t number = table.next++;
  table.entries.emplace(number, std::move(entry));
  return HandleFromNumber(number);
}

}  // namespace

std::uint64_t HandleNumber(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }
HWND HandleFromNumber(std::uint64_t number) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(number));
}

HWND AddLocalWindow(CWnd* window) { return Add(window); }
HWND AddRemoteWindow(const RemoteWindow& remote) { return Add(remote); }

// Erases only the entry, not the CWnd; an unknown handle is ignored.
void RemoveWindow(HWND hwnd) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  table.entries.erase(HandleNumber(hwnd));
}

CWnd* LocalWindow(HWND hwnd) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(HandleNumber(hwnd));
  if (it == table.entries.end()) return nullptr;
  // Null for a remote entry, which callers then see as an unknown handle.
  CWnd* const* window = std::get_if<CWnd*>(&it->second);
  return window ? *window : nullptr;
}

// Returns a copy, usable after the entry is removed.
std::optional<RemoteWindow> RemoteWindowOf(HWND hwnd) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find(HandleNumber(hwnd));
  if (it == table.entries.end()) return std::nullopt;
  const RemoteWindow* remote = std::get_if<RemoteWindow>(&it->second);
  if (!remote) return std::nullopt;
  return *remote;
}

std::vector<CWnd*> TopLevelWindowsOfClass(const std::string& className) {
  std::vector<CWnd*> found;
  const std::string wanted = FoldName(className);
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  // Map order is number order, hence oldest first. The mutex is not recursive: the CWnd calls
  // below must not re-enter this table.
  for (auto& [number, entry] : table.entries) {
    CWnd* const* window = std::get_if<CWnd*>(&entry);
    if (!window || (*window)->GetOwner() != nullptr) continue;
    if (FoldName((*window)->GetClassName()) == wanted) found.push_back(*window);
  }
  return found;
}

}  // namespace ui::detail
