#include "music/instrument_voice.hpp"

#include <algorithm>
#include <cmath>

#include "music/constants.hpp"
#include "music/synth.hpp"

namespace intervals::music {

namespace {

constexpr int DRUM_CHANNEL = 9;  // General MIDI's percussion: never given a note
constexpr int MIDI_CHANNELS = 16;
constexpr int BEND_CENTRE = 8192;
constexpr double BEND_PER_SEMITONE = 4096.0;  // 8192 for the 2-semitone range
constexpr std::size_t BLOCK_FRAMES = 1024;    // the most samples asked of the module at once
// The held note of the level measurement: C of octave 3 (528.19 Hz).
constexpr std::uint16_t LEVEL_DIVISOR = NOTE_DIVISORS[0] >> 3;
// After the measurement the synth is silenced and rendered a little longer, so that nothing of
// it is left for the run.
constexpr std::size_t SETTLE_FRAMES = 4096;

bool audible(std::uint16_t divisor) { return divisor != TONE_OFF && divisor != REST_DIVISOR; }

}  // namespace

KeyAndBend key_and_bend(std::uint16_t divisor) {
  if (!audible(divisor)) return {};
  const double hz = static_cast<double>(TIMER_INPUT_HZ) / divisor;
  const double semitones = 69.0 + 12.0 * std::log2(hz / 440.0);  // MIDI key 69 is A 440 Hz
  const long key = std::lround(semitones);
  if (key < 0 || key > 127) return {};
  const long bend = BEND_CENTRE + std::lround((semitones - static_cast<double>(key)) * BEND_PER_SEMITONE);
  return {static_cast<int>(key), static_cast<int>(std::clamp(bend, 0L, 16383L))};
}

InstrumentVoice::InstrumentVoice(const InstrumentModule& module, void* synth, std::uint32_t sample_rate,
                                 int volume)
    : module_(module), synth_(synth), left_(BLOCK_FRAMES), right_(BLOCK_FRAMES) {
  (void)sample_rate;  // the module renders at the rate it was opened with
  level_gain_ = measure_level();
  gain_ = level_gain_ * volume_gain(volume);
}

InstrumentVoice::~InstrumentVoice() { module_.close(synth_); }

float InstrumentVoice::measure_level() {
  const KeyAndBend note = key_and_bend(LEVEL_DIVISOR);
  module_.pitch_bend(synth_, 0, note.bend);
  module_.note_on(synth_, 0, note.key, VELOCITY);
  std::vector<float> held(LEVEL_FRAMES);
  render_module(held.data(), held.size(), 1.0f);
  module_.note_off(synth_, 0, note.key);
  module_.silence(synth_);
  std::vector<float> settle(SETTLE_FRAMES);
  render_module(settle.data(), settle.size(), 1.0f);
  double sum = 0.0;
  for (float x : held) sum += static_cast<double>(x) * x;
  const double rms = std::sqrt(sum / static_cast<double>(held.size()));
  // A preset that does not sound at this key keeps its own level rather than an endless gain.
  if (rms < 1e-6) return 1.0f;
  return static_cast<float>(SYNTH_LEVEL / rms);
}

void InstrumentVoice::change(Sounding& s, std::uint16_t divisor) {
  if (s.channel >= 0) module_.note_off(synth_, s.channel, s.key);
  s = Sounding{divisor, -1, 0};
  const KeyAndBend note = key_and_bend(divisor);
  if (note.key < 0) return;
  const int channel = next_channel_;
  next_channel_ = (next_channel_ + 1) % MIDI_CHANNELS;
  if (next_channel_ == DRUM_CHANNEL) next_channel_ = DRUM_CHANNEL + 1;
  module_.pitch_bend(synth_, channel, note.bend);
  module_.note_on(synth_, channel, note.key, VELOCITY);
  s.channel = channel;
  s.key = note.key;
}

void InstrumentVoice::render(std::span<const std::uint16_t> pitches, float* out, std::size_t frames) {
  // Every note that ends, then every note that begins: a chord's notes start together.
  for (std::size_t v = 0; v < PITCHES; ++v) {
    const std::uint16_t d = v < pitches.size() ? pitches[v] : TONE_OFF;
    Sounding& s = sounding_[v];
    if (d != s.divisor && s.channel >= 0) {
      module_.note_off(synth_, s.channel, s.key);
      s.channel = -1;
    }
  }
  for (std::size_t v = 0; v < PITCHES; ++v) {
    const std::uint16_t d = v < pitches.size() ? pitches[v] : TONE_OFF;
    if (d != sounding_[v].divisor) change(sounding_[v], d);
  }
  render_module(out, frames, gain_);
}

void InstrumentVoice::render_module(float* out, std::size_t frames, float gain) {
  const float half = 0.5f * gain;
  while (frames > 0) {
    const std::size_t n = std::min(frames, BLOCK_FRAMES);
    module_.render(synth_, left_.data(), right_.data(), static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp((left_[i] + right_[i]) * half, -1.0f, 1.0f);
    out += n;
    frames -= n;
  }
}

}  // namespace intervals::music
