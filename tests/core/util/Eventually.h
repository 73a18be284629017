#pragma once
// Eventually: waits, in real time, for something another thread does; false after a generous limit. For tests
// that drive a worker by a manual clock and must know when it has caught up.

#include <chrono>
#include <thread>

template <typename Pred>
bool Eventually(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}
