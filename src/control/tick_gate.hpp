#pragma once
// Lets the clock that steps the fast ticks sleep through a stretch in which no tick changes
// anything the lesson waits for (the player idle or resting, the timer off, far from its expiry,
// or with nobody to deliver it to), and brings it up to date before the lesson changes something
// a tick acts on (an entry queued, a stop or reset requested, the hold released, the timer armed
// or changed, its handler returned) or looks at what the ticks count.
//
// The clock catches up by stepping every tick it slept through, so each change must come after
// that catch-up: a tone queued or a timer armed after a long sleep would otherwise count from
// the sleep's start. Around every such change the lesson thread holds a Change: before it, a
// sleeping clock is woken and the lesson waits until it has caught up (microseconds); after it,
// a clock that fell asleep meanwhile, having read the state from before the change, is woken.
//
// Protocol (no lock): sleeps_ counts the clock's sleeps begun and ended, odd while asleep;
// changed by the clock only. The clock makes it odd and then reads the state; the lesson
// changes the state and then reads sleeps_. Both are read-modify-writes of sleeps_ (the
// lesson's adds 0), so one comes first: either the lesson sees the clock asleep, or the clock's
// comes after the lesson's and so sees the change the lesson made before it.
#include <atomic>
#include <cstdint>

namespace intervals {

class TickGate {
 public:
  using WakeHook = void (*)(void* context);

  // Set by the clock's owner before the clock runs: ends the clock's sleep early. Must not
  // block for long; called on the lesson thread.
  void set_clock_wake_hook(WakeHook hook, void* context) {
    wake_ = hook;
    wake_context_ = context;
  }

  // Lesson thread: the span of one change.
  class Change {
   public:
    explicit Change(TickGate* gate) : gate_(gate) {
      if (gate_ != nullptr) gate_->before_change();
    }
    ~Change() {
      if (gate_ != nullptr) gate_->after_change();
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    TickGate* gate_;
  };

  // Lesson thread: before a look at what the ticks count (the timer's counts) or a reaction to
  // input from outside (a key), so that it finds every tick up to now stepped, whatever was slept
  // through: a sleeping clock is woken and has caught up when this returns (microseconds); one
  // awake costs a load. Changes nothing, so the clock may fall asleep again at once.
  void catch_up() { before_change(); }

  // Clock thread. fall_asleep() before reading the state that allows the sleep; wake_up() once
  // the ticks slept through are stepped.
  void fall_asleep() { sleeps_.fetch_or(1, std::memory_order_acq_rel); }
  void wake_up() {
    if ((sleeps_.load(std::memory_order_relaxed) & 1) == 0) return;
    sleeps_.fetch_add(1, std::memory_order_acq_rel);
    sleeps_.notify_all();
  }

 private:
  void before_change() {
    // A clock that falls asleep after this reading is woken by after_change().
    const std::uint32_t s = sleeps_.load(std::memory_order_acquire);
    if ((s & 1) == 0) return;
    if (wake_ != nullptr) wake_(wake_context_);
    sleeps_.wait(s, std::memory_order_acquire);  // until that sleep has ended
  }
  void after_change() {
    if ((sleeps_.fetch_add(0, std::memory_order_acq_rel) & 1) != 0 && wake_ != nullptr) wake_(wake_context_);
  }

  std::atomic<std::uint32_t> sleeps_{0};  // changed by the clock (the lesson adds 0)
  WakeHook wake_ = nullptr;               // set before the clock runs
  void* wake_context_ = nullptr;
};

}  // namespace intervals
