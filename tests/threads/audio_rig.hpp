#pragma once
// One player with its time base, as a program has it, for the audio clock tests: the test thread
// is the lesson thread and waits on the wake signal the time base notifies.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <functional>
#include <stdexcept>
#include <thread>

#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "control/waiter.hpp"
#include "music/audio/sound_output.hpp"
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
    time_base.set_lesson_wake_hook(&music::WakeSignal::hook, &wake);
    music.music_reset();
  }
};

// Fast ticks that have begun once `samples` samples are rendered at the rig's rate.
inline std::uint64_t fast_ticks_after(std::uint64_t samples) { return test::fast_ticks_after(samples, RIG_RATE); }

// Whole samples at the rig's rate in the real time from `from` to `to`.
inline std::int64_t samples_between(std::chrono::steady_clock::time_point from,
                                    std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count() * RIG_RATE / 1'000'000'000;
}

// For waits on real threads only.
using test::eventually;

// No output at all: a wait sleeps until its deadline or interrupt(), so the render thread's own
// clock paces the time base, as with no sound server and no ALSA device.
class NoOutput : public music::SoundOutput {
 public:
  std::size_t wait(Clock::time_point until) override {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, until, [this] { return interrupted_; });
    interrupted_ = false;
    return 0;
  }
  void write(const float*, std::size_t) override {}
  bool connected() const override { return false; }
  bool connecting() const override { return false; }
  bool failed() const override { return true; }
  std::chrono::nanoseconds buffered() override { return {}; }
  void rest(bool) override {}
  void interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  const char* name() const override { return "none"; }
  std::uint64_t underruns() const override { return 0; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool interrupted_ = false;  // guarded by mutex_
};

}  // namespace intervals::audio_test
