// The time base and the synth: fast ticks from whole-number sample arithmetic, the samples on
// which phases begin and end, pitch, silence, and the clock tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "music/synth.hpp"
#include "support/tick_samples.hpp"
#include "unit/music/music_rig.hpp"

namespace intervals::music {
namespace {

using test::sample_of_tick;

void queue_tune(Music& music) {
  music.play_music("mb t200 l16 o4 c d e ml f g ms a b p16 o5 c mn l32 c+ d- e");
  music.sound_tone(440, 3);
  music.play_music("l8 o2 a");
}

std::vector<float> render_in_chunks(std::size_t total, const std::vector<std::size_t>& chunks) {
  MusicRig rig;
  queue_tune(rig.music);
  std::vector<float> out(total, -2.0f);
  std::size_t done = 0;
  for (std::size_t i = 0; done < total; ++i) {
    const std::size_t n = std::min(chunks[i % chunks.size()], total - done);
    rig.time_base.render(out.data() + done, n);
    done += n;
  }
  return out;
}

TEST(TimeBase, UnevenCallbackSizesGiveTheSameSamples) {
  const std::size_t total = 48000 * 3;
  const auto whole = render_in_chunks(total, {total});
  const std::vector<std::vector<std::size_t>> patterns = {{1}, {7, 255, 1, 1000, 3}, {512}, {4096, 17}};
  for (const auto& pattern : patterns) {
    SCOPED_TRACE("first chunk " + std::to_string(pattern.front()) + ", " + std::to_string(pattern.size()) +
                 " sizes");
    EXPECT_TRUE(render_in_chunks(total, pattern) == whole);
  }
  EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](float s) { return s != 0.0f; }));
}

TEST(TimeBase, FastTicksFollowTheSampleCountWithoutDrift) {
  for (std::uint32_t rate : {48000u, 44100u, 8000u, 96000u}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    MusicRig rig(rate);
    std::uint64_t samples = 0;
    const std::vector<std::size_t> chunks = {511, 1, 4096, 3333};
    std::vector<float> buffer(4096);
    for (std::size_t i = 0; samples < std::uint64_t{rate} * 600; ++i) {  // ten minutes
      const std::size_t n = chunks[i % chunks.size()];
      rig.time_base.render(i % 2 ? buffer.data() : nullptr, n);  // with and without sound
      samples += n;
    }
    EXPECT_EQ(rig.time_base.fast_ticks(), test::fast_ticks_after(samples, rate));
  }
}

// At a rate with no factor 41 or 14551 (1193182 = 2 x 41 x 14551), a fast tick's moment falls
// exactly on a sample's start only every 596591 ticks, 1024 s: that tick takes effect from that
// very sample, not one later.
TEST(TimeBase, ATickThatFallsOnASampleStartTakesEffectFromThatSample) {
  for (std::uint32_t rate : {8000u, 48000u}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    MusicRig rig(rate);
    const std::uint64_t boundary_sample = std::uint64_t{1024} * rate;
    for (std::uint64_t done = 0; done < boundary_sample;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, boundary_sample - done));
      rig.time_base.render(nullptr, n);
      done += n;
    }
    EXPECT_EQ(rig.time_base.fast_ticks(), 596590u);  // samples 0 .. boundary - 1
    rig.time_base.render(nullptr, 1);
    EXPECT_EQ(rig.time_base.fast_ticks(), 596591u);
  }
}

TEST(TimeBase, PhasesBeginAndEndOnTheSampleOfTheirFastTick) {
  for (std::uint32_t rate : {48000u, 44100u, 8000u}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    MusicRig rig(rate);
    // c sounds on ticks 1..128, its gap and the rest are silent until d sounds on 291..418.
    rig.music.play_music("mb l8 c p8 d");
    std::vector<float> out(sample_of_tick(500, rate));
    rig.time_base.render(out.data(), out.size());

    const std::size_t c_on = sample_of_tick(1, rate), c_off = sample_of_tick(128, rate);
    const std::size_t d_on = sample_of_tick(291, rate), d_off = sample_of_tick(418, rate);
    auto silent = [&](std::size_t from, std::size_t to) {
      return std::all_of(out.begin() + from, out.begin() + to, [](float s) { return s == 0.0f; });
    };
    // Within a tone, exact zeros happen only where an edge falls on a sample: never two in a row.
    auto sounding = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from + 1; i < to; ++i)
        if (out[i] == 0.0f && out[i - 1] == 0.0f) return false;
      return true;
    };
    EXPECT_TRUE(silent(0, c_on));
    EXPECT_EQ(out[c_on], SYNTH_LEVEL / 2);  // the onset is half the rising edge
    EXPECT_TRUE(sounding(c_on, c_off));
    EXPECT_NE(out[c_off - 1], 0.0f);
    EXPECT_TRUE(silent(c_off, d_on));  // gap and rest are exact silence
    EXPECT_EQ(out[d_on], SYNTH_LEVEL / 2);
    EXPECT_TRUE(sounding(d_on, d_off));
    EXPECT_TRUE(silent(d_off, out.size()));  // the output is off
  }
}

// Upward zero crossings, interpolated between samples, over the steady part of one tone.
double measured_frequency(const std::vector<float>& out, std::uint32_t rate) {
  std::vector<double> crossings;
  for (std::size_t i = 1; i < out.size(); ++i)
    if (out[i - 1] < 0.0f && out[i] >= 0.0f)
      crossings.push_back(static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i]));
  if (crossings.size() < 3) return 0.0;
  return static_cast<double>(crossings.size() - 2) * rate / (crossings[crossings.size() - 2] - crossings[0]);
}

TEST(Synth, PitchIsTheTimerInputDividedByTheDivisor) {
  struct Row {
    const char* text;
    std::uint16_t divisor;
  };
  const std::vector<Row> rows = {
      {"mb l1 o3 c", 2259}, {"mb l1 o4 c", 1129}, {"mb l1 n1", 18078}, {"mb l1 o6 b", 150},
      {"mb l1 o2 b-", 2555}, {"mb l1 o1 f", 6779}, {"mb l1 n84 ", 150},
  };
  for (std::uint32_t rate : {48000u, 44100u}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.text) + " at " + std::to_string(rate));
      MusicRig rig(rate);
      rig.music.play_music(row.text);
      std::vector<float> out(sample_of_tick(1000, rate));  // within the 1020-tick sound
      rig.time_base.render(out.data(), out.size());
      const double expected = test::hz_of_divisor(row.divisor);
      std::vector<float> steady(out.begin() + static_cast<long>(sample_of_tick(2, rate)), out.end());
      EXPECT_NEAR(measured_frequency(steady, rate), expected, expected * 0.0005);
      const float peak = *std::max_element(out.begin(), out.end());
      EXPECT_LE(peak, SYNTH_LEVEL);
      EXPECT_GE(peak, SYNTH_LEVEL * 0.9f);
    }
  }
}

TEST(Synth, TheHighestDivisorsBelowNyquistStillSoundAndThoseAboveAreSilent) {
  struct Row {
    std::int16_t frequency;
    bool audible;  // at 48000 samples per second
  };
  // 1193182 div f: 19886 Hz -> 60 (19886.4 Hz), 23000 Hz -> 51 (23395.7 Hz), 25000 Hz -> 47
  // (25386.9 Hz, above 24000), 32000 Hz -> 37, 32767 Hz -> the rest divisor.
  const std::vector<Row> rows = {{19886, true}, {23000, true}, {25000, false}, {32000, false}, {32767, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE("frequency " + std::to_string(row.frequency));
    MusicRig rig;
    rig.music.sound_tone(row.frequency, 10);
    std::vector<float> out(sample_of_tick(300, 48000));
    rig.time_base.render(out.data(), out.size());
    const bool any = std::any_of(out.begin(), out.end(), [](float s) { return s != 0.0f; });
    EXPECT_EQ(any, row.audible);
    if (row.audible) {
      const double expected = static_cast<double>(TIMER_INPUT_HZ) / (TIMER_INPUT_HZ / row.frequency);
      EXPECT_NEAR(measured_frequency(out, 48000), expected, expected * 0.0005);
    }
  }
}

// Magnitude of the component at `hz` (a Goertzel filter over the whole span), relative to the
// span's length.
double magnitude_at(const std::vector<float>& span, double hz, std::uint32_t rate) {
  const double w = 2.0 * M_PI * hz / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float x : span) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - coefficient * s1 * s2) / static_cast<double>(span.size());
}

// The `n` strongest spectral peaks between 100 and 1200 Hz, at 1 Hz steps, lowest first; fewer
// when the span has fewer.
std::vector<int> strongest_peaks(const std::vector<float>& span, std::uint32_t rate, std::size_t n) {
  std::vector<double> m;
  for (int hz = 100; hz <= 1200; ++hz) m.push_back(magnitude_at(span, hz, rate));
  std::vector<std::pair<double, int>> peaks;
  for (std::size_t i = 1; i + 1 < m.size(); ++i)
    if (m[i] > m[i - 1] && m[i] >= m[i + 1]) peaks.emplace_back(m[i], static_cast<int>(i) + 100);
  std::sort(peaks.rbegin(), peaks.rend());
  std::vector<int> found;
  for (std::size_t i = 0; i < std::min(n, peaks.size()); ++i) found.push_back(peaks[i].second);
  std::sort(found.begin(), found.end());
  return found;
}

// Every voice of an entry sounds at its own pitch; the sum never clips, and a chord of more
// than two voices stays within what two voices reach.
TEST(TimeBase, EveryVoiceOfAChordSoundsAndTheSumStaysWithinTwoVoicesLevel) {
  // o2 c with o2 g (a fifth), o2 e with o3 e (an octave), o3 c with o3 c# (a half step),
  // C E G (a triad), C E G C (four voices), one voice alone.
  const std::vector<std::vector<std::uint16_t>> rows = {
      {3013 * 3 / 2, 3013}, {3615, 1807}, {2259, 2127}, {4519, 3615, 3013}, {4519, 3615, 3013, 2259}, {3013}};
  for (std::uint32_t rate : {48000u, 44100u}) {
    for (const std::vector<std::uint16_t>& chord : rows) {
      std::string name;
      for (std::uint16_t d : chord) name += std::to_string(d) + " ";
      SCOPED_TRACE(name + "at " + std::to_string(rate));
      MusicRig rig(rate);
      rig.music.play_music("mb");
      rig.music.play_chord(chord, 1);  // 1020 fast ticks of sound, 1.75 s
      std::vector<float> out(sample_of_tick(1000, rate));
      rig.time_base.render(out.data(), out.size());
      const std::vector<float> steady(out.begin() + static_cast<long>(sample_of_tick(100, rate)), out.end());
      std::vector<int> expected;
      for (std::uint16_t d : chord) expected.push_back(static_cast<int>(std::lround(double(TIMER_INPUT_HZ) / d)));
      std::sort(expected.begin(), expected.end());
      const std::vector<int> found = strongest_peaks(steady, rate, chord.size());
      ASSERT_EQ(found.size(), expected.size());
      for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 1) << "voice " << i;
      const auto [lowest, highest] = std::minmax_element(out.begin(), out.end());
      const float reach = chord.size() == 1 ? SYNTH_LEVEL : 2 * SYNTH_LEVEL;
      EXPECT_LE(*highest, reach);
      EXPECT_GE(*lowest, -reach);
      EXPECT_GT(*highest, reach * 0.75f) << "the voices add up";
    }
  }
}

TEST(TimeBase, ChordsStayWithinFullScaleAtTheHighestPitches) {
  // Divisors just above the Nyquist cut-off, where PolyBLEP edges overlap most.
  const std::vector<std::vector<std::uint16_t>> rows = {{50, 51}, {50, 51, 52}, {50, 51, 52, 53}};
  for (const std::vector<std::uint16_t>& chord : rows) {
    SCOPED_TRACE(std::to_string(chord.size()) + " voices");
    MusicRig rig;
    rig.music.play_music("mb");
    rig.music.play_chord(chord, 1);
    std::vector<float> out(sample_of_tick(1000, 48000));
    rig.time_base.render(out.data(), out.size());
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.0f);
    EXPECT_LT(peak, 1.0f);
  }
}

// A single-voice note played as a chord of one gives the samples of the same note from a music
// string: the further voices add nothing, not even rounding.
TEST(TimeBase, AChordOfOneVoiceRendersExactlyAsTheNote) {
  MusicRig string_rig, chord_rig;
  string_rig.music.play_music("mb l1 o2 g");
  chord_rig.music.play_music("mb");
  chord_rig.music.play_chord(std::array<std::uint16_t, 1>{NOTE_DIVISORS[7] >> 2}, 1);
  std::vector<float> a(sample_of_tick(1200, 48000)), b(a.size());
  string_rig.time_base.render(a.data(), a.size());
  chord_rig.time_base.render(b.data(), b.size());
  EXPECT_EQ(a, b);
}

// The clock tick counts the timer event down once every 32 fast ticks, music or not.
TEST(TimeBase, TheClockTickKeepsItsRateWhetherOrNotMusicPlays) {
  for (bool music : {false, true}) {
    SCOPED_TRACE(music ? "with music" : "without music");
    MusicRig rig;
    rig.timer.on_timer(1000 / TIMER_TICKS_PER_SECOND, [] {});
    rig.timer.timer_on();
    if (music) rig.music.play_music("mb l1 c d e f g a b");
    std::vector<float> buffer(1000);
    for (int chunk = 0; chunk < 300; ++chunk) {
      rig.time_base.render(buffer.data(), buffer.size() - static_cast<std::size_t>(chunk % 7));
      ASSERT_EQ(rig.timer.snapshot().remaining_ticks, 1000u - rig.time_base.fast_ticks() / 32)
          << "after " << rig.time_base.fast_ticks() << " fast ticks";
    }
  }
}

TEST(TimeBase, TheClockTickWakesTheWaiterWhenTheTimerEventFallsDue) {
  // Delivered at once, each expiry makes the event due again; left undelivered, it is due
  // from the first on, and the later expiries change nothing a waiter waits for.
  struct Row {
    const char* name;
    bool delivered;
    std::vector<std::uint64_t> wakes;
  };
  const std::vector<Row> rows = {
      {"each expiry delivered", true, {96, 192, 288}},
      {"none delivered", false, {96}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MusicRig rig;
    WakeRecorder recorder(rig.time_base);
    rig.timer.on_timer(3 / TIMER_TICKS_PER_SECOND, [] {});
    rig.timer.timer_on();
    for (int i = 0; i < 300; ++i) {
      rig.time_base.step_fast_tick();
      if (row.delivered) rig.timer.poll_events();
    }
    EXPECT_EQ(recorder.wakes, row.wakes);
  }
}

}  // namespace
}  // namespace intervals::music
