#pragma once
// KESTREL's send and receive queues and the reader, writer and sanity threads.
#include "win/types.h"

class KSPIOQueue {
 public:
  // Queues a copy of one command payload for the writer thread. A null payload or one whose
  // first byte is 0 is ignored. Always answers 1: a queued command counts as sent.
  int Write(const BYTE* payload, int length);
};

// The one process-wide queue.
extern KSPIOQueue gKSPIOQueue;
