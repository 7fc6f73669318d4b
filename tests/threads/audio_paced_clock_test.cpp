// The silent clock: exact deadlines, and a thread that keeps the time base running with no
// device, notifying the waiting lesson thread as the music goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "audio_rig.hpp"
#include "music/audio/paced_clock.hpp"
#include "music/audio/render_owner.hpp"

namespace intervals::audio_test {
namespace {

using music::pace_deadline_ns;

TEST(PaceDeadline, WholeNanosecondsFromTheOriginWithoutDrift) {
  struct Row {
    std::uint64_t blocks;
    std::uint32_t frames, rate;
    std::uint64_t ns;
  };
  const std::vector<Row> rows = {
      {0, 512, 48000, 0},
      {1, 512, 48000, 10'666'666},           // 512/48000 s, truncated
      {3, 512, 48000, 32'000'000},           // the truncation does not accumulate
      {375, 512, 48000, 4'000'000'000},      // 4 s exactly
      {375'000'000, 512, 48000, 4'000'000'000'000'000},  // 46 days: no overflow
      {1, 256, 44100, 5'804'988},
      {44100, 256, 44100, 256'000'000'000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE("blocks " + std::to_string(r.blocks) + " of " + std::to_string(r.frames) + " at " +
                 std::to_string(r.rate));
    EXPECT_EQ(pace_deadline_ns(r.blocks, r.frames, r.rate), r.ns);
  }
}

music::PacedClockSettings quick_settings() {
  music::PacedClockSettings s;
  s.sample_rate = RIG_RATE;
  s.frames_per_block = 512;
  return s;
}

TEST(PacedClock, WithNoDeviceItRunsTheMusicToItsEndAndCountsEverySample) {
  AudioRig rig;
  music::RenderOwner owner(music::RenderContext::Silent);
  music::PacedClock clock(rig.time_base, owner, quick_settings());
  rig.music.play_music("mb l16 o3 c e");  // 2 x 72 fast ticks, about 0.25 s
  clock.start();
  // Returns only when the player has gone idle, which only the clock thread's ticks can bring
  // about, and only if it notifies the waiting thread.
  rig.music.music_shutdown();
  EXPECT_TRUE(clock.pacing());
  clock.stop();
  std::uint64_t blocks = clock.blocks_rendered();
  EXPECT_GE(rig.time_base.fast_ticks(), 144u);
  EXPECT_EQ(rig.time_base.fast_ticks(), fast_ticks_after(blocks * 512));
  clock.stop();  // idempotent
  EXPECT_EQ(clock.blocks_rendered(), blocks);
}

TEST(PacedClock, StopsPromptlyWhileWatchingAHealthyDeviceThatNeverCalls) {
  // A watcher with long timeouts must still stop at once when asked.
  AudioRig rig;
  music::RenderOwner owner(music::RenderContext::DeviceIdle);
  auto settings = quick_settings();
  settings.first_callback_timeout = std::chrono::hours(1);
  settings.watch_period = std::chrono::hours(1);
  music::PacedClock clock(rig.time_base, owner, settings);
  clock.start();
  clock.stop();
  EXPECT_FALSE(clock.pacing());
  EXPECT_EQ(clock.blocks_rendered(), 0u);
  EXPECT_EQ(rig.time_base.fast_ticks(), 0u);
}

}  // namespace
}  // namespace intervals::audio_test
