#pragma once
// A simulated clock for tests: a Waiter whose waits step fast ticks through a TimeBase, one at a
// time and synchronously, until the wait is over, recording every change of the tone output
// with its fast tick. Nothing runs by itself; a whole tune takes milliseconds.
//
// Construction order: SimClock, then Music(clock, faults), then TimeBase(music, timer, rate),
// then clock.attach(time_base, music).
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "control/waiter.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"

namespace intervals::test {

// Thrown by a simulated wait for keys that no script can end: the test ran out of script
// instead of hanging.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ToneChange {
  std::uint64_t fast_tick;  // TimeBase::fast_ticks() after the tick that made the change
  std::uint16_t divisor;    // music::Music::tone_divisor(): REST_DIVISOR silent, 0 off
  friend bool operator==(const ToneChange&, const ToneChange&) = default;
};
std::string to_string(const ToneChange& change);
std::string to_string(const std::vector<ToneChange>& changes);

class SimClock : public Waiter {
 public:
  // Bound on the fast ticks one wait may step (50 million: about 24 hours of simulated time),
  // and on hook calls in a row that did something without ending the wait.
  static constexpr std::uint64_t DEFAULT_MAX_TICKS_PER_WAIT = 50'000'000;
  static constexpr std::uint64_t MAX_HOOK_CALLS_IN_A_ROW = 1'000'000;

  void attach(music::TimeBase& time_base, music::Music& music);

  // While !ready(): on_wait(what) first (true: it did something, test ready again), else step
  // one fast tick. Throws std::runtime_error when the bounds above are passed.
  void wait_until(const std::function<bool()>& ready, WaitFor what) override;
  // Calls on_take_keys, if set.
  void take_arrived_keys() override;

  // How a wait lets time pass. Empty (the default): one fast tick at a time, testing the wait
  // after each. Otherwise as an audio output does: whole blocks of samples at the time base's
  // rate, their sizes taken in turn, and the wait tested only between blocks, so a wait sees
  // the player only as it is at the end of a block.
  void set_blocks(std::vector<std::uint32_t> frames_per_block) { blocks_ = std::move(frames_per_block); }

  // Steps n fast ticks directly, recording tone changes.
  void advance(std::uint64_t n);
  std::uint64_t now() const;  // fast ticks since the TimeBase was made
  const std::vector<ToneChange>& tones() const { return tones_; }
  void clear_tones() { tones_.clear(); }
  std::uint64_t waits() const { return waits_; }  // wait_until calls so far

  std::function<bool(WaitFor)> on_wait;
  std::function<void()> on_take_keys;
  std::uint64_t max_ticks_per_wait = DEFAULT_MAX_TICKS_PER_WAIT;

 private:
  void step();       // one fast tick, or one block in block mode
  void step_tick();
  void record_tone();

  music::TimeBase* time_base_ = nullptr;
  music::Music* music_ = nullptr;
  std::uint16_t last_divisor_ = 0;  // the tone output starts off
  std::vector<ToneChange> tones_;
  std::uint64_t waits_ = 0;
  std::vector<std::uint32_t> blocks_;  // samples per block, in turn; empty: tick by tick
  std::size_t next_block_ = 0;
};

}  // namespace intervals::test
