// The tick gate's protocol between the lesson and a sleeping clock, step by step: each side
// moves only when the test lets it, so every interleaving named here happens exactly as named,
// on any machine and under any load. Nothing is timed.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/tick_gate.hpp"

namespace intervals {
namespace {

// The wake hook: counts its calls, which come on the lesson's thread.
struct Hook {
  std::atomic<int> calls{0};
  static void wake(void* self) { static_cast<Hook*>(self)->calls.fetch_add(1); }
};

// One thread's scheduling state from /proc: 'S' while it sleeps in the kernel (here, only ever
// a futex wait), 'R' while it runs or may run.
char thread_state(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto end_of_name = text.rfind(')');
  return end_of_name == std::string::npos || end_of_name + 2 >= text.size() ? '?' : text[end_of_name + 2];
}

pid_t this_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Both sides on one thread, in the orders in which neither has to wait: whether the clock is
// woken at the change's end. b, e: the change begins, ends; s, w: the clock falls asleep, wakes.
struct Order {
  const char* steps;
  int hooks;
  const char* why;
};

const std::vector<Order> ORDERS = {
    {"be", 0, "the clock awake throughout"},
    {"swbe", 0, "a sleep over before the change"},
    {"bes", 0, "a sleep begun after the change reads the changed state"},
    {"bse", 1, "a sleep begun between the halves read the state from before the change"},
    {"bswe", 0, "a sleep begun and ended between the halves: the clock goes on awake"},
    {"bswse", 1, "a second sleep begun between the halves"},
};

TEST(TickGate, WakesTheClockAtTheEndOfAChangeOnlyWhenItFellAsleepDuringIt) {
  for (const Order& order : ORDERS) {
    SCOPED_TRACE(std::string(order.steps) + ": " + order.why);
    TickGate gate;
    Hook hook;
    gate.set_clock_wake_hook(&Hook::wake, &hook);
    std::unique_ptr<TickGate::Change> change;
    for (const char* c = order.steps; *c != '\0'; ++c) {
      switch (*c) {
        case 'b': change = std::make_unique<TickGate::Change>(&gate); break;
        case 'e': change.reset(); break;
        case 's': gate.fall_asleep(); break;
        case 'w': gate.wake_up(); break;
      }
    }
    EXPECT_EQ(hook.calls.load(), order.hooks);
  }
}

// A change begun while the clock sleeps wakes it and waits until it has caught up: the lesson
// changes nothing before the ticks it slept through are stepped.
TEST(TickGate, AChangeWhileTheClockSleepsWaitsForItsWakeUp) {
  TickGate gate;
  Hook hook;
  gate.set_clock_wake_hook(&Hook::wake, &hook);
  const pid_t lesson = this_thread_id();
  std::atomic<bool> asleep{false}, changing{false}, caught_up{false};
  // What the clock saw before it woke up.
  bool went_ahead = false, blocked_without_hook = false;
  std::thread clock([&] {
    gate.fall_asleep();
    asleep = true;
    // Until the lesson is inside the change's first half, held there.
    for (;;) {
      const char state = thread_state(lesson);
      if (changing) {
        went_ahead = true;
        break;
      }
      if (state == 'S') {
        blocked_without_hook = hook.calls.load() == 0;
        break;
      }
      std::this_thread::yield();
    }
    caught_up = true;  // the ticks slept through, stepped
    gate.wake_up();
  });
  while (!asleep) std::this_thread::yield();
  {
    TickGate::Change change(&gate);
    changing = true;
    EXPECT_TRUE(caught_up) << "the change began before the sleeping clock had caught up";
  }
  clock.join();
  EXPECT_FALSE(went_ahead) << "the lesson went past the start of a change while the clock slept";
  EXPECT_FALSE(blocked_without_hook) << "the lesson waited for a clock it had not woken";
  EXPECT_EQ(hook.calls.load(), 1) << "woken once, by the change's first half";
}

// The clock falls asleep on another thread between the two halves of a change, having read the
// state from before it: the second half wakes it, or it would sleep through the change.
TEST(TickGate, AClockThatFellAsleepDuringAChangeIsWokenByItsEnd) {
  TickGate gate;
  Hook hook;
  gate.set_clock_wake_hook(&Hook::wake, &hook);
  std::atomic<bool> sleep_now{false}, asleep{false}, wake_now{false};
  std::thread clock([&] {
    while (!sleep_now) std::this_thread::yield();
    gate.fall_asleep();
    asleep = true;
    while (!wake_now) std::this_thread::yield();
    gate.wake_up();
  });
  {
    TickGate::Change change(&gate);
    EXPECT_EQ(hook.calls.load(), 0) << "the clock was awake at the change's start";
    sleep_now = true;
    while (!asleep) std::this_thread::yield();
  }
  EXPECT_EQ(hook.calls.load(), 1) << "the clock asleep since the change's first half was not woken";
  wake_now = true;
  clock.join();
  // Awake again: the next change neither waits nor wakes.
  { TickGate::Change change(&gate); }
  EXPECT_EQ(hook.calls.load(), 1);
}

}  // namespace
}  // namespace intervals
