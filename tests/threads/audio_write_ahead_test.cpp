// The render thread writing ahead, on the real time base and player, into an output of the
// test's own that keeps a tape of its stream: seconds written ahead, replaced from where a
// rewrite seeks to, played at the sample rate of the real clock. What the tape plays must be,
// sample for sample, what the time base renders for the same music queued at once: every
// rewrite on its sample and the copy's voice in the time base's phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_rig.hpp"
#include "music/audio/render_thread.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto LIMIT = 30s;

// A stream in a sound server as libpulse's is while written ahead: the short buffer (20 ms
// asked for 8 ms at a time) until set_ahead, then 2 s asked for about a second at a time. It
// plays at the sample rate from its first write. It tells the thread its device holds
// TOLD_COMMITTED past what it played (of what it holds), far more than it does, so that a thread kept from
// running by a loaded machine still rewrites in time; a write that lands on what was played
// already counts as late, and does not replace it.
class TapeOutput : public music::SoundOutput {
 public:
  static constexpr std::uint64_t SHORT = 960, SHORT_REQUEST = 384, LONG = 96000, LONG_REQUEST = 47520;
  static constexpr std::uint64_t TOLD_COMMITTED = 9600;  // 200 ms

  std::size_t wait(Clock::time_point until) override {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (interrupted_) {
        interrupted_ = false;
        return 0;
      }
      const std::size_t wanted = wanted_locked();
      if (wanted > 0) return wanted;
      const auto now = Clock::now();
      if (now >= until) return 0;
      // Asks again once it has played down to its request's room.
      changed_.wait_until(lock, std::min(until, now + 2ms));
    }
  }
  void write(const float* samples, std::size_t frames) override {
    std::lock_guard lock(mutex_);
    if (!started_) {
      started_ = true;
      start_ = Clock::now();
    }
    const std::uint64_t played = played_locked();
    const auto at = static_cast<std::uint64_t>(static_cast<std::int64_t>(written_) + seek_);
    seek_ = 0;
    if (tape_.size() < at + frames) tape_.resize(at + frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
      if (at + i < played)
        ++late_;
      else
        tape_[at + i] = samples[i];
    }
    written_ = at + frames;
  }
  bool connected() const override { return true; }
  bool connecting() const override { return false; }
  bool failed() const override { return false; }
  std::chrono::nanoseconds buffered() override {
    std::lock_guard lock(mutex_);
    return music::length_of(written_ - std::min(written_, played_locked()), RIG_RATE);
  }
  void rest(bool resting) override {
    std::lock_guard lock(mutex_);
    if (resting) played_at_rest_ = played_locked();
    resting_ = resting;
  }
  bool can_rewrite() const override { return true; }
  void set_ahead(bool ahead) override {
    std::lock_guard lock(mutex_);
    long_ = ahead;
  }
  // Never more than it holds, as a device's.
  std::chrono::nanoseconds committed() override {
    std::lock_guard lock(mutex_);
    return music::length_of(std::min(TOLD_COMMITTED, written_ - std::min(written_, played_locked())), RIG_RATE);
  }
  void rewrite(std::int64_t frames) override {
    std::lock_guard lock(mutex_);
    seek_ -= frames;
    ++rewrites_;
  }
  void interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  const char* name() const override { return "tape"; }
  std::uint64_t underruns() const override { return 0; }

  // What was played: the tape up to there.
  std::vector<float> played() const {
    std::lock_guard lock(mutex_);
    return {tape_.begin(), tape_.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(played_locked(), tape_.size()))};
  }
  std::uint64_t late() const {
    std::lock_guard lock(mutex_);
    return late_;
  }
  std::uint64_t rewrites() const {
    std::lock_guard lock(mutex_);
    return rewrites_;
  }

 private:
  std::uint64_t played_locked() const {
    if (!started_) return 0;
    if (resting_) return played_at_rest_;
    const auto frames = static_cast<std::uint64_t>(samples_between(start_, Clock::now()));
    return std::min(frames, written_);
  }
  std::size_t wanted_locked() const {
    if (resting_) return 0;
    const std::uint64_t most = long_ ? LONG : SHORT, request = long_ ? LONG_REQUEST : SHORT_REQUEST;
    const std::uint64_t held = written_ - std::min(written_, played_locked());
    return held + request <= most ? static_cast<std::size_t>(most - held) : 0;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<float> tape_;
  std::uint64_t written_ = 0, late_ = 0, rewrites_ = 0, played_at_rest_ = 0;
  std::int64_t seek_ = 0;
  bool started_ = false, long_ = false, resting_ = false, interrupted_ = false;
  Clock::time_point start_{};
};

// The samples the time base renders for `music` queued at once, from the first on.
std::vector<float> rendered_at_once(const std::string& music, std::size_t frames) {
  AudioRig rig;
  rig.music.play_music(music);
  std::vector<float> out(frames);
  rig.time_base.render(out.data(), out.size());
  return out;
}

std::size_t first_sound(const std::vector<float>& samples) {
  const auto it = std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; });
  return static_cast<std::size_t>(it - samples.begin());
}

TEST(WritingAhead, WhatIsPlayedIsWhatTheTimeBaseRendersWhateverTheLessonQueuesMeanwhile) {
  struct Row {
    const char* what;
    std::vector<std::string> strings;  // played one after the other, as the lesson does
    std::string at_once;               // the same music queued at once
  };
  const std::vector<Row> rows = {
      // Each string queued at the tail of the one before, once the copy found no more music.
      {"strings queued one after the other", {"l8o3c", "l8o3e", "l8o3g", "l4o4c"}, "mb l8o3co3eo3g l4o4c"},
      {"a rest and a change of tempo between them", {"t150 l8o3c", "p8 l16o2g", "t90 l8o3e"}, "mb t150 l8o3c p8 l16o2g t90 l8o3e"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AudioRig rig;
    TapeOutput output;
    music::RenderSettings settings;
    settings.write_ahead = true;
    settings.drain_slack = 0ms;
    music::RenderThread thread(rig.time_base, output, settings);
    // The lesson on a thread of its own, its first string queued before the render thread
    // runs, so that it begins on the first fast tick, as at once; each waits for its tail.
    std::thread lesson([&] {
      for (const std::string& text : row.strings) rig.music.play_music(text);
      rig.music.music_shutdown();
    });
    // The queue's count is atomic; entries_queued() is the lesson thread's own.
    EXPECT_TRUE(eventually([&] { return rig.music.waiting_entries() >= 1; }, LIMIT));
    thread.start();
    lesson.join();
    // Played, and the silence after it until the output rests.
    ASSERT_TRUE(eventually([&] { return thread.resting(); }, LIMIT));
    thread.stop();
    EXPECT_GE(output.rewrites(), row.strings.size() - 1) << "each string after the first written over";
    EXPECT_EQ(output.late(), 0u);
    EXPECT_EQ(thread.cuts(), 0u);
    const std::vector<float> played = output.played();
    const std::size_t from = first_sound(played);
    ASSERT_LT(from, played.size());
    const std::vector<float> want = rendered_at_once(row.at_once, played.size() - from);
    const std::size_t want_from = first_sound(want);
    std::size_t differ = 0, first_differ = 0;
    for (std::size_t i = 0; from + i < played.size() && want_from + i < want.size(); ++i) {
      if (played[from + i] != want[want_from + i] && differ++ == 0) first_differ = i;
    }
    EXPECT_EQ(differ, 0u) << "the first at sample " << first_differ << " of the music";
    // All of the music was played (its last sample, and silence after it).
    std::size_t last = want.size();
    while (last > 0 && want[last - 1] == 0.0f) --last;
    EXPECT_GT(played.size() - from, last - want_from) << "the music played to its end";
  }
}

}  // namespace
}  // namespace intervals::audio_test
