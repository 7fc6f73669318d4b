#include "music/audio/wake_waiter.hpp"

namespace intervals::music {

void WakeWaiter::wait_until(const std::function<bool()>& ready, WaitFor) {
  // The wake signal stays set from a notify until consumed, so a change that happens between
  // the test and the wait ends the wait at once.
  while (!ready()) wake_.wait(-1);
}

}  // namespace intervals::music
