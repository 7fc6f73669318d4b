#pragma once
// The tone output's sound: a band-limited square wave (PolyBLEP), one sample at a time, for the
// divisor the player sounds at that sample. Time base context only; constant work per sample,
// no allocation.
//
// - REST_DIVISOR and TONE_OFF are exact silence (0.0f) from the sample at which they take over.
// - A tone starting from silence begins at phase 0 on its first sample, which is half the
//   rising edge (LEVEL / 2), so the onset is band-limited too and is never an exact 0.
// - A change from one pitch to another keeps the phase, so legato notes join without a click.
// - A divisor whose frequency reaches half the sample rate (divisors up to 49 at 48000 Hz;
//   above 24 kHz, inaudible) renders silence: a square wave there would only alias.
#include <cstdint>

#include "music/constants.hpp"

namespace intervals::music {

inline constexpr float SYNTH_LEVEL = 0.25f;  // peak amplitude, within -1..1

class Synth {
 public:
  explicit Synth(std::uint32_t sample_rate) : sample_rate_(static_cast<double>(sample_rate)) {}

  float next_sample(std::uint16_t divisor);
  // True when next_sample(divisor) would give silence and change nothing: a silent voice that
  // stays silent, which the time base then skips.
  bool stays_silent(std::uint16_t divisor) const { return divisor == divisor_ && !sounding_; }

 private:
  double sample_rate_;               // samples per second
  std::uint16_t divisor_ = TONE_OFF; // the divisor of the previous sample
  bool sounding_ = false;            // divisor_ is an audible pitch
  bool onset_ = false;               // the next sample is the first of a tone after silence
  double increment_ = 0.0;           // cycles per sample
  double phase_ = 0.0;               // cycles, 0..1; high half first
};

}  // namespace intervals::music
