#include "link/io_queue.h"

KSPIOQueue gKSPIOQueue;

int KSPIOQueue::Write(const BYTE* payload, int length) {
  if (payload == nullptr || length <= 0 || payload[0] == 0) return 1;
  {
    std::lock_guard lock(m_outputLock);
    m_output.push_back(KSPTxMessage{std::vector<BYTE>(payload, payload + length)});
  }
  return 1;
}

std::vector<std::vector<BYTE>> KSPIOQueue::SnapshotOutput() const {
  std::lock_guard lock(m_outputLock);
  std::vector<std::vector<BYTE>> copies;
  copies.reserve(m_output.size());
  for (const KSPTxMessage& item : m_output) copies.push_back(item.payload);
  return copies;
}
