#pragma once
// The Waiter of a program without a terminal (intervals-play): blocks on the wake signal that the
// time base notifies, re-testing `ready` after every notification. No keys ever arrive.
#include <functional>

#include "control/waiter.hpp"
#include "music/audio/wake_signal.hpp"

namespace intervals::music {

class SignalWaiter : public Waiter {
 public:
  explicit SignalWaiter(WakeSignal& signal) : signal_(signal) {}
  void wait_until(const std::function<bool()>& ready, WaitFor what) override;
  void take_arrived_keys() override {}

 private:
  WakeSignal& signal_;
};

}  // namespace intervals::music
