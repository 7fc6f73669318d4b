#pragma once
// The periodic timer event and its delivery at the start of lesson steps.
//
// Shared between the lesson thread (on_timer, timer_on, timer_stop, timer_off, poll_events and
// the handler it calls) and the time base (clock_tick, once per clock tick of 65536/1193182 s
// while the tick hook is attached). Every change of either side is one indivisible step with
// respect to the other: the flags, the period and the remaining count live in one atomic word
// changed by compare-and-swap, so the time base never locks, allocates or waits.
#include <atomic>
#include <cstdint>
#include <functional>

namespace intervals {

class TickGate;

// Converts seconds into clock ticks with 1193180, not the tick rate's 1193182: the conversion's
// long-standing constant, which puts 5 s at 91 ticks and 86400 s at 1573040.
inline constexpr double TIMER_TICKS_PER_SECOND = 1193180.0 / 65536.0;
inline constexpr double MAX_TIMER_SECONDS = 86400.0;

class TimerEvent {
 public:
  using Handler = std::function<void()>;

  // A copy of the state, for tests and diagnostics.
  struct Snapshot {
    std::uint32_t interval_ticks;
    std::uint32_t remaining_ticks;
    bool has_handler, enabled, suspended, stopped, pending, event_due, tick_hook_attached;
  };

  // Lesson thread.
  // Error 5 outside 0..86400 s or NaN, changing nothing. A period that rounds to 0 ticks
  // expires on every clock tick while the event is in use.
  void on_timer(double interval_seconds, Handler handler);
  void timer_on();
  void timer_stop();
  void timer_off();
  void poll_events();  // delivers a due event by calling its handler; one flag test otherwise
  void reset();        // the initial state: Off, no handler, counts 0, hook detached

  // Lesson thread, before the time base runs: every change of the counting, and every look at
  // the counts (snapshot), goes through `gate` (null: none), so that a sleeping clock catches up
  // first.
  void set_tick_gate(TickGate* gate) { gate_ = gate; }

  // Time base. Returns true when this tick made the event due, which it was not before (a
  // waiter may want to wake).
  bool clock_tick();
  // Time base. Clock ticks from now to the one whose expiry makes the event due (1: the next);
  // NEVER while none can: nothing counts, or the event is stopped, suspended or due already.
  // Those expiries only reload the count and mark an expiry that was marked or cannot be
  // delivered; nothing the lesson sees changes until it next changes or looks at the event,
  // which goes through the tick gate, so a clock may sleep through them and step them after.
  static constexpr std::uint32_t NEVER = UINT32_MAX;
  std::uint32_t clock_ticks_to_due() const;

  bool event_due() const { return (state_.load(std::memory_order_acquire) & DUE) != 0; }
  bool tick_hook_attached() const { return hook_attached_.load(std::memory_order_acquire); }
  // An expiry not yet delivered; readable from either side.
  bool pending() const { return (state_.load(std::memory_order_acquire) & PENDING) != 0; }
  // Lesson thread (it reads the handler); a sleeping clock steps the ticks it slept through
  // first, so the counts are those of every tick so far.
  Snapshot snapshot() const;

 private:
  // state_: bits 0..23 remaining_ticks, bits 24..47 interval_ticks (both at most 1573040, the
  // ticks of MAX_TIMER_SECONDS), then the flags. Period and count share the word so that a tick's
  // reload and on_timer's restart can never interleave. Written by both sides, only through CAS.
  static constexpr unsigned INTERVAL_SHIFT = 24;
  static constexpr std::uint64_t COUNT_MASK = (1ull << INTERVAL_SHIFT) - 1;
  static constexpr std::uint64_t ENABLED = 1ull << 48, SUSPENDED = 1ull << 49, STOPPED = 1ull << 50,
                                 PENDING = 1ull << 51, DUE = 1ull << 52;
  std::atomic<std::uint64_t> state_{0};
  std::atomic<bool> hook_attached_{false};        // written by the lesson
  Handler handler_;                                // lesson thread only
  TickGate* gate_ = nullptr;                       // set before the time base runs

  static std::uint64_t with_due(std::uint64_t state);
  // One indivisible change of state_ (retried until no tick came in between).
  template <typename Change>
  void change_state(Change change);
};

}  // namespace intervals
