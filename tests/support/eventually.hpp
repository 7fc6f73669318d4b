#pragma once
// Waiting on something other threads or processes do, with a deadline and never a fixed sleep
// standing in for it. For real threads and processes only: simulated time needs no waiting.
#include <chrono>
#include <functional>
#include <thread>

namespace intervals::test {

// Polls `condition` every few milliseconds until it holds (true) or `limit` passes (false).
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace intervals::test
