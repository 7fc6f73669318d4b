// The player on the simulated clock: queueing, phases, foreground and background completion,
// sound_tone, the bell, stop, reset and shutdown. Times are fast ticks since the rig was made;
// a tone change at tick n happened on the n-th fast tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "music/reader.hpp"
#include "support/tick_samples.hpp"
#include "unit/music/music_rig.hpp"

namespace intervals::music {
namespace {

using test::to_string;

class Player : public ::testing::Test {
 protected:
  MusicRig rig;
  Music& music = rig.music;
  test::SimClock& clock = rig.clock;

  void expect_tones(const std::vector<ToneChange>& expected) {
    EXPECT_EQ(to_string(clock.tones()), to_string(expected));
  }
};

TEST_F(Player, TheFirstEntryBeginsAtTheFirstFastTickAfterItWasQueued) {
  clock.advance(5);
  music.sound_bell();
  EXPECT_EQ(clock.now(), 5u);  // returns at once
  clock.advance(300);
  expect_tones({{6, BELL_DIVISOR}, {150, TONE_OFF}});
}

TEST_F(Player, AForegroundStringReturnsTenFastTicksBeforeItsLastSoundEnds) {
  music.play_music("l1o3co3e");
  // c sounds 1..1021, rests to 1166; e sounds 1166..2186, then its gap runs while we go on.
  EXPECT_EQ(clock.now(), 2186u - FOREGROUND_TAIL_TICKS);
  music.music_shutdown();
  expect_tones({{1, 2259}, {1021, REST_DIVISOR}, {1166, 1807}, {2186, REST_DIVISOR}, {2331, TONE_OFF}});
}

// A chord keeps a note's exact timing (the same ticks as "l1o3c") and carries its further
// pitches through the sound phase only; staccato and the background mode apply as to notes.
TEST_F(Player, AChordSoundsForANotesTicksAndFallsSilentInItsGap) {
  struct Row {
    const char* settings;
    int length;
    std::vector<std::uint16_t> pitches;
    std::uint32_t sound, gap;  // fast ticks, as the reader times "l<length> c" under `settings`
    bool returns_at_once;
  };
  const std::vector<Row> rows = {
      {"", 1, {2259, 1506}, 1020, 145, false},           {"ms", 4, {4519, 3615, 3013, 2259}, 146, 145, false},
      {"ml t200", 2, {2259, 1807, 1506}, 349, 0, false}, {"mb", 8, {2259, 1506}, 127, 18, true},
      {"mb", 8, {4519, 3615, 3013, 2259}, 127, 18, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("settings '") + row.settings + "' length " + std::to_string(row.length) + ", " +
                 std::to_string(row.pitches.size()) + " pitches");
    MusicRig r;
    r.music.play_music(row.settings);
    MusicSettings copy = r.music.settings();
    const ToneEntry single = read_entries("l" + std::to_string(row.length) + "c", copy).at(0);
    ASSERT_EQ(single.sound_ticks, row.sound);
    ASSERT_EQ(single.gap_ticks, row.gap);

    r.music.play_chord(row.pitches, row.length);
    const std::uint64_t returned = r.clock.now();
    EXPECT_EQ(returned, row.returns_at_once ? 0u : 1u + row.sound - FOREGROUND_TAIL_TICKS);
    Music::Voices sounding;
    std::copy(row.pitches.begin(), row.pitches.end(), sounding.divisors.begin());
    Music::Voices resting;
    resting.divisors[0] = REST_DIVISOR;
    while (r.clock.now() < 1 + row.sound + row.gap + 2) {
      r.clock.advance(1);
      const std::uint64_t tick = r.clock.now();
      SCOPED_TRACE("fast tick " + std::to_string(tick));
      Music::Voices expected;  // off
      if (tick >= 1 && tick < 1 + row.sound) expected = sounding;
      else if (tick >= 1 + row.sound && tick < 1 + row.sound + row.gap) expected = resting;
      ASSERT_EQ(r.music.voices(), expected);
    }
  }
}

TEST_F(Player, AChordRefusesALengthOutsideOneToSixtyFourAndAPitchCountOutsideOneToFourWithError5) {
  struct Row {
    std::vector<std::uint16_t> pitches;
    int length;
  };
  const std::vector<Row> rows = {{{2259, 1506}, 0},  {{2259, 1506}, 65}, {{2259}, -1},
                                 {{}, 4},             {{4519, 3615, 3013, 2259, 1807}, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.pitches.size()) + " pitches, length " + std::to_string(row.length));
    try {
      music.play_chord(row.pitches, row.length);
      FAIL() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
    }
  }
  EXPECT_TRUE(music.idle());
}

TEST_F(Player, ALegatoStringReturnsTenFastTicksBeforeItsLastNoteEnds) {
  music.play_music("ml l4 c d");
  EXPECT_EQ(clock.now(), 1u + 291 + 291 - FOREGROUND_TAIL_TICKS);
  music.music_shutdown();
  expect_tones({{1, 1129}, {292, 1004}, {583, TONE_OFF}});
}

TEST_F(Player, ForegroundWaitsForWhatWasQueuedBeforeIt) {
  music.sound_tone(32767, 40);  // the drill's silent pause: (36, 1280, 0)
  music.play_music("l1o3co3e");
  EXPECT_EQ(clock.now(), 1u + 1280 + 2185 - FOREGROUND_TAIL_TICKS);
  music.music_shutdown();
  expect_tones({{1, REST_DIVISOR}, {1281, 2259}, {2301, REST_DIVISOR}, {2446, 1807},
                {3466, REST_DIVISOR}, {3611, TONE_OFF}});
}

TEST_F(Player, BackgroundStringsReturnOnceQueuedUntilForegroundIsSetAgain) {
  music.play_music("mb c");
  music.play_music("d");  // no mode command: MB stays in force
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(music.waiting_entries(), 2u);
  music.play_music("mf e");
  EXPECT_EQ(clock.now(), 3u * 291 - 36 + 1 - FOREGROUND_TAIL_TICKS);
}

TEST_F(Player, TheModeAtTheEndOfTheTextDecides) {
  music.play_music("c mb");
  EXPECT_EQ(clock.now(), 0u);
  music.play_music("mf c mb mf");
  EXPECT_EQ(clock.now(), 2u * 291 - 36 + 1 - FOREGROUND_TAIL_TICKS);
}

TEST_F(Player, ASettingsOnlyStringReturnsAtOnceWhenIdleAndWaitsForQueuedMusicInForeground) {
  music.play_music("T90");
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(clock.waits(), 0u);
  music.play_music("mb t120 c d");
  music.play_music("mf t90");
  EXPECT_EQ(clock.now(), 2u * 291 - 36 + 1 - FOREGROUND_TAIL_TICKS);
  EXPECT_EQ(music.settings().tempo, 90);
}

TEST_F(Player, AForegroundStringThatStartsInALastGapReturnsAtOnceForNoSoundIsLeft) {
  music.play_music("mb l1 c");
  clock.advance(1100);  // in the gap, 1166 - 1101 = 65 ticks left
  music.play_music("mf");
  EXPECT_EQ(clock.now(), 1100u);
  EXPECT_EQ(clock.waits(), 0u);
}

// As an audio output steps time: whole blocks of samples, the wait tested only between them.
// The wait ends at the first block end from the tail on, even when the tail's ten ticks and
// the rest of the sound pass within one block and the last gap has begun.
TEST(PlayerInBlocks, AForegroundStringReturnsAtTheFirstBlockEndFromItsTail) {
  struct Row {
    const char* blocks;
    std::vector<std::uint32_t> frames;
  };
  struct Tune {
    const char* text;
    std::uint64_t tail;  // the fast tick at which the test is first met
  };
  const std::vector<Row> rows = {{"512", {512}}, {"1024", {1024}}, {"uneven", {300, 1024, 7, 519, 1, 1000}}};
  const std::vector<Tune> tunes = {
      {"l1o3co3e", 2186 - FOREGROUND_TAIL_TICKS},
      {"ml l4 c d", 1 + 291 + 291 - FOREGROUND_TAIL_TICKS},
      {"l8 c l16 d", 1 + 145 + 63 - FOREGROUND_TAIL_TICKS},
      {"l2 c d e", 1 + 2 * 582 + 510 - FOREGROUND_TAIL_TICKS},
  };
  for (const Row& row : rows) {
    // The fast ticks the largest block can hold: 13 for 1024 samples at 48000 Hz.
    const std::uint64_t per_block =
        test::most_ticks_in_block(*std::max_element(row.frames.begin(), row.frames.end()), 48000);
    for (const Tune& tune : tunes) {
      SCOPED_TRACE(std::string(row.blocks) + " " + tune.text);
      MusicRig rig;
      rig.clock.set_blocks(row.frames);
      rig.music.play_music(tune.text);
      EXPECT_GE(rig.clock.now(), tune.tail);
      EXPECT_LT(rig.clock.now(), tune.tail + per_block);
    }
  }
}

TEST(PlayerInBlocks, QueueRoomAndShutdownEndAtTheFirstBlockEndAfterTheirTick) {
  MusicRig rig;
  rig.clock.set_blocks({1024});
  // Sixteenths of 72 fast ticks: 32 fit, the 33rd waits until the first is taken (tick 1), the
  // 34th until the second is (tick 73); shutdown until the last gap ends.
  rig.music.play_music("mb l16 c");
  for (int i = 0; i < 31; ++i) rig.music.play_music("c");
  EXPECT_EQ(rig.clock.now(), 0u);
  rig.music.play_music("c");
  EXPECT_GE(rig.clock.now(), 1u);
  EXPECT_LT(rig.clock.now(), 1u + 13);
  rig.music.play_music("c");
  EXPECT_GE(rig.clock.now(), 73u);
  EXPECT_LT(rig.clock.now(), 73u + 13);
  rig.music.music_shutdown();
  const std::uint64_t end = 1 + 34 * 72;
  EXPECT_GE(rig.clock.now(), end);
  EXPECT_LT(rig.clock.now(), end + 13);
  EXPECT_TRUE(rig.music.idle());
}

TEST_F(Player, TheOpeningPhrasesFitTheQueueAndKeepTheirExactLengths) {
  const std::vector<std::string> phrases = {
      "mb l2o2dl4o2al8o2ao2al4o2go3cl2o2a",
      "l4o2al8o2go2fl4o2gl8o2fo2el4o2f+o2gl2o2a",
      "l4o3dl8o2ao2al4o3el8o3ao3al4o3f+l8o3f+o3gl2o3a",
      "l4o2al8o3ao3al4o3co3c+l1o3d",
  };
  const std::vector<std::uint64_t> lengths = {2327, 2326, 2325, 2328};
  const std::vector<std::size_t> notes = {7, 9, 10, 6};
  MusicSettings settings;
  std::vector<ToneEntry> all;
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    SCOPED_TRACE("phrase " + std::to_string(i + 1));
    const auto entries = read_entries(phrases[i], settings);
    EXPECT_EQ(entries.size(), notes[i]);
    std::uint64_t length = 0;
    for (const auto& e : entries) length += e.sound_ticks + e.gap_ticks;
    EXPECT_EQ(length, lengths[i]);
    all.insert(all.end(), entries.begin(), entries.end());
    music.play_music(phrases[i]);
  }
  EXPECT_EQ(clock.now(), 0u);  // none of the four calls waited
  EXPECT_EQ(clock.waits(), 0u);
  EXPECT_EQ(music.waiting_entries(), 32u);
  music.music_shutdown();  // the program's end: the tune plays to its end first
  EXPECT_EQ(clock.now(), 1u + 2327 + 2326 + 2325 + 2328);
  expect_tones(changes_of(all, 1));
}

TEST_F(Player, ThirtyTwoEntriesWaitBehindTheSoundingOne) {
  // Each call's return time. Nothing sounds until the first tick, so 32 fit at once; the 33rd
  // goes in when the first starts; each later one when the sounding entry ends and the next
  // one starts (each tone lasts one clock tick of 32 fast ticks).
  std::vector<std::uint64_t> returned;
  for (int i = 0; i < 35; ++i) {
    music.sound_tone(static_cast<std::int16_t>(100 + i), 1);
    returned.push_back(clock.now());
  }
  for (int i = 0; i < 32; ++i) EXPECT_EQ(returned[i], 0u) << "call " << i + 1;
  EXPECT_EQ(returned[32], 1u);
  EXPECT_EQ(returned[33], 33u);
  EXPECT_EQ(returned[34], 65u);
  EXPECT_EQ(music.waiting_entries(), 32u);
}

TEST_F(Player, FastTickWakesOnlyOnPhaseChangesAndAtTheForegroundTail) {
  WakeRecorder recorder(rig.time_base);
  music.play_music("mb l1 c");
  music.music_shutdown();
  // A gap has no sound left, so it wakes nobody at its tail.
  EXPECT_EQ(recorder.wakes, (std::vector<std::uint64_t>{1, 1011, 1021, 1166}));
}

struct ToneRow {
  std::int16_t frequency;
  double duration;  // clock ticks
  std::uint16_t divisor;
  std::uint32_t sound_ticks;
};

TEST_F(Player, SoundToneQueuesTheDivisorAndTheRoundedLength) {
  const std::vector<ToneRow> rows = {
      {32767, 40, REST_DIVISOR, 1280},  // the silent pause
      {32676, 40, REST_DIVISOR, 1280},
      {32249, 1, REST_DIVISOR, 32},     // the rest band begins
      {32248, 1, 37, 32},
      {37, 1, 32248, 32},
      {1000, 0.01, 1193, 1},            // 0.32 fast ticks: at least 1
      {1000, 0.015625, 1193, 1},        // 0.5 -> 0 (even), then at least 1
      {1000, 0.046875, 1193, 2},        // 1.5 -> 2
      {1000, 0.078125, 1193, 2},        // 2.5 -> 2
      {1000, 0.109375, 1193, 4},        // 3.5 -> 4
      {1000, 0.1, 1193, 3},             // 3.2
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("sound_tone(" + std::to_string(row.frequency) + ", " + std::to_string(row.duration) + ")");
    MusicRig r;
    r.music.sound_tone(row.frequency, row.duration);
    r.music.music_shutdown();
    EXPECT_EQ(to_string(r.clock.tones()),
              to_string({{1, row.divisor}, {1u + row.sound_ticks, TONE_OFF}}));
  }
}

TEST_F(Player, SoundToneRefusesBadArgumentsWithError5) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<std::int16_t, double>> rows = {
      {36, 1}, {0, 1}, {-1000, 1}, {1000, -0.001}, {1000, 67108864.01}, {1000, nan}, {1000, inf}, {36, -1},
  };
  for (const auto& [frequency, duration] : rows) {
    SCOPED_TRACE("sound_tone(" + std::to_string(frequency) + ", " + std::to_string(duration) + ")");
    try {
      music.sound_tone(frequency, duration);
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
    }
  }
  EXPECT_EQ(music.waiting_entries(), 0u);
  music.sound_tone(1000, 67108864);  // the longest duration is accepted: 2^31 fast ticks
  EXPECT_EQ(music.waiting_entries(), 1u);
  EXPECT_NO_THROW(music.sound_tone(-5, 0));  // duration 0: the frequency is not examined
}

TEST_F(Player, ZeroDurationCutsTheSoundingEntryAndHoldsTheRestUntilTheNextEnqueue) {
  music.play_music("mb l1 c d");
  clock.advance(100);
  music.sound_tone(1000, 0);
  clock.advance(1);  // stopped at the next fast tick boundary
  EXPECT_EQ(music.waiting_entries(), 1u);
  clock.advance(5000);  // d stays held
  EXPECT_EQ(music.waiting_entries(), 1u);
  music.sound_bell();  // the next enqueue lets d play, then the bell
  music.music_shutdown();
  expect_tones({{1, 1129}, {101, TONE_OFF}, {5102, 1004}, {6122, REST_DIVISOR}, {6267, BELL_DIVISOR},
                {6411, TONE_OFF}});
}

TEST_F(Player, ZeroDurationWhileIdleDoesNothing) {
  music.sound_tone(1000, 0);
  clock.advance(10);
  music.sound_bell();
  music.music_shutdown();
  expect_tones({{11, BELL_DIVISOR}, {155, TONE_OFF}});
}

// A wait that needs held entries lets them play instead of hanging.
TEST_F(Player, WaitsAfterAZeroDurationStopRestartThePlayer) {
  struct Row {
    const char* name;
    void (*wait)(Music&);
    std::uint32_t waiting_after;
  };
  const std::vector<Row> rows = {
      {"foreground completion", [](Music& m) { m.play_music("mf"); }, 0},
      {"music_shutdown", [](Music& m) { m.music_shutdown(); }, 0},
      {"room in the queue", [](Music& m) { m.sound_bell(); }, 32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MusicRig r;
    r.clock.max_ticks_per_wait = 100'000;  // a hang throws instead
    r.music.play_music("mb l64");
    for (int i = 0; i < 33; ++i) r.music.play_music(i % 2 ? "c" : "d");  // one sounding, 32 waiting
    r.clock.advance(1);
    ASSERT_EQ(r.music.waiting_entries(), 32u);
    r.music.sound_tone(100, 0);
    EXPECT_NO_THROW(row.wait(r.music));
    EXPECT_EQ(r.music.waiting_entries(), row.waiting_after);
  }
}

TEST_F(Player, TheBellSoundsAfterTheQueuedNotesOfABackgroundTune) {
  music.play_music("mb l4 c d");
  music.sound_bell();
  music.music_shutdown();
  expect_tones({{1, 1129}, {256, REST_DIVISOR}, {292, 1004}, {547, REST_DIVISOR}, {583, BELL_DIVISOR},
                {727, TONE_OFF}});
}

TEST_F(Player, AnErrorKeepsTheSettingsAndEntriesThatCameBefore) {
  try {
    music.play_music("mb t90 c o2 d h e");
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(e.position, 14u);
  }
  EXPECT_EQ(music.settings().tempo, 90);
  EXPECT_TRUE(music.settings().background);
  EXPECT_EQ(music.waiting_entries(), 2u);
  music.music_shutdown();
  expect_tones({{1, 1129}, {341, REST_DIVISOR}, {389, 4017}, {729, REST_DIVISOR}, {777, TONE_OFF}});
}

TEST_F(Player, ResetStopsThePlayerDropsTheQueueAndRestoresTheDefaults) {
  music.play_music("mb t90 o2 ms l1 c d e");
  clock.advance(10);
  music.music_reset();
  EXPECT_EQ(music.settings(), MusicSettings{});
  music.sound_bell();  // queued after the reset: kept
  music.music_shutdown();
  // At tick 11 the player stops and the bell, the only entry left, starts.
  expect_tones({{1, 4519}, {11, BELL_DIVISOR}, {155, TONE_OFF}});
}

TEST_F(Player, ResetBeforeTheClockRunsEmptiesTheQueue) {
  music.play_music("mb c d e");
  music.music_reset();
  clock.advance(2000);
  EXPECT_TRUE(clock.tones().empty());
  EXPECT_TRUE(music.idle());
}

TEST_F(Player, ShutdownWhenIdleReturnsAtOnce) {
  music.music_shutdown();
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(clock.waits(), 0u);
}

TEST_F(Player, ReferencedStringsPlayThroughTheRegisteredTable) {
  music.register_string(1, "l1 o3 c");
  music.play_music(std::string("mb x\x03\x01\x00\x00\x00", 9));
  EXPECT_EQ(music.waiting_entries(), 1u);
  music.music_shutdown();
  expect_tones({{1, 2259}, {1021, REST_DIVISOR}, {1166, TONE_OFF}});
}

}  // namespace
}  // namespace intervals::music
