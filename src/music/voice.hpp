#pragma once
// The sound the time base renders the player's pitches in: the square wave (the lesson's own),
// a sine or a triangle (wave_voice.hpp), or a General MIDI instrument (instrument_voice.hpp).
//
// The time base calls render() once for every stretch of samples between two fast ticks, with
// the pitches in force throughout that stretch, so a voice sees each change of pitch at the
// sample on which its fast tick falls. A voice changes nothing of the timing: what the player
// sounds and when is the player's alone.
//
// On the time base's side only: render() never locks, allocates or blocks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "music/pitch.hpp"

namespace intervals::music {

class Voice {
 public:
  virtual ~Voice() = default;
  // `frames` mono samples into `out`, within -1..1. `pitches[0]` is what the tone output
  // sounds (a divisor, REST_DIVISOR or TONE_OFF, with its exact frequency where it has one);
  // the others the pitches sounding with it, TONE_OFF where none.
  virtual void render(std::span<const Pitch> pitches, float* out, std::size_t frames) = 0;

  // Rendering ahead (TimeBase::begin_ahead). make_twin: a voice of the same kind that copy_to
  // can give this one's state, so that it renders what this one would from there; made before
  // the run (it allocates). Null, the default, where the state cannot be copied (an
  // instrument's synthesizer). copy_to takes a twin this voice made; it never locks,
  // allocates or blocks.
  virtual std::unique_ptr<Voice> make_twin() const { return nullptr; }
  virtual void copy_to(Voice& /*twin*/) const {}
};

// Amplitude factor of a volume setting 0..100: 100 is the voice's full level (1, exactly), 0
// silence; in between the square of the fraction, so that equal steps sound roughly equal
// (50 is about -12 dB).
constexpr float volume_gain(int volume) {
  const float f = static_cast<float>(volume) / 100.0f;
  return volume >= 100 ? 1.0f : volume <= 0 ? 0.0f : f * f;
}

inline constexpr int DEFAULT_VOLUME = 100;
inline constexpr int MAX_VOLUME = 100;

}  // namespace intervals::music
