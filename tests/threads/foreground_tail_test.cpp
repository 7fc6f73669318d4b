// The foreground wait on the real silent clock: the clock thread renders whole blocks, the
// lesson thread blocks on the wake signal and looks only when woken, as on the real platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_rig.hpp"
#include "music/audio/render_thread.hpp"

namespace intervals::audio_test {
namespace {

// The lesson thread's side: every test of the wait, with the fast tick read just before it.
// The test, once met, stays met; so a look that fails read a tick before the tail.
class LookingWaiter : public Waiter {
 public:
  struct Look {
    std::uint64_t tick_before;
    bool ready;
  };
  explicit LookingWaiter(music::WakeSignal& wake) : wake_(wake) {}
  void watch(const music::TimeBase& time_base) { time_base_ = &time_base; }
  void wait_until(const std::function<bool()>& ready, WaitFor) override {
    for (;;) {
      const std::uint64_t tick = time_base_->fast_ticks();
      const bool met = ready();
      looks.push_back({tick, met});
      if (met) return;
      if (!wake_.wait(20000)) throw std::runtime_error("no wake-up from the time base for 20 s");
    }
  }
  void take_arrived_keys() override {}
  std::vector<Look> looks;

 private:
  music::WakeSignal& wake_;
  const music::TimeBase* time_base_ = nullptr;
};

// The time base's wake-ups, with their fast ticks; no allocation in the clock's context.
struct WakeLog {
  music::TimeBase* time_base = nullptr;
  music::WakeSignal* wake = nullptr;
  std::array<std::uint64_t, 64> ticks{};
  std::atomic<std::size_t> count{0};  // written by the clock thread
  static void hook(void* self) noexcept {
    auto* log = static_cast<WakeLog*>(self);
    const std::size_t n = log->count.load(std::memory_order_relaxed);
    if (n < log->ticks.size()) {
      log->ticks[n] = log->time_base->fast_ticks();
      log->count.store(n + 1, std::memory_order_release);
    }
    log->wake->notify();
  }
};

TEST(ForegroundTail, OnTheSilentClockTheWaitEndsAtTheFirstLookAfterTheTailsBlock) {
  for (std::uint32_t frames : {512u, 1024u}) {
    SCOPED_TRACE(std::to_string(frames) + " samples a block");
    music::WakeSignal wake;
    LookingWaiter waiter(wake);
    TimerEvent timer;
    ArithmeticFaults faults;
    music::Music music(waiter, faults);
    music::TimeBase time_base(music, timer, RIG_RATE);
    waiter.watch(time_base);
    WakeLog log;
    log.time_base = &time_base;
    log.wake = &wake;
    time_base.set_lesson_wake_hook(&WakeLog::hook, &log);

    // Queued before the clock runs: quarter notes of 255 + 36 fast ticks from tick 1, so the
    // test is met at tick 1 + 3 x 291 + 255 - 10 = 1119, with a 36-tick gap after. In blocks
    // of 1024 samples that is the first tick of its block: by the block's end the last sound
    // is over and its gap has begun.
    music.play_music("mb l4 o3 c d e f");
    const std::uint64_t tail = 1 + 3 * 291 + 255 - music::FOREGROUND_TAIL_TICKS;
    NoOutput none;
    music::RenderSettings settings;
    settings.sample_rate = RIG_RATE;
    settings.clock_frames = frames;
    music::RenderThread clock(time_base, none, settings);
    clock.start();
    music.play_music("mf");  // queues nothing; waits for the tail of what is queued
    const std::uint64_t returned_at = time_base.fast_ticks();
    clock.stop();

    EXPECT_GE(returned_at, tail);
    const std::size_t wakes = log.count.load(std::memory_order_acquire);
    const std::vector<std::uint64_t> woken(log.ticks.begin(), log.ticks.begin() + static_cast<long>(wakes));
    EXPECT_NE(std::find(woken.begin(), woken.end(), tail), woken.end()) << "the tail's tick wakes the waiter";
    ASSERT_FALSE(waiter.looks.empty());
    EXPECT_TRUE(waiter.looks.back().ready);
    for (std::size_t i = 0; i + 1 < waiter.looks.size(); ++i) {
      SCOPED_TRACE("look " + std::to_string(i));
      EXPECT_LT(waiter.looks[i].tick_before, tail) << "a look from the tail's block on found the wait not over";
    }
    RecordProperty("fast_ticks_after_tail_" + std::to_string(frames), std::to_string(returned_at - tail));
  }
}

}  // namespace
}  // namespace intervals::audio_test
