#pragma once
// The voices of our own synth: the square wave (the default, the lesson's sound exactly), the
// sine and the triangle, all at the same loudness. Each pitch of a chord has a synth of its own,
// keeping its own phase.
//
// Level: a single pitch at the shape's level (RMS SYNTH_LEVEL); pitches sounding together are
// summed, and beyond two the sum is scaled by 2 / pitches, so that a chord stays within
// 2 x the peak: no clipping. Then the volume's gain; at full volume nothing is multiplied, so
// the square voice's samples are those of the synth alone, bit for bit.
#include <array>
#include <memory>

#include "music/constants.hpp"
#include "music/synth.hpp"
#include "music/voice.hpp"

namespace intervals::music {

class WaveVoice : public Voice {
 public:
  static constexpr std::size_t PITCHES = MAX_VOICES;  // pitches at once; more are not sounded

  explicit WaveVoice(std::uint32_t sample_rate, Shape shape = Shape::Square, int volume = DEFAULT_VOLUME);

  void render(std::span<const Pitch> pitches, float* out, std::size_t frames) override;
  // The whole state is the synths' phases and pitches and the gain: a plain copy.
  std::unique_ptr<Voice> make_twin() const override { return std::make_unique<WaveVoice>(*this); }
  void copy_to(Voice& twin) const override { static_cast<WaveVoice&>(twin) = *this; }

 private:
  float mix(std::span<const Pitch> pitches);

  std::array<Synth, PITCHES> synths_;  // the time base's side only
  float gain_;                          // of the volume, 0..1
};

}  // namespace intervals::music
