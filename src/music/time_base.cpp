#include "music/time_base.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include "control/timer_event.hpp"
#include "music/constants.hpp"
#include "music/music.hpp"

namespace intervals::music {

namespace {

// The samples between two fast ticks go to the voice at once, with the pitches in force
// throughout them; `tick()` steps one fast tick, `voices()` gives the pitches after it.
// render() and render_ahead() both run this, so the copy renders exactly what the time base will.
template <typename Tick, typename Voices>
void render_span(std::uint64_t& accumulator, std::uint64_t per_tick, Voice& voice, float* out, std::size_t frames,
                 Tick&& tick, Voices&& voices) {
  std::size_t i = 0;
  while (i < frames) {
    while (accumulator >= per_tick) {
      accumulator -= per_tick;
      tick();
    }
    // The samples before the next tick: the fewest n with accumulator + n x 1193182 >= per_tick.
    const std::uint64_t to_tick = (per_tick - accumulator + TIMER_INPUT_HZ - 1) / TIMER_INPUT_HZ;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(to_tick, frames - i));
    if (out != nullptr) {
      const Music::Voices v = voices();
      std::array<Pitch, MAX_VOICES> pitches;
      for (std::size_t p = 0; p < MAX_VOICES; ++p) pitches[p] = v.pitch(p);
      voice.render(pitches, out + i, n);
    }
    accumulator += n * std::uint64_t{TIMER_INPUT_HZ};
    i += n;
  }
}

}  // namespace

TimeBase::TimeBase(Music& music, TimerEvent& timer, std::uint32_t sample_rate)
    : music_(music), timer_(timer), sample_rate_(sample_rate), square_(sample_rate), ahead_voice_(square_.make_twin()) {
  music_.set_tick_gate(&gate_);
  timer_.set_tick_gate(&gate_);
}

void TimeBase::set_voice(Voice* voice) {
  voice_ = voice != nullptr ? voice : &square_;
  ahead_voice_ = voice_->make_twin();
}

void TimeBase::set_lesson_wake_hook(WakeHook hook, void* context) {
  wake_ = hook;
  wake_context_ = context;
}

// Fast tick n takes effect from sample ceil(n x 2048 x rate / 1193182): the first sample that
// starts at or after the tick's moment.
void TimeBase::render(float* out, std::size_t frames) {
  render_span(accumulator_, std::uint64_t{FAST_TICK_DIVISOR} * sample_rate_, *voice_, out, frames,
              [this] { tick(); }, [this] { return music_.voices(); });
}

void TimeBase::begin_ahead() {
  assert(can_render_ahead());
  ahead_accumulator_ = accumulator_;
  voice_->copy_to(*ahead_voice_);
  music_.begin_ahead();
}

void TimeBase::render_ahead(float* out, std::size_t frames) {
  assert(can_render_ahead());
  render_span(ahead_accumulator_, std::uint64_t{FAST_TICK_DIVISOR} * sample_rate_, *ahead_voice_, out, frames,
              [this] { music_.ahead_tick(); }, [this] { return music_.ahead_voices(); });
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
