#pragma once
// The time base's integer rule, restated apart from its code for checking what it rendered: fast
// tick n (1, 2, ...) takes effect at the first sample whose start is at or after n x 2048 /
// 1193182 s.
#include <cstdint>

namespace intervals::test {

inline constexpr std::uint64_t TIMER_HZ = 1193182;        // timer input cycles per second
inline constexpr std::uint64_t CYCLES_PER_FAST_TICK = 2048;

// The sample from which fast tick `tick` takes effect.
inline std::uint64_t sample_of_tick(std::uint64_t tick, std::uint32_t rate) {
  return (tick * CYCLES_PER_FAST_TICK * rate + TIMER_HZ - 1) / TIMER_HZ;
}

// Fast ticks that have taken effect once `samples` samples are rendered (the last one rendered is
// samples - 1).
inline std::uint64_t fast_ticks_after(std::uint64_t samples, std::uint32_t rate) {
  if (samples == 0) return 0;
  return (samples - 1) * TIMER_HZ / (CYCLES_PER_FAST_TICK * rate);
}

// The most fast ticks that take effect within one block of `frames` samples.
inline std::uint64_t most_ticks_in_block(std::uint32_t frames, std::uint32_t rate) {
  return (frames * TIMER_HZ + CYCLES_PER_FAST_TICK * rate - 1) / (CYCLES_PER_FAST_TICK * rate);
}

inline double hz_of_divisor(std::uint16_t divisor) { return double(TIMER_HZ) / divisor; }

}  // namespace intervals::test
