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
constexpr int MAX_EXPRESSION = 127;
// The limiter: the highest |sample| it lets through, and its gain's recovery per sample (a time
// constant of 50 ms at 48000 Hz).
constexpr float LIMITER_CEILING = 0.98f;
constexpr float LIMITER_RELEASE = 1.0f / 2400.0f;
constexpr int LEVEL_STEPS = 4;  // of the level measurement through the limiter
constexpr std::size_t BLOCK_FRAMES = 1024;    // the most samples asked of the module at once
// After each measured note the synth is silenced and rendered a little longer, so that nothing
// of it is left for the next or for the run.
constexpr std::size_t SETTLE_FRAMES = 1024;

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
  measure_levels();
  gain_ = level_gain_ * volume_gain(volume);
}

InstrumentVoice::~InstrumentVoice() { module_.close(synth_); }

namespace {

// The limiter over one block: the gain drops at once to what the block's peak allows and comes
// back with LIMITER_RELEASE, never above what the block allows.
void limit_block(float* x, std::size_t n, float& gain) {
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
  const float allowed = peak > LIMITER_CEILING ? LIMITER_CEILING / peak : 1.0f;
  for (std::size_t i = 0; i < n; ++i) {
    gain = std::min(allowed, gain + (1.0f - gain) * LIMITER_RELEASE);
    x[i] *= gain;
  }
}

// The RMS of `held` scaled by `gain` and limited in the blocks the time base gives a voice (the
// samples between two fast ticks: 82 or 83 at 48000 Hz).
double limited_rms(const std::vector<float>& held, double gain, std::vector<float>& scratch) {
  constexpr std::size_t TICK_FRAMES = 82;
  scratch.resize(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) scratch[i] = static_cast<float>(held[i] * gain);
  float limiter = 1.0f;
  for (std::size_t i = 0; i < scratch.size(); i += TICK_FRAMES)
    limit_block(scratch.data() + i, std::min(TICK_FRAMES, scratch.size() - i), limiter);
  double sum = 0.0;
  for (float x : scratch) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(scratch.size()));
}

}  // namespace

// The gain that brings a held note of `key` to the square's RMS after the limiter; 0 when the
// preset does not sound it.
double InstrumentVoice::held_gain(int key) {
  module_.pitch_bend(synth_, 0, BEND_CENTRE);
  module_.expression(synth_, 0, MAX_EXPRESSION);
  module_.note_on(synth_, 0, key, VELOCITY);
  std::vector<float> held(LEVEL_FRAMES);
  render_module(held.data(), held.size(), 1.0f, Limit::None);
  module_.note_off(synth_, 0, key);
  // Nothing of the note is left for the next measurement or the run.
  module_.silence(synth_);
  std::vector<float> scratch(SETTLE_FRAMES);
  render_module(scratch.data(), SETTLE_FRAMES, 1.0f, Limit::None);
  double sum = 0.0;
  for (float x : held) sum += static_cast<double>(x) * x;
  const double rms = std::sqrt(sum / static_cast<double>(held.size()));
  if (rms < 1e-6) return 0.0;
  // The limiter takes away only where the peaks pass the ceiling: a few steps of the ratio
  // still missing bring the RMS there (it grows with the gain, more slowly the more is limited).
  double gain = SYNTH_LEVEL / rms;
  for (int step = 0; step < LEVEL_STEPS; ++step) gain *= SYNTH_LEVEL / limited_rms(held, gain, scratch);
  return gain;
}

// Each key's gain to the square's RMS is split into one gain for the voice (the largest, that of
// the quietest key) and an attenuation per key by its channel's expression: amplitude goes with
// (expression / 127) squared, so the expression is 127 x the square root of the attenuation.
void InstrumentVoice::measure_levels() {
  std::array<double, 128> gain{};  // by key; 0: silent, not measured
  double loudest_gain = 0.0;
  for (int key = LOWEST_MEASURED_KEY; key <= HIGHEST_MEASURED_KEY; ++key) {
    // A key the preset does not sound keeps the voice's gain rather than an endless one.
    const double g = held_gain(key);
    gain[static_cast<std::size_t>(key)] = g;
    loudest_gain = std::max(loudest_gain, g);
  }
  expression_.fill(MAX_EXPRESSION);
  if (loudest_gain == 0.0) return;
  level_gain_ = static_cast<float>(loudest_gain);
  for (int key = LOWEST_MEASURED_KEY; key <= HIGHEST_MEASURED_KEY; ++key) {
    const double g = gain[static_cast<std::size_t>(key)];
    if (g == 0.0) continue;
    expression_[static_cast<std::size_t>(key)] =
        static_cast<int>(std::lround(MAX_EXPRESSION * std::sqrt(g / loudest_gain)));
  }
  // Keys beyond the measured ones (tones of any frequency) take their nearest measured key's.
  for (int key = 0; key < LOWEST_MEASURED_KEY; ++key)
    expression_[static_cast<std::size_t>(key)] = expression_[LOWEST_MEASURED_KEY];
  for (int key = HIGHEST_MEASURED_KEY + 1; key < 128; ++key)
    expression_[static_cast<std::size_t>(key)] = expression_[HIGHEST_MEASURED_KEY];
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
  module_.expression(synth_, channel, expression_[static_cast<std::size_t>(note.key)]);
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
  render_module(out, frames, gain_, Limit::WithinOne);
}

// The run's samples are kept within -1..1 by a limiter that needs no delay: each block of the
// module's is rendered whole before it is handed on, so its peak is known before its first
// sample leaves. The gain drops at once to what the block's peak allows and comes back with
// LIMITER_RELEASE, never above what the block allows: no sample passes the ceiling, and a
// piano's attack (peaks some 10 dB above its held-note RMS) is not clipped.
void InstrumentVoice::render_module(float* out, std::size_t frames, float gain, Limit limit) {
  const float half = 0.5f * gain;
  while (frames > 0) {
    const std::size_t n = std::min(frames, BLOCK_FRAMES);
    module_.render(synth_, left_.data(), right_.data(), static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) out[i] = (left_[i] + right_[i]) * half;
    if (limit == Limit::WithinOne) limit_block(out, n, limiter_gain_);
    out += n;
    frames -= n;
  }
}

}  // namespace intervals::music
