#pragma once
// What the operator last did with each caller (held for transfer, transferred, parked), kept a
// few minutes so that a recall can be labelled with it and the action repeated. Two threads use
// it: the GUI thread records and looks up, the history thread ages entries out.
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "win/sync.h"
#include "win/thread.h"
#include "win/types.h"

inline constexpr DWORD DIVERSION_WAKE_MS = 500;
inline constexpr int DIVERSION_PURGE_WAKES = 48;
inline constexpr std::time_t DIVERSION_MAX_AGE_S = 250;
inline constexpr DWORD DIVERSION_STOP_MS = 2000;

class CDiversionEntry {
 public:
  CDiversionEntry(std::string trunk, BYTE kind, std::time_t time, std::string target,
                  std::string number)
      : m_strTrunk(std::move(trunk)),
        m_nKind(kind),
        m_tmTime(time),
        m_strTarget(std::move(target)),
        m_strNumber(std::move(number)) {}
  virtual ~CDiversionEntry() = default;

  BYTE GetKind() const { return m_nKind; }
  const std::string& GetTarget() const { return m_strTarget; }
  const std::string& GetNumber() const { return m_strNumber; }
  const std::string& GetTrunk() const { return m_strTrunk; }
  std::time_t GetTime() const { return m_tmTime; }

 private:
  std::string m_strTrunk;  // decimal text, empty without a trunk
  BYTE m_nKind;            // 1 hold for transfer, 2 transfer, 4 directed park, 5 orbit park
  std::time_t m_tmTime;
  std::string m_strTarget;
  std::string m_strNumber;  // the key
};

class CDiversionHistory {
 public:
  // Seconds, as std::time; tests give their own clock.
  using Clock = std::function<std::time_t()>;
  explicit CDiversionHistory(Clock now = [] { return std::time(nullptr); });

  // Replaces the caller's entry; takes the lock itself.
  const CDiversionEntry* Add(const std::string& number, BYTE kind, const std::string& trunkText,
                             const std::string& target);
  // Held while a lookup or a purge and the copying of what it found run.
  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(m_lock); }
  // The caller's entry, else the latest one of the trunk; null when none. Under Lock.
  const CDiversionEntry* Find(const std::string& key) const;
  // Removes the entries older than DIVERSION_MAX_AGE_S. Under Lock.
  void Purge();
  // Under Lock.
  std::size_t GetCount() const { return m_entries.size(); }

 private:
  Clock m_now;
  std::mutex m_lock;
  std::list<std::unique_ptr<CDiversionEntry>> m_entries;  // oldest first
};

// The history thread: wakes every DIVERSION_WAKE_MS and purges every DIVERSION_PURGE_WAKES-th
// time. Stopping is bounded; the object stops its thread when it goes.
class CDiversionThread {
 public:
  CDiversionThread() = default;
  ~CDiversionThread() { Stop(); }
  CDiversionThread(const CDiversionThread&) = delete;
  CDiversionThread& operator=(const CDiversionThread&) = delete;

  // False when it could not be started; a running thread is left as it is (true).
  bool Start(CDiversionHistory& history);
  // True when no thread runs afterwards.
  bool Stop();
  bool IsRunning() const { return m_pThread != nullptr; }

 private:
  win::Event m_stop{false, false}, m_done{false, false};
  std::unique_ptr<win::Thread> m_pThread;
};

class CTAPILine;
class IConsoleUi;

// Repeat Last Action on the connected call, when it is a recall: the operator's last action with
// that caller is done again. 0 when the connected call is no recall, else 1 (a failed request
// reports itself).
int RedoDiversion(CTAPILine& tapi, CDiversionHistory& history, IConsoleUi& ui);
