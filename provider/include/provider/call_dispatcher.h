#pragma once
// The short-lived thread that announces the calls a line already holds when TAPI opens it, so
// that the open itself returns at once. The calls are those of the list at the open: a call the
// exchange reports afterwards is announced by its own event, and one that TAPI already has (its
// handle is set) is left alone. For each call it sends LINE_NEWCALL until TAPI has
// written its call handle (every 500 ms, a bounded number of times), then LINE_CALLSTATE with
// the call's state. It stops as soon as the line closes or its owner stops it.
//
// The line device owns its dispatcher and the dispatcher holds no share of the device, so the
// thread never outlives the line: the device stops and joins it before it goes.
#include <vector>

#include "provider/call_list.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/types.h"

class KSPTapiLineDevice;

// Pause between two LINE_NEWCALL of the same call, and how often it is sent at most.
inline constexpr DWORD KSP_NEWCALL_RETRY_MS = 500;
inline constexpr int KSP_NEWCALL_ATTEMPTS = 20;

class KSPCallDispatcherThread {
 public:
  KSPCallDispatcherThread(KSPTapiLineDevice& line, std::vector<KSPTapiCallPtr> calls);
  // Stops and joins the thread.
  ~KSPCallDispatcherThread();
  KSPCallDispatcherThread(const KSPCallDispatcherThread&) = delete;
  KSPCallDispatcherThread& operator=(const KSPCallDispatcherThread&) = delete;

  // Starts the thread; false when none could be made.
  bool Start();
  // Asks the thread to end; it leaves at its next check (a pause ends at once).
  void Stop();

  // The work of the thread: every call of the list, announced while the line stays open.
  void ReportExistingCalls();

 private:
  bool ShouldGoOn() const;

  KSPTapiLineDevice& m_Line;
  const std::vector<KSPTapiCallPtr> m_Calls;
  win::Event m_EventStop{true, false};
  win::Thread m_thread;
};
