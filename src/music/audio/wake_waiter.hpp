#pragma once
// The Waiter of a program without a terminal (intervals-play): blocks on the wake signal that the
// time base notifies, re-testing `ready` after every notification. No keys ever arrive.
#include <functional>

#include "control/waiter.hpp"
#include "music/audio/wake_signal.hpp"

namespace intervals::music {

class WakeWaiter : public Waiter {
 public:
  explicit WakeWaiter(WakeSignal& wake) : wake_(wake) {}
  void wait_until(const std::function<bool()>& ready, WaitFor what) override;
  void take_arrived_keys() override {}

 private:
  WakeSignal& wake_;
};

}  // namespace intervals::music
