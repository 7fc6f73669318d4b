#pragma once
// The tick-to-sample rule (support/tick_samples.hpp) at the rate intervals-play renders, and the
// tones the audio tests play.
#include <cstdint>

#include "support/tick_samples.hpp"

namespace intervals::audio_test {

inline constexpr std::uint32_t RATE = 48000;  // samples per second, as intervals-play renders

inline std::uint64_t sample_of_tick(std::uint64_t tick) { return test::sample_of_tick(tick, RATE); }
using test::hz_of_divisor;

// One tone as the player queues it: pitch, fast ticks of sound, fast ticks of rest after it.
struct Tone {
  std::uint16_t divisor;
  std::uint32_t sound_ticks;
  std::uint32_t gap_ticks;
};

}  // namespace intervals::audio_test
