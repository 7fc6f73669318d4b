// intervals-play --wav renders the player's own samples offline; read back, every note must sound
// at its pitch and start and end on the very sample its fast tick falls on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "audio_common.hpp"
#include "wav_analysis.hpp"

namespace intervals::audio_test {

using test::Outcome;
using test::TempDir;
using test::run_to_end;
using test::exited;
namespace {

using namespace std::chrono_literals;

// The rests are exact silence and every sample of a tone is non-zero; a square wave's
// crossings never leave more than a few quiet samples in a row.
constexpr float SILENCE = 0.0f;
constexpr std::size_t BRIDGE = 48;
constexpr double PITCH_TOLERANCE = 0.0005;  // relative

struct Case {
  const char* name;
  std::vector<std::string> music;
  std::vector<Tone> tones;
  std::uint64_t total_ticks;  // sound and rests of all tones
};

Recording render(const std::vector<std::string>& music, const std::string& wav) {
  std::vector<std::string> argv = {INTERVALS_PLAY_BINARY, "--wav", wav};
  argv.insert(argv.end(), music.begin(), music.end());
  Outcome o = run_to_end(argv, {}, 60s);
  EXPECT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, exited(0)) << o.err;
  EXPECT_EQ(o.err, "");
  return read_sound_file(wav);
}

// Every tone in order: begins on the sample of its first fast tick, ends on the sample of its
// gap's first fast tick, at its pitch. The first tone begins at fast tick 1, the tick after the
// player was started.
void expect_tones(const Recording& r, const std::vector<Tone>& tones) {
  auto segments = sound_segments(r.samples, SILENCE, BRIDGE);
  ASSERT_EQ(segments.size(), tones.size());
  std::uint64_t tick = 1;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE("tone " + std::to_string(i + 1));
    const Tone& t = tones[i];
    std::uint64_t begin = sample_of_tick(tick), end = sample_of_tick(tick + t.sound_ticks);
    EXPECT_EQ(segments[i].begin, begin);
    EXPECT_EQ(segments[i].end, end);
    EXPECT_EQ(segments[i].length(), end - begin);
    double hz = frequency_from_crossings(r.samples, segments[i], r.sample_rate);
    EXPECT_NEAR(hz, hz_of_divisor(t.divisor), hz_of_divisor(t.divisor) * PITCH_TOLERANCE);
    if (i + 1 < tones.size()) {
      EXPECT_EQ(segments[i + 1].begin - segments[i].end,
                sample_of_tick(tick + t.sound_ticks + t.gap_ticks) - end)
          << "the rest after it";
    }
    tick += t.sound_ticks + t.gap_ticks;
  }
}

TEST(OfflineRender, NotesSoundAtTheirPitchForExactlyTheirFastTicks) {
  const std::vector<Case> cases = {
      {"an example's two whole notes", {"l1o3co3e"}, {{2259, 1020, 145}, {1807, 1020, 145}}, 2330},
      {"the opening tune's first phrase",
       {"mb l2o2dl4o2al8o2ao2al4o2go3cl2o2a"},
       {{4017, 510, 72}, {2711, 255, 36}, {2711, 127, 18}, {2711, 127, 18}, {3013, 255, 36},
        {2259, 255, 36}, {2711, 510, 72}},
       2327},
      {"settings carry over from string to string",
       {"mb t90 l2", "o2c", "ml o2b-"},
       {{4519, 679, 97}, {2555, 776, 0}},
       1552},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recording r = render(c.music, dir.path() + "/out.wav");
    ASSERT_EQ(r.sample_rate, RATE);
    std::uint64_t sum = 0;
    for (const Tone& t : c.tones) sum += t.sound_ticks + t.gap_ticks;
    ASSERT_EQ(sum, c.total_ticks);
    expect_tones(r, c.tones);
    // The player ends at fast tick 1 + total; the file ends with the device buffer in which that
    // happened, so the last rest is there in full.
    std::uint64_t idle = sample_of_tick(1 + c.total_ticks);
    EXPECT_GE(r.samples.size(), idle);
    EXPECT_LE(r.samples.size(), idle + 512);
  }
}

TEST(OfflineRender, TheToneLevelIsModerate) {
  TempDir dir;
  Recording r = render({"l4o3a"}, dir.path() + "/out.wav");
  auto segments = sound_segments(r.samples, SILENCE, BRIDGE);
  ASSERT_EQ(segments.size(), 1u);
  float p = peak(r.samples, segments[0]);
  EXPECT_GT(p, 0.1f);
  EXPECT_LT(p, 0.6f);  // a band-limited square overshoots a little; never near clipping
}

}  // namespace
}  // namespace intervals::audio_test
