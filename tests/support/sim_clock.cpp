/*
 * Drives simulated time for code that waits: wait_until tests the condition, offers the hook a
 * turn, then steps the time base, and after each tick or sample stepped the tone divisor is
 * compared with the last one seen. attach must come before any step, since stepping without a time
 * base throws.
 */
#include "support/sim_clock.hpp"

#include <stdexcept>

namespace intervals::test {

std::string to_string(const ToneChange& change) {
  return "{" + std::to_string(change.fast_tick) + ", " + std::to_string(change.divisor) + "}";
}

std::string to_string(const std::vector<ToneChange>& changes) {
  std::string text;
  for (const auto& c : changes) text += to_string(c) + " ";
  return text;
}

void SimClock::attach(music::TimeBase& time_base, music::Music& music) {
  time_base_ = &time_base;
  music_ = &music;
  // The divisor at attach is the baseline, so a tone already sounding is not recorded as a change.
  last_divisor_ = music.tone_divisor();
}

void SimClock::wait_until(const std::function<bool()>& ready, WaitFor what) {
  ++waits_;
  const std::uint64_t began = now();
  std::uint64_t hook_calls = 0;
  while (!ready()) {
    if (on_wait && on_wait(what)) {
      if (++hook_calls > MAX_HOOK_CALLS_IN_A_ROW)
        throw std::runtime_error("SimClock: the wait hook keeps acting but the wait never ends");
      continue;
    }
    // Stepping time clears the count, so only hook calls with no step between them add up to the
    // limit.
    hook_calls = 0;
    // Tested between steps, so a large block can carry a wait past the limit before this throws.
    if (now() - began >= max_ticks_per_wait)
      throw std::runtime_error("SimClock: a wait lasted more than " + std::to_string(max_ticks_per_wait) +
                               " fast ticks (it would hang)");
    step();
  }
}

void SimClock::take_arrived_keys() {
  if (on_take_keys) on_take_keys();
}

void SimClock::advance(std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) step_tick();
}

std::uint64_t SimClock::now() const { return time_base_ != nullptr ? time_base_->fast_ticks() : 0; }

void SimClock::step() {
  if (blocks_.empty()) return step_tick();
  if (time_base_ == nullptr) throw std::runtime_error("SimClock: wait before attach()");
  // The index runs on from one wait to the next and wraps by remainder: sizes {512, 256} give 512,
  // 256, 512.
  const std::uint32_t frames = blocks_[next_block_++ % blocks_.size()];
  // The time base's own sample arithmetic, a sample at a time, so that every tone change is
  // recorded at its fast tick (a sample holds at most one fast tick at any supported rate).
  for (std::uint32_t i = 0; i < frames; ++i) {
    time_base_->render(nullptr, 1);
    record_tone();
  }
}

void SimClock::step_tick() {
  if (time_base_ == nullptr) throw std::runtime_error("SimClock: wait before attach()");
  time_base_->step_fast_tick();
  record_tone();
}

void SimClock::record_tone() {
  const std::uint16_t divisor = music_->tone_divisor();
  if (divisor != last_divisor_) {
    last_divisor_ = divisor;
    tones_.push_back(ToneChange{time_base_->fast_ticks(), divisor});
  }
}

}  // namespace intervals::test
