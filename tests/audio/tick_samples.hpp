#pragma once
// The time base's integer rule, restated for checking what it rendered: fast tick n takes effect
// at the first sample whose start is at or after n x 2048 / 1193182 s.
#include <cstdint>

namespace intervals::audio_test {

inline constexpr std::uint32_t RATE = 48000;  // samples per second, as intervals-play renders

inline std::uint64_t sample_of_tick(std::uint64_t tick, std::uint32_t rate = RATE) {
  const std::uint64_t per_tick = 2048ull * rate;
  return (tick * per_tick + 1193181u) / 1193182u;
}

inline double hz_of_divisor(std::uint16_t divisor) { return 1193182.0 / divisor; }

// One tone as the player queues it: pitch, fast ticks of sound, fast ticks of rest after it.
struct Tone {
  std::uint16_t divisor;
  std::uint32_t sound_ticks;
  std::uint32_t gap_ticks;
};

}  // namespace intervals::audio_test
