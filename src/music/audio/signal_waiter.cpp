#include "music/audio/signal_waiter.hpp"

namespace intervals::music {

void SignalWaiter::wait_until(const std::function<bool()>& ready, WaitFor) {
  // The signal stays set from a notify until consumed, so a change that happens between the test
  // and the wait ends the wait at once.
  while (!ready()) signal_.wait(-1);
}

}  // namespace intervals::music
