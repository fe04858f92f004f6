#pragma once
// KESTREL's send and receive queues and the reader, writer and sanity threads.
#include <deque>
#include <mutex>
#include <vector>

#include "win/types.h"

// One queued command: its own copy of the payload.
struct KSPTxMessage {
  std::vector<BYTE> payload;
};

class KSPIOQueue {
 public:
  // Queues a copy of one command payload for the writer thread. A null payload or one whose
  // first byte is 0 is ignored. Always answers 1: a queued command counts as sent.
  int Write(const BYTE* payload, int length);

  // Copies of the queued command payloads, oldest first (for tests).
  std::vector<std::vector<BYTE>> SnapshotOutput() const;

 private:
  mutable std::mutex m_outputLock;
  std::deque<KSPTxMessage> m_output;
};

// The one process-wide queue.
extern KSPIOQueue gKSPIOQueue;
