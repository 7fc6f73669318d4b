// Rendering ahead on a copy of the time base's state: with no change by the lesson, the copy's
// samples are render()'s bit for bit, whatever the blocks; the lesson's changes that make them
// wrong are seen; and the copy steps nothing of the lesson's time.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "music/pitch.hpp"
#include "music/wave_voice.hpp"
#include "support/tick_samples.hpp"
#include "unit/music/music_rig.hpp"

namespace intervals::music {
namespace {

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t TWO_SECONDS = 2 * RATE;

// `total` samples of `render(out, n)` in blocks cycling through `blocks`.
std::vector<float> in_blocks(std::size_t total, const std::vector<std::size_t>& blocks,
                             const std::function<void(float*, std::size_t)>& render) {
  std::vector<float> out(total, -2.0f);
  for (std::size_t done = 0, i = 0; done < total; ++i) {
    const std::size_t n = std::min(blocks[i % blocks.size()], total - done);
    render(out.data() + done, n);
    done += n;
  }
  return out;
}

bool any_sound(const std::vector<float>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](float s) { return s != 0.0f; });
}

// A tune with gaps (normal and staccato), legato, rests, a tone and a chord.
void queue_tune(Music& music) {
  music.play_music("mb t200 l16 o4 c d e ml f g ms a b p16 o5 c mn l32 c+ d- e p8");
  music.sound_tone(440, 3);
  music.play_music("l8 o2 a p4 o3 c");
}

// A chord and a harmonic interval in equal temperament, each pitch with its exact frequency.
void queue_tempered_chords(Music& music) {
  music.set_tuning(EQUAL_TUNING);
  const std::array<Pitch, 4> chord = {tuned_pitch(0, 3, EQUAL_TUNING), tuned_pitch(4, 3, EQUAL_TUNING),
                                      tuned_pitch(7, 3, EQUAL_TUNING), tuned_pitch(0, 4, EQUAL_TUNING)};
  music.play_music("mb t120");
  music.play_chord(std::span<const Pitch>(chord.data(), 4), 4);
  music.play_chord(std::span<const Pitch>(chord.data() + 1, 2), 8);
  music.play_music("o4 l8 e g");
}

struct SameRow {
  const char* name;
  Shape shape;
  int volume;
  std::function<void(Music&)> before;  // queued before the real time base renders
  std::size_t rendered;                // samples render() gives before the copy is made
  std::function<void(Music&)> at_copy;  // the lesson's last changes, just before the copy
};

// The copy made at sample `rendered`, then 3 s of it in uneven blocks, against the next 3 s of
// render() in others.
TEST(RenderAhead, GivesRendersSamplesBitForBit) {
  const auto nothing = [](Music&) {};
  const std::vector<SameRow> rows = {
      {"a tune with gaps and rests, square, mid-note", Shape::Square, DEFAULT_VOLUME, queue_tune, 7777, nothing},
      {"the same tune, sine", Shape::Sine, DEFAULT_VOLUME, queue_tune, 7777, nothing},
      {"the same tune, triangle at half volume", Shape::Triangle, 50, queue_tune, 12001, nothing},
      {"tempered chords of four and two voices", Shape::Square, DEFAULT_VOLUME, queue_tempered_chords, 5003,
       nothing},
      {"tempered chords, sine", Shape::Sine, DEFAULT_VOLUME, queue_tempered_chords, 5003, nothing},
      {"the player starting from idle with entries queued", Shape::Square, DEFAULT_VOLUME, nothing, 0, queue_tune},
      {"idle with nothing queued", Shape::Triangle, DEFAULT_VOLUME, nothing, 1000, nothing},
      {"a stop posted, not yet ticked", Shape::Square, DEFAULT_VOLUME, queue_tune, 20000,
       [](Music& m) { m.sound_tone(440, 0); }},
      {"a reset posted, not yet ticked, music queued after it", Shape::Sine, DEFAULT_VOLUME, queue_tune, 20000,
       [](Music& m) {
         m.music_reset();
         m.play_music("mb l8 o3 g a");
       }},
      {"the tune ends inside the copy", Shape::Square, DEFAULT_VOLUME,
       [](Music& m) { m.play_music("mb t255 l32 c d e"); }, 301, nothing},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MusicRig rig(RATE);
    WaveVoice voice(RATE, row.shape, row.volume);
    rig.time_base.set_voice(&voice);
    ASSERT_TRUE(rig.time_base.can_render_ahead());
    row.before(rig.music);
    std::vector<float> scratch(row.rendered + 1);
    rig.time_base.render(scratch.data(), row.rendered);
    row.at_copy(rig.music);

    const std::uint64_t ticks = rig.time_base.fast_ticks();
    const std::uint32_t waiting = rig.music.waiting_entries();
    const Music::Voices voices = rig.music.voices();
    rig.time_base.begin_ahead();
    const auto ahead = in_blocks(3 * RATE, {1, 7, 1024, 333, 4096},
                                 [&](float* out, std::size_t n) { rig.time_base.render_ahead(out, n); });
    // The copy stepped nothing of the lesson's time and took no entry.
    EXPECT_EQ(rig.time_base.fast_ticks(), ticks);
    EXPECT_EQ(rig.music.waiting_entries(), waiting);
    EXPECT_EQ(rig.music.voices(), voices);
    EXPECT_TRUE(rig.time_base.ahead_holds());

    const auto real = in_blocks(3 * RATE, {512}, [&](float* out, std::size_t n) { rig.time_base.render(out, n); });
    EXPECT_TRUE(ahead == real);
    EXPECT_TRUE(rig.time_base.ahead_holds());
  }
}

// Rendering ahead in steps, a fresh copy after each block the real time base renders (as the
// render thread keeps its lead), gives the same stream as render() alone.
TEST(RenderAhead, ACopyMadeAgainAfterEachBlockStaysExact) {
  MusicRig rig(RATE);
  queue_tune(rig.music);
  constexpr std::size_t BLOCK = 1024;
  std::vector<float> real(3 * RATE), ahead(BLOCK);
  for (std::size_t done = 0; done + BLOCK <= real.size(); done += BLOCK) {
    rig.time_base.begin_ahead();
    rig.time_base.render_ahead(ahead.data(), BLOCK);
    rig.time_base.render(real.data() + done, BLOCK);
    ASSERT_TRUE(std::equal(ahead.begin(), ahead.end(), real.begin() + static_cast<long>(done))) << "at " << done;
  }
  EXPECT_TRUE(any_sound(real));
}

// The time-only steps (null) of the copy step the ticks render()'s do: its samples after such a
// stretch are those render() gives after the same stretch stepped without sound.
TEST(RenderAhead, ACopyStepsTimeWithoutSoundAsRenderDoes) {
  MusicRig rig(RATE);
  rig.music.play_music("mb t255 l64 c d e f g a b");
  rig.time_base.begin_ahead();
  rig.time_base.render_ahead(nullptr, 3001);
  std::vector<float> ahead(RATE), real(RATE);
  rig.time_base.render_ahead(ahead.data(), ahead.size());
  rig.time_base.render(nullptr, 3001);
  rig.time_base.render(real.data(), real.size());
  EXPECT_TRUE(ahead == real);
  EXPECT_TRUE(any_sound(real));
}

struct ChangeRow {
  const char* name;
  std::function<void(Music&, TimeBase&)> setup;  // before the copy
  std::size_t ahead;                             // samples the copy renders before the change
  std::function<void(Music&)> change;            // the lesson's change, after them
  bool holds;
};

// What the lesson may change while the copy is ahead, and whether the copy is still right: each
// row where it is not also renders differently.
TEST(RenderAhead, TheLessonsChangesThatMakeTheCopyWrongAreSeen) {
  const auto sounding = [](Music& m, TimeBase& tb) {
    m.play_music("mb t120 l4 o4 c d e f");
    std::vector<float> scratch(4000);
    tb.render(scratch.data(), scratch.size());
  };
  const auto held = [](Music& m, TimeBase& tb) {
    m.play_music("mb t120 l4 o4 c d e f");
    std::vector<float> scratch(4000);
    tb.render(scratch.data(), scratch.size());
    m.sound_tone(440, 0);  // stops c; d, e and f wait held
    tb.render(scratch.data(), scratch.size());
  };
  const auto short_tune = [](Music& m, TimeBase& tb) {
    m.play_music("mb t255 l32 c d");
    std::vector<float> scratch(1000);
    tb.render(scratch.data(), scratch.size());
  };
  const auto idle = [](Music&, TimeBase&) {};
  const std::vector<ChangeRow> rows = {
      {"a stop (a tone of no length)", sounding, TWO_SECONDS, [](Music& m) { m.sound_tone(440, 0); }, false},
      {"a reset", sounding, TWO_SECONDS, [](Music& m) { m.music_reset(); }, false},
      {"the hold released by an append", held, TWO_SECONDS, [](Music& m) { m.play_music("mb l8 g"); }, false},
      {"an append after the tune ended in the copy", short_tune, TWO_SECONDS,
       [](Music& m) { m.play_music("mb l8 g"); }, false},
      {"a chord played while idle", idle, 4800,
       [](Music& m) {
         const std::array<std::uint16_t, 2> chord = {2259, 1505};
         m.play_chord(std::span<const std::uint16_t>(chord), 8);
       },
       false},
      {"an append before the copy reached the end of the tune", sounding, 4800,
       [](Music& m) { m.play_music("mb l8 g"); }, true},
      {"a setting changed for later strings", sounding, TWO_SECONDS, [](Music& m) { m.play_music("mb t60 o2"); },
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MusicRig rig(RATE);
    row.setup(rig.music, rig.time_base);
    rig.time_base.begin_ahead();
    constexpr std::size_t SPAN = 3 * RATE;
    std::vector<float> ahead(SPAN);
    rig.time_base.render_ahead(ahead.data(), row.ahead);
    EXPECT_TRUE(rig.time_base.ahead_holds()) << "before the change";
    row.change(rig.music);
    rig.time_base.render_ahead(ahead.data() + row.ahead, SPAN - row.ahead);
    EXPECT_EQ(rig.time_base.ahead_holds(), row.holds);
    std::vector<float> real(SPAN);
    rig.time_base.render(real.data(), real.size());
    EXPECT_EQ(ahead == real, row.holds);
    EXPECT_TRUE(any_sound(real));
  }
}

// The hold released and set again while the copy is ahead: the time base, rendering between the
// two, sounds a held note for a block; the hold is as the copy read it, the stop is not.
TEST(RenderAhead, AStopAfterTheHoldWasReleasedAndTheTimeBaseRanIsSeen) {
  MusicRig rig(RATE);
  rig.music.play_music("mb t120 l4 o4 c d e f");
  std::vector<float> scratch(4000);
  rig.time_base.render(scratch.data(), scratch.size());
  rig.music.sound_tone(440, 0);  // stops c; d, e and f wait held
  rig.time_base.render(scratch.data(), scratch.size());
  rig.time_base.begin_ahead();
  std::vector<float> ahead(1024), real(1024);
  rig.time_base.render_ahead(ahead.data(), ahead.size());
  rig.music.play_music("mb l8 g");  // the hold released
  rig.time_base.render(real.data(), real.size());
  rig.music.sound_tone(440, 0);  // held again
  EXPECT_FALSE(rig.time_base.ahead_holds());
  EXPECT_TRUE(any_sound(real));
  EXPECT_FALSE(any_sound(ahead));
}

// A copy left behind by the real time base (it rendered past the copy and took entries the copy
// had not read) reads no more slots: the lesson may be refilling them.
TEST(RenderAhead, ACopyOvertakenByTheTimeBaseNoLongerHolds) {
  MusicRig rig(RATE);
  rig.music.play_music("mb t255 l64 c d e f g a b o5 c d e f g");
  rig.time_base.begin_ahead();
  std::vector<float> out(RATE);
  rig.time_base.render(out.data(), out.size());
  rig.music.play_music("mb l64 c d e f g a b");
  rig.time_base.render_ahead(out.data(), out.size());
  EXPECT_FALSE(rig.time_base.ahead_holds());
  rig.time_base.begin_ahead();
  EXPECT_TRUE(rig.time_base.ahead_holds());
}

TEST(RenderAhead, OnlyOurWavesCanBeCopied) {
  MusicRig rig(RATE);
  EXPECT_TRUE(rig.time_base.can_render_ahead()) << "the default square";
  for (Shape shape : {Shape::Square, Shape::Sine, Shape::Triangle}) {
    WaveVoice voice(RATE, shape, 30);
    rig.time_base.set_voice(&voice);
    EXPECT_TRUE(rig.time_base.can_render_ahead());
  }
  rig.time_base.set_voice(nullptr);
  EXPECT_TRUE(rig.time_base.can_render_ahead());
}

}  // namespace
}  // namespace intervals::music
