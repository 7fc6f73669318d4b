#include "music/time_base.hpp"

#include <algorithm>
#include <array>

#include "control/timer_event.hpp"
#include "music/constants.hpp"
#include "music/music.hpp"

namespace intervals::music {

TimeBase::TimeBase(Music& music, TimerEvent& timer, std::uint32_t sample_rate)
    : music_(music), timer_(timer), sample_rate_(sample_rate), square_(sample_rate) {
  music_.set_tick_gate(&gate_);
  timer_.set_tick_gate(&gate_);
}

void TimeBase::set_lesson_wake_hook(WakeHook hook, void* context) {
  wake_ = hook;
  wake_context_ = context;
}

// Fast tick n takes effect from sample ceil(n x 2048 x rate / 1193182): the first sample that
// starts at or after the tick's moment. The samples between two ticks go to the voice at once,
// with the pitches in force throughout them.
void TimeBase::render(float* out, std::size_t frames) {
  const std::uint64_t per_tick = std::uint64_t{FAST_TICK_DIVISOR} * sample_rate_;
  std::size_t i = 0;
  while (i < frames) {
    while (accumulator_ >= per_tick) {
      accumulator_ -= per_tick;
      tick();
    }
    // The samples before the next tick: the fewest n with accumulator + n x 1193182 >= per_tick.
    const std::uint64_t to_tick = (per_tick - accumulator_ + TIMER_INPUT_HZ - 1) / TIMER_INPUT_HZ;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(to_tick, frames - i));
    if (out != nullptr) {
      const Music::Voices voices = music_.voices();
      std::array<Pitch, MAX_VOICES> pitches;
      for (std::size_t v = 0; v < MAX_VOICES; ++v) pitches[v] = voices.pitch(v);
      voice_->render(pitches, out + i, n);
    }
    accumulator_ += n * std::uint64_t{TIMER_INPUT_HZ};
    i += n;
  }
}

bool TimeBase::step_fast_tick() { return tick(); }

bool TimeBase::at_rest() const { return music_.at_rest(); }

std::uint64_t TimeBase::quiet_frames(std::uint64_t limit, Hearing hearing) const {
  std::uint64_t quiet = music_.quiet_ticks(hearing);
  if (quiet == Music::QUIET_FOREVER) quiet = UINT64_MAX;
  // Only an expiry that makes the timer due can end a wait; the others are stepped after.
  const std::uint32_t to_expiry = timer_.clock_ticks_to_due();
  if (to_expiry != TimerEvent::NEVER) {
    // Clock ticks fall on the fast ticks that are multiples of FAST_TICKS_PER_CLOCK_TICK.
    const std::uint64_t n = fast_ticks_.load(std::memory_order_relaxed);
    const std::uint64_t expiring = (n / FAST_TICKS_PER_CLOCK_TICK + to_expiry) * FAST_TICKS_PER_CLOCK_TICK;
    quiet = std::min(quiet, expiring - n - 1);
  }
  if (quiet == UINT64_MAX) return limit;
  // Fast tick j from now is stepped before sample ceil((j x per_tick - accumulator) / 1193182)
  // from now; the samples before the first tick that may change something are quiet.
  const std::uint64_t per_tick = std::uint64_t{FAST_TICK_DIVISOR} * sample_rate_;
  const std::uint64_t first_change = (quiet + 1) * per_tick;
  if (first_change <= accumulator_) return 0;
  const std::uint64_t frames = (first_change - accumulator_ + TIMER_INPUT_HZ - 1) / TIMER_INPUT_HZ;
  return std::min(frames, limit);
}

bool TimeBase::tick() {
  const std::uint64_t n = fast_ticks_.load(std::memory_order_relaxed) + 1;
  bool wake = music_.fast_tick();
  if (n % FAST_TICKS_PER_CLOCK_TICK == 0 && timer_.tick_hook_attached()) {
    if (timer_.clock_tick()) wake = true;
  }
  fast_ticks_.store(n, std::memory_order_release);
  if (wake && wake_ != nullptr) wake_(wake_context_);
  return wake;
}

}  // namespace intervals::music
