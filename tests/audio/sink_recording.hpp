#pragma once
// How the real-sound tests read what the private server's null sink played, as recorded from
// its monitor.
#include <cstddef>
#include <cstdint>

#include "audio_common.hpp"

namespace intervals::audio_test {

// The sink stores 16-bit samples: a crossing's neighbours may round to 0, and an edge sample
// may fall under the threshold; a sample either way at each end.
inline constexpr float THRESHOLD = 0.002f;
inline constexpr std::size_t BRIDGE = 48;
inline constexpr std::uint64_t EDGE_SAMPLES = 2;
inline constexpr double PITCH_TOLERANCE = 0.0005;  // relative
inline constexpr std::uintmax_t BYTES_PER_SECOND = RATE * 4;

}  // namespace intervals::audio_test
