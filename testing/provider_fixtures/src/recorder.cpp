/*
 * Collects line events and completions in process-wide lists under one lock, and hands out copies
 * so that a test can inspect them while more arrive. Command payloads are not recorded here:
 * TakeCommands reads them from the I/O queue's output snapshot.
 */
#include "testing/recorder.h"

#include <cstddef>
#include <mutex>

#include "link/io_queue.h"

namespace provider_test {
namespace {

std::mutex gLock;
std::vector<LineMessage> gMessages;
std::vector<Completion> gCompletions;
// Payloads already handed out; Clear leaves this count alone.
std::size_t gCommandsSeen = 0;

}  // namespace

std::vector<LineMessage> Messages() {
  std::lock_guard guard(gLock);
  return gMessages;
}

std::vector<Completion> Completions() {
  std::lock_guard guard(gLock);
  return gCompletions;
}

void Clear() {
  std::lock_guard guard(gLock);
  gMessages.clear();
  gCompletions.clear();
}

void RecordLineEvent(HTAPILINE htLine, HTAPICALL htCall, DWORD dwMsg, DWORD_PTR dwParam1,
                     DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  std::lock_guard guard(gLock);
  // For this message dwParam2 is the address where the caller expects the new call's handle.
  if (dwMsg == LINE_NEWCALL) *reinterpret_cast<HTAPICALL*>(dwParam2) = kNewCallHandle;
  gMessages.push_back({htLine, htCall, dwMsg, dwParam1, dwParam2, dwParam3});
}

void RecordCompletion(DRV_REQUESTID dwRequestID, LONG lResult) {
  std::lock_guard guard(gLock);
  gCompletions.push_back({dwRequestID, lResult});
}

std::vector<std::vector<BYTE>> TakeCommands() {
  const auto all = gKSPIOQueue.SnapshotOutput();
  // With 3 seen and 5 in the snapshot, the last 2 are returned. This relies on the snapshot
  // keeping its earlier entries.
  std::vector<std::vector<BYTE>> fresh(all.begin() + static_cast<std::ptrdiff_t>(gCommandsSeen),
                                       all.end());
  gCommandsSeen = all.size();
  return fresh;
}

}  // namespace provider_test
