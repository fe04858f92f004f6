// The diversion history, the thread that ages it out, and the document's uses of it: labelling
// recalls and repeating the last action.
#include "console/diversion_history.h"

#include <algorithm>
#include <cstdlib>

#include "console/call_control.h"
#include "console/castrel_doc.h"
#include "console/helpers.h"
#include "console/tapi_line.h"
#include "console/trace_log.h"

CDiversionHistory::CDiversionHistory(Clock now) : m_now(std::move(now)) {}

// Keeps one entry per number: an older one is erased and the new one goes to the back, which
// preserves the time order Purge depends on. The history owns the returned entry, so the pointer
// ends with its replacement or purge.
const CDiversionEntry* CDiversionHistory::Add(const std::string& number, BYTE kind,
                                              const std::string& trunkText,
                                              const std::string& target) {
  std::lock_guard lock(m_lock);
  const auto old = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) {
    return EqualNoCase(entry->GetNumber(), number);
  });
  if (old != m_entries.end()) m_entries.erase(old);
  m_entries.push_back(std::make_unique<CDiversionEntry>(trunkText, kind, m_now(), target, number));
  return m_entries.back().get();
}

// A match on the number wins over any match on the trunk. Several entries may share a trunk text,
// so that pass runs from the newest back. Find takes no lock itself: the caller holds Lock() for
// as long as it uses the result.
const CDiversionEntry* CDiversionHistory::Find(const std::string& key) const {
  for (const auto& entry : m_entries)
    if (EqualNoCase(entry->GetNumber(), key)) return entry.get();
  for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    if ((*it)->GetTrunk() == key) return it->get();
  return nullptr;
}

// Needs the caller to hold the lock, as the history thread does. An entry exactly
// DIVERSION_MAX_AGE_S old is kept; one second more removes it.
void CDiversionHistory::Purge() {
  const std::time_t now = m_now();
  // Entries are appended in time order: the first young one ends the purge.
  while (!m_entries.empty() && now - m_entries.front()->GetTime() > DIVERSION_MAX_AGE_S)
    m_entries.pop_front();
}

// The thread keeps a reference to the history, which must therefore outlive it. Calling Start
// again while a thread object is held changes nothing and returns true.
bool CDiversionThread::Start(CDiversionHistory& history) {
  if (m_pThread) return true;
  m_stop.Reset();
  m_done.Reset();
  auto thread = std::make_unique<win::Thread>();
  const bool started = thread->Start([this, &history](std::stop_token stop) -> DWORD {
    int wakes = 0;
    // The stop event ends a wake at once, so that stopping never waits out a whole period.
    while (!stop.stop_requested() &&
           WaitForSingleObject(&m_stop, DIVERSION_WAKE_MS) == WAIT_TIMEOUT) {
      // With a purge count of 3, the first two timeouts only go round again; the third purges and
      // starts the count anew.
      if (++wakes < DIVERSION_PURGE_WAKES) continue;
      // The lock is taken for the purge alone and released before the next wait, so other users of
      // the history are not held up for a whole period.
      auto lock = history.Lock();
      history.Purge();
      wakes = 0;
    }
    SetEvent(&m_done);
    return 0;
  });
  // The member is set only after a successful start, so a failed one can be tried again.
  if (started) m_pThread = std::move(thread);
  return started;
}

// Both waits are bounded, so a stuck thread cannot block the caller forever. When the join fails,
// the thread object is kept: a later Stop can try again, and Start will not put a second thread
// beside it.
bool CDiversionThread::Stop() {
  if (!m_pThread) return true;
  if (m_pThread->ExitCode() == STILL_ACTIVE) {
    m_stop.Set();
    WaitForSingleObject(&m_done, DIVERSION_STOP_MS);
  }
  m_pThread->RequestStop();
  if (!m_pThread->Join(DIVERSION_STOP_MS)) {
    TraceLog("[CDiversionThread] the history thread did not end");
    return false;
  }
  m_pThread.reset();
  return true;
}

// Returns 0 only if the current call is not a recall. A recall gives 1 even when no entry is found
// or the action cannot be repeated.
int RedoDiversion(CTAPILine& tapi, CDiversionHistory& history, IConsoleUi& ui) {
  if (!tapi.IsRecalledCall()) return 0;
  const int index = tapi.CurrentFlag;
  const std::string number = tapi.m_Calls[static_cast<std::size_t>(index)].strNumber;
  BYTE kind = 0;
  std::string target;
  {
    // Kind and target are copied while the lock is held, because the history thread may purge the
    // entry as soon as it is released. The telephone actions below then run without the lock.
    auto lock = history.Lock();
    const CDiversionEntry* entry = history.Find(number);
    if (!entry) return 1;
    kind = entry->GetKind();
    target = entry->GetTarget();
  }
  auto noteTarget = [&] { tapi.m_Calls[static_cast<std::size_t>(index)].strXferTarget = target; };
  // Kind 1 goes ahead even with an empty target, which is why it is tested before the check that
  // stops the other kinds.
  if (kind == 1) {
    noteTarget();
    tapi.Hold(target);
  } else if (target.empty()) {
    return 1;
  } else if (kind == 2) {
    noteTarget();
    tapi.BlindTransfer(-1, target, KTR_INDEX_CONNECTED);
  } else if (kind == 4) {
    noteTarget();
    tapi.Park(target, -1);
  } else if (kind == 5) {
    const int orbit = std::atoi(target.c_str());
    // The number is used as an index below, so it must lie between 0 and KTR_ORBIT_SLOTS - 1.
    if (orbit < 0 || orbit >= KTR_ORBIT_SLOTS) return 1;
    if (tapi.m_OrbitSlots[static_cast<std::size_t>(orbit)].mode == 1) {
      std::string text = ui.LoadString(IDS_ORBIT_IN_USE);
      const std::size_t at = text.find("%d");
      if (at != std::string::npos) text.replace(at, 2, std::to_string(orbit));
      ui.MessageBox(text, MB_ICONEXCLAMATION);
      return 1;
    }
    noteTarget();
    tapi.ParkOrbit(target);
  }
  return 1;
}

// Returns the entry's kind, or 0 if there is none, in which case the target is left as it was.
int CCastrelDoc::GetDiversionAction(const std::string& number, std::string* target) {
  auto lock = m_DiversionHistory.Lock();
  const CDiversionEntry* entry = m_DiversionHistory.Find(number);
  if (!entry) return 0;
  *target = entry->GetTarget();
  return entry->GetKind();
}

void CCastrelDoc::AddDiversion(const std::string& number, BYTE kind, const std::string& trunk,
                               const std::string& target) {
  m_DiversionHistory.Add(number, kind, trunk, target);
}

int CCastrelDoc::RedoDiversion() { return ::RedoDiversion(m_tapi, m_DiversionHistory, m_ui); }

void CCastrelDoc::StartDiversionThread() {
  TraceLog("%s", m_DiversionThread.Start(m_DiversionHistory)
                     ? "Diversion History Thread Started"
                     : "Diversion History Thread Failed to Start");
}

void CCastrelDoc::StopDiversionThread() {
  m_DiversionThread.Stop();
  TraceLog("Diversion History Thread Killed");
}
