// The player under real threads: the lesson side queues music from this thread while another
// thread drives TimeBase::render as fast as it can. Every entry must sound in order with its
// exact lengths, and every wait must end. Built to run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "control/waiter.hpp"
#include "music/music.hpp"
#include "music/reader.hpp"
#include "music/time_base.hpp"

namespace intervals::music {
namespace {

// Blocks on an atomic counter that the time base's wake hook bumps.
class AtomicWaiter : public Waiter {
 public:
  void wait_until(const std::function<bool()>& ready, WaitFor) override {
    for (;;) {
      const std::uint32_t seen = wakes_.load(std::memory_order_acquire);
      if (ready()) return;
      wakes_.wait(seen, std::memory_order_acquire);
    }
  }
  void take_arrived_keys() override {}
  void wake() {
    wakes_.fetch_add(1, std::memory_order_release);
    wakes_.notify_all();
  }

 private:
  std::atomic<std::uint32_t> wakes_{0};
};

struct Change {
  std::uint64_t fast_tick;
  std::uint16_t divisor;
};

// Runs in the time base's context: records tone changes into preallocated storage, then wakes.
struct Recorder {
  static constexpr std::size_t CAPACITY = 1 << 20;
  Recorder() { changes.resize(CAPACITY); }
  Music* music = nullptr;
  TimeBase* time_base = nullptr;
  AtomicWaiter* waiter = nullptr;
  std::vector<Change> changes;
  std::size_t count = 0;
  bool overflowed = false;
  std::uint16_t last = TONE_OFF;

  static void hook(void* self) {
    auto* r = static_cast<Recorder*>(self);
    const std::uint16_t divisor = r->music->tone_divisor();
    if (divisor != r->last) {
      r->last = divisor;
      if (r->count < CAPACITY)
        r->changes[r->count++] = Change{r->time_base->fast_ticks(), divisor};
      else
        r->overflowed = true;
    }
    r->waiter->wake();
  }
};

class MusicStress : public ::testing::Test {
 protected:
  static constexpr std::uint32_t RATE = 8000;  // few samples per fast tick: more ticks per second

  MusicStress() : time_base(music, timer, RATE) {
    recorder.music = &music;
    recorder.time_base = &time_base;
    recorder.waiter = &waiter;
    time_base.set_lesson_wake_hook(&Recorder::hook, &recorder);
  }

  void start_clock() {
    clock = std::thread([this] {
      std::vector<float> buffer(512);
      for (std::size_t i = 0; !done.load(std::memory_order_acquire); ++i)
        time_base.render(buffer.data(), 1 + (i * 37) % buffer.size());
    });
  }
  void stop_clock() {
    done.store(true, std::memory_order_release);
    if (clock.joinable()) clock.join();
  }
  ~MusicStress() override { stop_clock(); }

  AtomicWaiter waiter;
  TimerEvent timer;
  ArithmeticFaults faults;
  Music music{waiter, faults};
  TimeBase time_base;
  Recorder recorder;
  std::atomic<bool> done{false};
  std::thread clock;
};

// A small deterministic generator, so that a failure can be replayed.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next(std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  }
};

std::string random_notes(Lcg& rng, std::size_t count) {
  static const char* const letters[] = {"c", "d+", "e-", "f", "g#", "a", "b", "p"};
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    switch (rng.next(6)) {
      case 0: s += "o" + std::to_string(rng.next(7)); break;
      case 1: s += "l" + std::to_string(8 + rng.next(57)); break;
      case 2: s += rng.next(3) == 0 ? "ml" : (rng.next(2) ? "ms" : "mn"); break;
      default: break;
    }
    if (rng.next(5) == 0) {
      s += "n" + std::to_string(rng.next(85));
    } else {
      s += letters[rng.next(sizeof letters / sizeof letters[0])];
      if (rng.next(4) == 0) s += std::to_string(8 + rng.next(57));
    }
    s += std::string(rng.next(3), '.');
  }
  return s;
}

// Walks the recorded changes against the entries in the order they were queued: each entry
// starts where the one before ended, or after the output went off, and lasts exactly its
// sound and gap ticks.
void expect_played_in_order(const Recorder& recorder, const std::vector<ToneEntry>& entries) {
  ASSERT_FALSE(recorder.overflowed);
  std::size_t j = 0;
  auto next = [&]() -> const Change* { return j < recorder.count ? &recorder.changes[j] : nullptr; };
  std::uint64_t end = 0;
  std::uint16_t tone = TONE_OFF;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const ToneEntry& e = entries[i];
    if (i > 0 && next() && next()->fast_tick == end && next()->divisor == TONE_OFF) {
      ++j;  // the player went idle at the end of the entry before
      tone = TONE_OFF;
    }
    std::uint64_t start = end;
    if (tone == TONE_OFF) {
      ASSERT_TRUE(next()) << "entry never sounded";
      ASSERT_EQ(next()->divisor, e.divisor);
      ASSERT_GT(next()->fast_tick, end);
      start = next()->fast_tick;
      ++j;
    } else if (e.divisor != tone) {
      ASSERT_TRUE(next());
      ASSERT_EQ(next()->fast_tick, end);
      ASSERT_EQ(next()->divisor, e.divisor);
      ++j;
    }
    tone = e.divisor;
    end = start + e.sound_ticks;
    if (e.gap_ticks > 0 && tone != REST_DIVISOR) {
      ASSERT_TRUE(next());
      ASSERT_EQ(next()->fast_tick, end);
      ASSERT_EQ(next()->divisor, REST_DIVISOR);
      ++j;
    }
    if (e.gap_ticks > 0) tone = REST_DIVISOR;
    end += e.gap_ticks;
  }
  ASSERT_TRUE(next());
  EXPECT_EQ(next()->fast_tick, end);
  EXPECT_EQ(next()->divisor, TONE_OFF);
  EXPECT_EQ(j + 1, recorder.count);
}

TEST_F(MusicStress, EveryEntrySoundsInOrderWithItsExactLengths) {
  Lcg rng{12345};
  MusicSettings mirror;  // the settings as the player has them, to know what each string queues
  std::vector<ToneEntry> expected;
  std::vector<std::string> strings;
  start_clock();
  music.play_music("t255");
  read_entries("t255", mirror);
  for (int step = 0; step < 400; ++step) {
    switch (rng.next(5)) {
      case 0:
      case 1: {  // background, often longer than the queue holds
        const std::string text = "mb" + random_notes(rng, 1 + rng.next(45));
        auto entries = read_entries(text, mirror);
        expected.insert(expected.end(), entries.begin(), entries.end());
        music.play_music(text);
        break;
      }
      case 2: {  // foreground: must return, after everything before has nearly sounded
        const std::string text = "mf" + random_notes(rng, 1 + rng.next(3));
        auto entries = read_entries(text, mirror);
        expected.insert(expected.end(), entries.begin(), entries.end());
        music.play_music(text);
        EXPECT_EQ(music.waiting_entries(), 0u);
        break;
      }
      case 3: {  // k/32 clock ticks are exactly k fast ticks
        const std::uint32_t frequency = 37 + rng.next(32767 - 37 + 1);
        const std::uint32_t ticks = 1 + rng.next(64);
        expected.push_back(ToneEntry{static_cast<std::uint16_t>(1193182 / frequency), ticks, 0});
        music.sound_tone(static_cast<std::int16_t>(frequency), ticks / 32.0);
        break;
      }
      default:
        expected.push_back(ToneEntry{BELL_DIVISOR, BELL_TICKS, 0});
        music.sound_bell();
        break;
    }
  }
  music.music_shutdown();
  EXPECT_TRUE(music.idle());
  EXPECT_EQ(music.tone_divisor(), TONE_OFF);
  stop_clock();
  expect_played_in_order(recorder, expected);
}

// Stops, resets and restarts racing the time base: no wait may hang, and the end is silence.
TEST_F(MusicStress, WaitsEndWhateverStopsAndResetsCameBefore) {
  Lcg rng{777};
  start_clock();
  for (int step = 0; step < 2000; ++step) {
    switch (rng.next(7)) {
      case 0: music.play_music("mb t255 l64" + random_notes(rng, 1 + rng.next(40))); break;
      case 1: music.sound_tone(1000, 0); break;
      case 2: music.play_music("mf"); break;
      case 3: music.music_shutdown(); break;
      case 4: music.sound_tone(static_cast<std::int16_t>(37 + rng.next(5000)), 1 / 32.0); break;
      case 5: if (rng.next(4) == 0) music.music_reset(); break;
      default: music.sound_bell(); break;
    }
  }
  music.sound_tone(1000, 0);  // leave entries held: the final shutdown must still end
  music.music_shutdown();
  EXPECT_TRUE(music.idle());
  EXPECT_EQ(music.tone_divisor(), TONE_OFF);
  stop_clock();
}

}  // namespace
}  // namespace intervals::music
