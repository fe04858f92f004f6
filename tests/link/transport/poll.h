#pragma once
// Waiting in real time, bounded, for something another thread does.
#include <chrono>
#include <functional>
#include <thread>

namespace transport_test {

inline bool PollUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::milliseconds(3000)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace transport_test
