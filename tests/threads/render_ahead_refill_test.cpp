// Rendering ahead while the lesson refills the tone queue from its own thread, as room frees: a
// tune longer than the queue, the copy kept 2 s ahead of render(). The copy reads entries the
// lesson appended after it was made, and slots the lesson is refilling beside it: built to run
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "music/reader.hpp"
#include "threads/audio_rig.hpp"

namespace intervals::audio_test {
namespace {

using music::ToneEntry;

constexpr std::size_t BLOCK = 1024;
constexpr std::size_t LEAD = 94 * BLOCK;  // how far the copy renders ahead of render(): 2.005 s

// 60 notes, one entry each: a tune of about 6 s with gaps, staccato, legato, rests and octaves.
std::vector<std::string> sixty_notes() {
  static const char* const NOTES[] = {"c", "d", "e", "f", "g", "a", "b", "p16", "o5 c", "ms e", "ml g", "mn o4 b-"};
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < 60; ++i) notes.push_back(std::string("mb t150 l16 ") + NOTES[i % 12]);
  return notes;
}

TEST(RenderAhead, ATuneRefilledAsRoomFreesKeepsTheCopyExact) {
  AudioRig rig;
  const std::vector<std::string> notes = sixty_notes();
  std::vector<ToneEntry> entries;
  music::MusicSettings settings;
  for (const std::string& n : notes)
    music::read_music(n, settings, [&](const ToneEntry& e) { entries.push_back(e); });
  ASSERT_EQ(entries.size(), 60u);
  std::uint64_t tune_ticks = 1;  // the player starts a tick after the first entry is queued
  for (const ToneEntry& e : entries) tune_ticks += e.sound_ticks + e.gap_ticks;
  const auto last_onset = static_cast<std::size_t>(
      test::sample_of_tick(tune_ticks - entries.back().sound_ticks - entries.back().gap_ticks, RIG_RATE));
  const std::size_t total = (test::sample_of_tick(tune_ticks, RIG_RATE) / BLOCK + 1) * BLOCK + LEAD;

  // The lesson: each note queued as soon as there is room, waiting on the time base's wake-ups.
  std::atomic<std::size_t> queued{0};
  std::thread lesson([&] {
    for (const std::string& n : notes) {
      rig.music.play_music(n);
      queued.fetch_add(1, std::memory_order_release);
    }
  });
  // The test keeps the lesson's pace deterministic: before each block ahead, the lesson has
  // queued every note that fits. The queue's 32 entries hold more than the copy's lead.
  const auto refilled = [&] {
    while (queued.load(std::memory_order_acquire) < notes.size() &&
           rig.music.waiting_entries() < music::QUEUE_CAPACITY)
      std::this_thread::yield();
  };

  std::vector<float> ahead(total), real(total);
  refilled();
  rig.time_base.begin_ahead();
  std::size_t ahead_done = 0, wrong_at = total;
  for (std::size_t done = 0; done < total; done += BLOCK) {
    for (; ahead_done < std::min(done + LEAD, total); ahead_done += BLOCK) {
      refilled();
      rig.time_base.render_ahead(ahead.data() + ahead_done, BLOCK);
    }
    rig.time_base.render(real.data() + done, BLOCK);
    if (!rig.time_base.ahead_holds() && wrong_at == total) wrong_at = done;
  }
  lesson.join();

  EXPECT_EQ(wrong_at, total) << "the copy no longer held from sample " << wrong_at;
  EXPECT_TRUE(ahead == real);
  // The tune played to its end: its last note, queued long after the copy was made, sounds.
  const auto last_sound = std::find_if(real.rbegin(), real.rend(), [](float s) { return s != 0.0f; });
  ASSERT_NE(last_sound, real.rend());
  EXPECT_GE(static_cast<std::size_t>(real.rend() - last_sound), last_onset);
  EXPECT_TRUE(rig.music.idle());
}

}  // namespace
}  // namespace intervals::audio_test
