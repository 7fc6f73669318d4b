// The timer event with its clock on another thread, ticking as fast as it can while the lesson
// thread changes the event's state. Run under ThreadSanitizer as well as plainly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

#include "control/timer_event.hpp"

namespace intervals {
namespace {

constexpr std::uint32_t INTERVAL_TICKS = 3;

// Every tick counts (the event is in use throughout) and the clock holds back while an expiry
// is pending, so no two expiries merge: each expiry must then be delivered exactly once, and
// the count must end where the number of ticks puts it. A flag change of the lesson that wrote
// back a stale count, or a tick that wrote back stale flags, breaks one of the two.
TEST(TimerEventThreads, EveryExpiryDeliveredOnceAndCountExactUnderFlagChanges) {
  constexpr std::uint64_t TICKS = 60000;
  TimerEvent t;
  std::uint64_t delivered = 0;
  std::mt19937 random(12345);
  t.on_timer(INTERVAL_TICKS / TIMER_TICKS_PER_SECOND, [&] {
    ++delivered;
    // The handler's own steps: flag changes and polls that must deliver nothing.
    for (int i = int(random() % 8); i > 0; --i) {
      switch (random() % 4) {
        case 0: t.timer_stop(); break;
        case 1: t.timer_on(); break;
        default: t.poll_events(); break;
      }
    }
  });
  ASSERT_EQ(t.snapshot().interval_ticks, INTERVAL_TICKS);
  t.timer_on();

  std::atomic<bool> clock_done{false};
  std::thread clock([&] {
    for (std::uint64_t k = 0; k < TICKS; ++k) {
      while (t.pending()) std::this_thread::yield();
      t.clock_tick();
    }
    clock_done.store(true, std::memory_order_release);
  });
  while (!clock_done.load(std::memory_order_acquire)) {
    switch (random() % 8) {
      case 0: t.timer_stop(); break;
      case 1:
      case 2: t.timer_on(); break;
      default: t.poll_events(); break;
    }
  }
  clock.join();
  t.timer_on();
  t.poll_events();  // the last expiry, if the clock ended on one

  EXPECT_EQ(delivered, TICKS / INTERVAL_TICKS);
  EXPECT_EQ(t.snapshot().remaining_ticks, INTERVAL_TICKS - TICKS % INTERVAL_TICKS);
  EXPECT_FALSE(t.pending());
}

// A clock that ticks regardless of the hook (a tick in flight while the hook is detached) and
// a lesson that also restarts and switches the event off. After timer_off nothing counts and
// no expiry appears, however the ticks fell; after every change the flags are consistent.
TEST(TimerEventThreads, TimerOffStopsCountingWhateverTicksAreInFlight) {
  constexpr int CHANGES = 20000;
  const double intervals_seconds[] = {0.0, 1 / TIMER_TICKS_PER_SECOND, 2 / TIMER_TICKS_PER_SECOND,
                                      5 / TIMER_TICKS_PER_SECOND};
  TimerEvent t;
  int delivered = 0;
  std::mt19937 random(777);
  t.on_timer(intervals_seconds[1], [&] { ++delivered; });

  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> ticks{0};
  std::thread clock([&] {
    while (!stop.load(std::memory_order_acquire)) {
      t.clock_tick();
      ticks.fetch_add(1, std::memory_order_release);
    }
  });
  int failures = 0;
  for (int i = 0; i < CHANGES && failures < 5; ++i) {
    switch (random() % 6) {
      case 0: t.on_timer(intervals_seconds[random() % 4], [&] { ++delivered; }); break;
      case 1: t.timer_on(); break;
      case 2: t.timer_stop(); break;
      case 3: {
        t.timer_off();
        auto off = t.snapshot();
        // Let a few ticks pass, including one that may have read the state before timer_off.
        std::uint64_t from = ticks.load(std::memory_order_acquire);
        while (ticks.load(std::memory_order_acquire) < from + 3) std::this_thread::yield();
        auto later = t.snapshot();
        if (later.remaining_ticks != off.remaining_ticks || later.pending || later.enabled ||
            later.stopped || later.suspended || later.tick_hook_attached) {
          ++failures;
          ADD_FAILURE() << "the event changed after timer_off";
        }
        break;
      }
      default: t.poll_events(); break;
    }
    auto s = t.snapshot();
    if (int(s.enabled) + int(s.suspended) + int(s.stopped) > 1 || s.event_due != (s.pending && s.enabled) ||
        s.remaining_ticks > s.interval_ticks) {
      ++failures;
      ADD_FAILURE() << "inconsistent state: remaining " << s.remaining_ticks << " of " << s.interval_ticks;
    }
  }
  stop.store(true, std::memory_order_release);
  clock.join();
  EXPECT_GT(delivered, 0) << "the mix of changes never let an expiry through";
}

}  // namespace
}  // namespace intervals
