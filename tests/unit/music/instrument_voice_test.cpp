// An instrument voice turns the player's pitches into note-ons and note-offs on the samples where
// the square wave's tones begin and end, and pitches into MIDI keys bent to the exact frequency.
// The synthesizer is a recording stand-in behind the module's table: the real one renders in
// blocks of its own, which would hide an event a few samples off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "music/instrument_voice.hpp"
#include "music/voice_choice.hpp"
#include "music/voice_set.hpp"
#include "music/wave_voice.hpp"
#include "support/tick_samples.hpp"
#include "unit/music/music_rig.hpp"

namespace intervals::music {
namespace {

struct Event {
  enum Kind { On, Off, Bend } kind;
  std::uint64_t sample;  // samples rendered before it
  int channel;
  int value;  // the key, or the bend
  friend bool operator==(const Event&, const Event&) = default;
};

std::string to_string(const Event& e) {
  const char* kind = e.kind == Event::On ? "on" : e.kind == Event::Off ? "off" : "bend";
  return std::string(kind) + "@" + std::to_string(e.sample) + " ch" + std::to_string(e.channel) + " " +
         std::to_string(e.value);
}

// The stand-in: records every call with the sample it falls on, and renders a constant for
// each held note: its key's level (which differs from key to key, as a SoundFont's samples do)
// times its channel's volume and expression squared, as a SoundFont's default modulators have
// it.
struct Recorder {
  std::vector<Event> events;
  std::uint64_t rendered = 0;
  std::vector<std::pair<int, int>> held;  // channel, key
  std::array<int, 16> volume{}, expression{};
  bool closed = false;
  float level = 0.1f;
  float level_of(int key) const { return level * (1.0f + 0.3f * static_cast<float>(key % 5)); }
  float sample() const {
    float sum = 0.0f;
    for (auto [channel, key] : held) {
      const float v = static_cast<float>(volume[static_cast<std::size_t>(channel)]) / 127.0f;
      const float e = static_cast<float>(expression[static_cast<std::size_t>(channel)]) / 127.0f;
      sum += level_of(key) * v * v * e * e;
    }
    return sum;
  }
};

Recorder& of(void* s) { return *static_cast<Recorder*>(s); }

constexpr InstrumentModule RECORDING_MODULE = {
    INSTRUMENT_ABI,
    [](const char*, int, std::uint32_t, int*, char*, std::size_t) -> void* { return nullptr; },
    [](void* s, int channel, int key, int) {
      of(s).events.push_back({Event::On, of(s).rendered, channel, key});
      of(s).held.emplace_back(channel, key);
    },
    [](void* s, int channel, int key) {
      of(s).events.push_back({Event::Off, of(s).rendered, channel, key});
      std::erase(of(s).held, std::pair{channel, key});
    },
    [](void* s, int channel, int value) { of(s).events.push_back({Event::Bend, of(s).rendered, channel, value}); },
    [](void* s, int channel, int controller, int value) {
      if (controller == 7) of(s).volume.at(static_cast<std::size_t>(channel)) = value;
      if (controller == 11) of(s).expression.at(static_cast<std::size_t>(channel)) = value;
    },
    [](void* s) { of(s).held.clear(); },
    [](void* s, float* left, float* right, int frames) {
      for (int i = 0; i < frames; ++i) left[i] = right[i] = of(s).sample();
      of(s).rendered += static_cast<std::uint64_t>(frames);
    },
    [](void* s) { of(s).closed = true; },
};

// Renders `total` samples of what `queue` queues through `voice` (null: the square), in the
// uneven blocks an output asks for.
std::vector<float> render(Voice* voice, void (*queue)(Music&), std::size_t total) {
  MusicRig rig;
  rig.time_base.set_voice(voice);
  queue(rig.music);
  std::vector<float> out(total);
  const std::array<std::size_t, 4> blocks = {512, 77, 1024, 3};
  for (std::size_t done = 0, i = 0; done < total; ++i) {
    const std::size_t n = std::min(blocks[i % blocks.size()], total - done);
    rig.time_base.render(out.data() + done, n);
    done += n;
  }
  return out;
}

// Where the square wave starts and stops sounding: [begin, end) of each stretch of sound.
std::vector<std::pair<std::uint64_t, std::uint64_t>> sounding_stretches(const std::vector<float>& samples) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  bool on = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool now = samples[i] != 0.0f;
    if (now && !on) out.push_back({i, 0});
    if (!now && on) out.back().second = i;
    on = now;
  }
  if (on) out.back().second = samples.size();
  return out;
}

void example_two(Music& music) {
  music.sound_tone(32767, 40);       // the drill's pause before the notes
  music.play_music("mb l1o3co3e");  // example 2, queued without waiting
}

void chord_then_note(Music& music) {
  const std::array<std::uint16_t, 3> chord = {2259, 1807, 1506};  // C E G of octave 3
  music.play_music("mb");
  music.play_chord(chord, 2);
  music.play_music("l4o2a");
}

TEST(InstrumentVoice, NotesBeginAndEndOnTheSamplesOfTheSquaresTones) {
  struct Case {
    const char* name;
    void (*queue)(Music&);
    std::size_t pitches_at_once;
  };
  const std::vector<Case> cases = {{"the lesson's example 2 after its pause", example_two, 1},
                                   {"a chord of three, then a note", chord_then_note, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr std::size_t TOTAL = 48000 * 8;
    const auto square = sounding_stretches(render(nullptr, c.queue, TOTAL));
    ASSERT_FALSE(square.empty());
    Recorder recorder;
    {
      InstrumentVoice voice(RECORDING_MODULE, &recorder, 48000, DEFAULT_VOLUME);
      recorder.events.clear();  // the level measurement's own
      recorder.rendered = 0;
      render(&voice, c.queue, TOTAL);
    }
    EXPECT_TRUE(recorder.closed);
    std::vector<std::uint64_t> ons, offs;
    for (const Event& e : recorder.events) {
      if (e.kind == Event::On) ons.push_back(e.sample);
      if (e.kind == Event::Off) offs.push_back(e.sample);
    }
    // Each stretch of the square's sound is one note-on per pitch at its first sample and one
    // note-off per pitch at the sample after its last.
    std::vector<std::uint64_t> want_ons, want_offs;
    for (std::size_t i = 0; i < square.size(); ++i) {
      const std::size_t n = i == 0 ? c.pitches_at_once : 1;
      want_ons.insert(want_ons.end(), n, square[i].first);
      want_offs.insert(want_offs.end(), n, square[i].second);
    }
    EXPECT_EQ(ons, want_ons);
    EXPECT_EQ(offs, want_offs);
    // A note's bend is set on its channel just before it, and no two held notes share a channel.
    for (std::size_t i = 1; i < recorder.events.size(); ++i) {
      const Event& e = recorder.events[i];
      if (e.kind != Event::On) continue;
      const Event& before = recorder.events[i - 1];
      EXPECT_EQ(before.kind, Event::Bend) << to_string(e);
      EXPECT_EQ(before.channel, e.channel) << to_string(e);
      EXPECT_NE(e.channel, 9) << "the percussion channel";
    }
  }
}

TEST(InstrumentVoice, ReleasedNotesKeepTheirChannelsWhileTheNextOnesTakeOthers) {
  Recorder recorder;
  InstrumentVoice voice(RECORDING_MODULE, &recorder, 48000, DEFAULT_VOLUME);
  recorder.events.clear();
  render(&voice, [](Music& m) { m.play_music("mb l16 t255 cdefgabcdefgabcdefgab"); }, 48000 * 3);
  std::vector<int> channels;
  for (const Event& e : recorder.events)
    if (e.kind == Event::On) channels.push_back(e.channel);
  ASSERT_EQ(channels.size(), 21u);
  // Fifteen melodic channels in turn: a channel comes round again only after all the others.
  for (std::size_t i = 0; i < channels.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_NE(channels[i], 9) << "the percussion channel";
    for (std::size_t j = i + 1; j < std::min(channels.size(), i + 15); ++j) EXPECT_NE(channels[i], channels[j]);
  }
}

TEST(InstrumentVoice, EveryKeysLevelIsMatchedToTheSquareAndScaledByTheVolume) {
  struct Case {
    float module_level;
    int volume;
    double want;  // of a held note, as a fraction of the square's RMS
  };
  const std::vector<Case> cases = {{0.1f, 100, 1.0}, {0.8f, 100, 1.0}, {0.1f, 50, 0.25}, {0.1f, 0, 0.0}};
  // Keys of each level the stand-in has (key % 5), low and high, and a tone beyond the notes;
  // whole notes one after the other, each measured in the middle of its sound.
  const std::vector<std::string> notes = {"o0c", "o1c+", "o3c", "o3d", "o4d+", "o6b"};
  std::string music = "mb l1";
  for (const std::string& note : notes) music += note;
  static std::string queued;
  queued = music;
  for (const Case& c : cases) {
    SCOPED_TRACE("module level " + std::to_string(c.module_level) + ", volume " + std::to_string(c.volume));
    Recorder recorder;
    recorder.level = c.module_level;
    InstrumentVoice voice(RECORDING_MODULE, &recorder, 48000, c.volume);
    const auto queue = [](Music& m) { m.play_music(queued); };
    const auto out = render(&voice, queue, 48000 * 13);
    const auto square = render(nullptr, queue, 48000 * 13);
    for (std::size_t i = 0; i < notes.size(); ++i) {
      SCOPED_TRACE(notes[i]);
      // Whole notes of 1165 fast ticks from fast tick 1; a stretch in the middle of each sound.
      const std::size_t middle = test::sample_of_tick(1 + 510 + 1165 * i, 48000);
      double sum = 0.0;
      for (std::size_t j = middle; j < middle + 4800; ++j) sum += double(square[j]) * square[j];
      const double square_rms = std::sqrt(sum / 4800);
      // The stand-in holds one level while the note sounds: the square's RMS there (a little
      // below SYNTH_LEVEL, the less the higher), within 2 %.
      EXPECT_NEAR(std::fabs(out[middle]), c.want * square_rms, 0.02 * square_rms);
    }
  }
}

TEST(KeyAndBend, EachDivisorIsTheNearestKeyBentToItsExactFrequency) {
  struct Case {
    const char* name;
    std::uint16_t divisor;
    KeyAndBend want;
  };
  // bend = 8192 + 4096 x (12 log2(f / 440) + 69 - key)
  const std::vector<Case> cases = {
      {"A of octave 2, 440.13 Hz", 2711, {69, 8212}},
      {"C of octave 3, 528.19 Hz, a sixth of a semitone sharp", 2259, {72, 8858}},
      {"F sharp of octave 0, 93.50 Hz, as sharp as just intonation gets", 12761, {42, 8957}},
      {"B of octave 6, 7954.55 Hz", 150, {119, 8661}},
      {"the lowest tone, 37 Hz", 32248, {26, 8754}},
      {"the rest pitch: no note", REST_DIVISOR, {-1, 8192}},
      {"the output off: no note", TONE_OFF, {-1, 8192}},
      {"the highest key, 12559.81 Hz", 95, {127, 8282}},
      {"just above it, 13558.89 Hz: key 128 is no key", 88, {-1, 8192}},
      {"above the highest key (12.5 kHz and up)", 37, {-1, 8192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyAndBend got = key_and_bend(c.divisor);
    EXPECT_EQ(got.key, c.want.key);
    EXPECT_NEAR(got.bend, c.want.bend, 1);
    if (got.key >= 0) {
      // Sounded back: the key's equal-tempered frequency bent by the value lands within a cent.
      const double hz = 440.0 * std::pow(2.0, (got.key - 69 + (got.bend - 8192) / 4096.0) / 12.0);
      EXPECT_NEAR(1200.0 * std::log2(hz / (1193182.0 / c.divisor)), 0.0, 1.0);
    }
  }
}

TEST(VoiceChoice, NamesReadBackAndTheRestAreRefused) {
  struct Case {
    const char* text;
    bool accepted;
    VoiceKind kind;
    int program;
    const char* name;  // as voice_name gives it back
  };
  const std::vector<Case> cases = {
      {"square", true, VoiceKind::Wave, 0, "square"},      {"sine", true, VoiceKind::Wave, 0, "sine"},
      {"triangle", true, VoiceKind::Wave, 0, "triangle"},  {"piano", true, VoiceKind::Instrument, 0, "piano"},
      {"flute", true, VoiceKind::Instrument, 73, "flute"}, {"gm:1", true, VoiceKind::Instrument, 0, "piano"},
      {"gm:128", true, VoiceKind::Instrument, 127, "gm:128"}, {"gm:2", true, VoiceKind::Instrument, 1, "gm:2"},
      {"gm:0", false, VoiceKind::Wave, 0, ""},             {"gm:129", false, VoiceKind::Wave, 0, ""},
      {"gm:01", false, VoiceKind::Wave, 0, ""},            {"gm:", false, VoiceKind::Wave, 0, ""},
      {"Piano", false, VoiceKind::Wave, 0, ""},            {"", false, VoiceKind::Wave, 0, ""},
      {"gm:+5", false, VoiceKind::Wave, 0, ""},            {"saw", false, VoiceKind::Wave, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const auto got = parse_voice(c.text);
    ASSERT_EQ(got.has_value(), c.accepted);
    if (!got) continue;
    EXPECT_EQ(got->kind, c.kind);
    if (c.kind == VoiceKind::Instrument) {
      EXPECT_EQ(got->program, c.program);
    }
    EXPECT_EQ(voice_name(*got), c.name);
    EXPECT_EQ(parse_voice(voice_name(*got)), got);
  }
}

// A synthesizer's state cannot be copied: the time base then never renders ahead with it, alone
// or in a set of voices, and the render thread keeps its short path.
TEST(InstrumentVoice, CannotBeRenderedAhead) {
  Recorder recorder;
  auto voice = std::make_unique<InstrumentVoice>(RECORDING_MODULE, &recorder, 48000, DEFAULT_VOLUME);
  EXPECT_EQ(voice->make_twin(), nullptr);
  MusicRig rig;
  rig.time_base.set_voice(voice.get());
  EXPECT_FALSE(rig.time_base.can_render_ahead());
#ifndef NDEBUG
  std::array<float, 64> out{};
  EXPECT_DEATH(rig.time_base.render_ahead(out.data(), out.size()), "can_render_ahead");
#endif
  std::vector<std::unique_ptr<Voice>> one;
  one.push_back(std::move(voice));
  VoiceSet set(std::move(one));
  rig.time_base.set_voice(&set);
  EXPECT_FALSE(rig.time_base.can_render_ahead());
  rig.time_base.set_voice(nullptr);
}

}  // namespace
}  // namespace intervals::music
