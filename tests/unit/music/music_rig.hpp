#pragma once
// A music player on the simulated clock: waits step fast ticks, every tone change is recorded.
#include <cstdint>
#include <vector>

#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"
#include "music/tone_entry.hpp"
#include "support/sim_clock.hpp"

namespace intervals::music {

using test::ToneChange;

struct MusicRig {
  explicit MusicRig(std::uint32_t sample_rate = 48000) : time_base(music, timer, sample_rate) {
    clock.attach(time_base, music);
  }
  test::SimClock clock;
  TimerEvent timer;
  ArithmeticFaults faults;
  Music music{clock, faults};
  TimeBase time_base;
};

// Records the fast tick of every wake-up the time base signals.
struct WakeRecorder {
  explicit WakeRecorder(TimeBase& time_base) : time_base(time_base) {
    time_base.set_lesson_wake_hook(
        [](void* self) {
          auto* recorder = static_cast<WakeRecorder*>(self);
          recorder->wakes.push_back(recorder->time_base.fast_ticks());
        },
        this);
  }
  WakeRecorder(const WakeRecorder&) = delete;
  WakeRecorder& operator=(const WakeRecorder&) = delete;
  TimeBase& time_base;
  std::vector<std::uint64_t> wakes;
};

// The tone changes a run of entries makes when the first begins at fast tick `start` and each
// follows the one before without a pause, ending with the output off.
inline std::vector<ToneChange> changes_of(const std::vector<ToneEntry>& entries, std::uint64_t start) {
  std::vector<ToneChange> out;
  auto change = [&](std::uint64_t at, std::uint16_t divisor) {
    if (out.empty() || out.back().divisor != divisor) out.push_back({at, divisor});
  };
  std::uint64_t t = start;
  for (const auto& e : entries) {
    change(t, e.divisor);
    t += e.sound_ticks;
    if (e.gap_ticks > 0) change(t, REST_DIVISOR);
    t += e.gap_ticks;
  }
  change(t, TONE_OFF);
  return out;
}

}  // namespace intervals::music
