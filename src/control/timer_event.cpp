#include "control/timer_event.hpp"

#include <utility>

#include "control/rounding.hpp"
#include "control/run_time_error.hpp"
#include "control/tick_gate.hpp"

namespace intervals {

// event_due is exactly pending and enabled; every change of either recomputes it here.
std::uint64_t TimerEvent::with_due(std::uint64_t s) {
  s &= ~DUE;
  if ((s & PENDING) && (s & ENABLED)) s |= DUE;
  return s;
}

template <typename Change>
void TimerEvent::change_state(Change change) {
  std::uint64_t old = state_.load(std::memory_order_acquire);
  while (!state_.compare_exchange_weak(old, with_due(change(old)), std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
  }
}

void TimerEvent::on_timer(double interval_seconds, Handler handler) {
  // The negated comparison also refuses NaN.
  if (!(interval_seconds >= 0.0 && interval_seconds <= MAX_TIMER_SECONDS))
    fail(ERROR_ILLEGAL_FUNCTION_CALL, "timer interval outside 0..86400 seconds");
  std::uint32_t ticks = round_half_even(interval_seconds * TIMER_TICKS_PER_SECOND);
  TickGate::Change change(gate_);
  const std::uint64_t both_counts_mask = COUNT_MASK | (COUNT_MASK << INTERVAL_SHIFT);
  const std::uint64_t counts = (std::uint64_t{ticks} << INTERVAL_SHIFT) | ticks;
  change_state([=](std::uint64_t s) { return (s & ~both_counts_mask) | counts; });
  handler_ = std::move(handler);
}

void TimerEvent::timer_on() {
  TickGate::Change change(gate_);
  hook_attached_.store(true, std::memory_order_release);
  change_state([](std::uint64_t s) {
    if (s & SUSPENDED) return s;  // the handler's return enables it
    return (s | ENABLED) & ~STOPPED;
  });
}

void TimerEvent::timer_stop() {
  TickGate::Change change(gate_);
  hook_attached_.store(true, std::memory_order_release);
  change_state([](std::uint64_t s) { return (s | STOPPED) & ~(SUSPENDED | ENABLED); });
}

void TimerEvent::timer_off() {
  TickGate::Change change(gate_);
  change_state([](std::uint64_t s) { return s & ~(ENABLED | SUSPENDED | STOPPED | PENDING); });
  hook_attached_.store(false, std::memory_order_release);
}

void TimerEvent::poll_events() {
  if (!event_due()) return;
  if (!handler_) return;  // not delivered; the expiry stays pending
  bool delivered = false;
  change_state([&delivered](std::uint64_t s) {
    delivered = (s & PENDING) && (s & ENABLED);
    if (!delivered) return s;
    return (s & ~(PENDING | ENABLED)) | SUSPENDED;
  });
  if (!delivered) return;
  // A copy: the handler may replace itself through on_timer while it runs. An exception from
  // it (the end of the program) leaves the event suspended and passes through.
  Handler running = handler_;
  running();
  // Enabled again, an expiry makes the event due: a clock asleep through the handler's run
  // steps the expiries it slept through first (one may be due at once), and sleeps again no
  // later than the next.
  TickGate::Change change(gate_);
  change_state([](std::uint64_t s) {
    if (!(s & SUSPENDED)) return s;  // timer_off or timer_stop decided meanwhile
    return (s & ~SUSPENDED) | ENABLED;
  });
}

void TimerEvent::reset() {
  TickGate::Change change(gate_);
  hook_attached_.store(false, std::memory_order_release);
  state_.store(0, std::memory_order_release);
  handler_ = nullptr;
}

bool TimerEvent::clock_tick() {
  bool expired = false;
  std::uint64_t old = state_.load(std::memory_order_acquire);
  std::uint64_t next;
  do {
    if ((old & (ENABLED | SUSPENDED | STOPPED)) == 0) return false;  // not in use: no counting
    std::uint64_t remaining = old & COUNT_MASK;
    // A count of 0 (a period shorter than half a tick) expires on every tick.
    expired = remaining <= 1;
    if (expired) {
      std::uint64_t interval = (old >> INTERVAL_SHIFT) & COUNT_MASK;
      next = with_due((old & ~COUNT_MASK) | PENDING | interval);
    } else {
      next = old - 1;
    }
  } while (!state_.compare_exchange_weak(old, next, std::memory_order_acq_rel,
                                         std::memory_order_acquire));
  return expired && (next & DUE) != 0 && (old & DUE) == 0;
}

std::uint32_t TimerEvent::clock_ticks_to_due() const {
  if (!tick_hook_attached()) return NEVER;
  const std::uint64_t s = state_.load(std::memory_order_acquire);
  if ((s & ENABLED) == 0 || (s & PENDING) != 0) return NEVER;
  const auto remaining = static_cast<std::uint32_t>(s & COUNT_MASK);
  return remaining <= 1 ? 1 : remaining;  // a count of 0 expires on every tick
}

TimerEvent::Snapshot TimerEvent::snapshot() const {
  if (gate_ != nullptr) gate_->catch_up();
  std::uint64_t s = state_.load(std::memory_order_acquire);
  return Snapshot{
      static_cast<std::uint32_t>((s >> INTERVAL_SHIFT) & COUNT_MASK),
      static_cast<std::uint32_t>(s & COUNT_MASK),
      static_cast<bool>(handler_),
      (s & ENABLED) != 0,
      (s & SUSPENDED) != 0,
      (s & STOPPED) != 0,
      (s & PENDING) != 0,
      (s & DUE) != 0,
      hook_attached_.load(std::memory_order_acquire),
  };
}

}  // namespace intervals
