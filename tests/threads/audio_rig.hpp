#pragma once
// One player with its time base, as a program has it, for the audio clock tests: the test thread
// is the lesson thread and waits on the wake signal the time base notifies.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>

#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "control/waiter.hpp"
#include "music/audio/wake_signal.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"
#include "support/eventually.hpp"
#include "support/tick_samples.hpp"

namespace intervals::audio_test {

inline constexpr std::uint32_t RIG_RATE = 48000;  // samples per second

// Blocks on the wake signal like intervals-play's waiter, but gives up (throws) when no wake-up
// comes for a long time, so that a clock that stopped fails the test instead of hanging it.
class BoundedWaiter : public Waiter {
 public:
  explicit BoundedWaiter(music::WakeSignal& wake) : wake_(wake) {}
  void wait_until(const std::function<bool()>& ready, WaitFor) override {
    while (!ready()) {
      if (!wake_.wait(20000)) throw std::runtime_error("no wake-up from the time base for 20 s");
    }
  }
  void take_arrived_keys() override {}

 private:
  music::WakeSignal& wake_;
};

struct AudioRig {
  music::WakeSignal wake;
  BoundedWaiter waiter{wake};
  TimerEvent timer;
  ArithmeticFaults faults;
  music::Music music{waiter, faults};
  music::TimeBase time_base{music, timer, RIG_RATE};

  AudioRig() {
    time_base.set_wake_hook(&music::WakeSignal::hook, &wake);
    music.music_reset();
  }
};

// Fast ticks that have begun once `samples` samples are rendered at the rig's rate.
inline std::uint64_t fast_ticks_after(std::uint64_t samples) { return test::fast_ticks_after(samples, RIG_RATE); }

// For waits on real threads only.
using test::eventually;

}  // namespace intervals::audio_test
