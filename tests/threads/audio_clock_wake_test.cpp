// The silent clock around its sleeps, with the real render thread and an output that is never
// there: it sleeps through tones nobody hears while nobody waits on them, even with the timer
// armed; no sleep runs past the block in which a tick that matters falls (a rest's tail, the
// timer's expiry); tones queued at random moments around sleeps each start within a block of
// their queueing; and a process stopped for a second (SIGSTOP) and continued goes on counting
// from then, so that the notes after the stop keep their lengths.
//
// The output records every wait the thread makes (its deadline and the fast tick the time base
// had then reached); the first is block 1's deadline, so the clock's origin is known exactly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "audio_rig.hpp"
#include "music/audio/render_thread.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t BLOCK = 1024;  // the clock's frames per block
constexpr auto LIMIT = 20s;
constexpr std::int64_t LATE_SLACK = 24000;  // samples (0.5 s): how far a loaded machine may lag

std::chrono::nanoseconds length_of_samples(std::uint64_t samples) {
  return std::chrono::nanoseconds(music::pace_deadline_ns(samples, 1, RIG_RATE));
}
std::int64_t samples_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count() * RIG_RATE / 1'000'000'000;
}
std::uint64_t sample_of_tick(std::uint64_t tick) { return test::sample_of_tick(tick, RIG_RATE); }

// NoOutput that writes down each wait: its deadline and the time base's fast ticks then.
class WaitLog : public NoOutput {
 public:
  struct Wait {
    Clock::time_point until;
    std::uint64_t fast_ticks;
  };
  explicit WaitLog(const music::TimeBase& time_base) : time_base_(time_base) { waits_.reserve(1 << 16); }
  std::size_t wait(Clock::time_point until) override {
    {
      std::lock_guard lock(log_mutex_);
      if (waits_.size() < waits_.capacity()) waits_.push_back({until, time_base_.fast_ticks()});
    }
    return NoOutput::wait(until);
  }
  std::vector<Wait> waits() const {
    std::lock_guard lock(log_mutex_);
    return waits_;
  }
  // The clock's origin: the first wait is for block 1's deadline.
  Clock::time_point origin() const {
    std::lock_guard lock(log_mutex_);
    return waits_.empty() ? Clock::time_point{} : waits_.front().until - length_of_samples(BLOCK);
  }

 private:
  const music::TimeBase& time_base_;
  mutable std::mutex log_mutex_;
  std::vector<Wait> waits_;  // guarded by log_mutex_
};

// The fast tick and the wall time of every wake-up of the time base (the first 512), passed on
// to the rig's wake signal.
struct WakeTimes {
  music::WakeSignal* wake = nullptr;
  music::TimeBase* time_base = nullptr;
  std::array<std::atomic<std::uint64_t>, 512> ticks{};
  std::array<std::atomic<std::int64_t>, 512> at{};  // steady clock, nanoseconds
  std::array<std::atomic<std::uint16_t>, 512> divisors{};  // the first voice after the tick
  std::atomic<std::size_t> count{0};
  music::Music* music = nullptr;

  void attach(AudioRig& rig) {
    wake = &rig.wake;
    time_base = &rig.time_base;
    music = &rig.music;
    rig.time_base.set_lesson_wake_hook(&WakeTimes::hook, this);
  }
  static void hook(void* self) {
    auto* log = static_cast<WakeTimes*>(self);
    const std::size_t i = log->count.load(std::memory_order_relaxed);
    if (i < log->ticks.size()) {
      log->ticks[i].store(log->time_base->fast_ticks(), std::memory_order_relaxed);
      log->at[i].store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
      log->divisors[i].store(log->music->voices().divisors[0], std::memory_order_relaxed);
      log->count.store(i + 1, std::memory_order_release);
    }
    log->wake->notify();
  }
  std::size_t size() const { return count.load(std::memory_order_acquire); }
  Clock::time_point time(std::size_t i) const { return Clock::time_point(Clock::duration(at[i].load())); }
  // The wake-ups at which a note (not a rest, not silence) took over from something else.
  std::vector<std::size_t> note_starts() const {
    std::vector<std::size_t> starts;
    std::uint16_t before = music::TONE_OFF;
    for (std::size_t i = 0; i < size(); ++i) {
      const std::uint16_t d = divisors[i].load();
      if (d != before && d != music::TONE_OFF && d != music::REST_DIVISOR) starts.push_back(i);
      before = d;
    }
    return starts;
  }
};

music::RenderSettings silent_settings() {
  music::RenderSettings s;
  s.first_wait = 0ms;  // no output to wait for
  return s;
}

struct WakeRig {
  WakeRig() : output(rig.time_base), thread(rig.time_base, output, silent_settings()) { log.attach(rig); }
  AudioRig rig;
  WakeTimes log;
  WaitLog output;
  music::RenderThread thread;
};

// Blocks rendered one by one rather than slept through.
std::uint64_t blocks_rendered(const music::RenderThread& thread) {
  return (thread.frames_paced() - thread.frames_slept()) / BLOCK;
}

TEST(ClockWake, TonesNobodyHearsOrWaitsForAreSleptThroughWhileTheArmedTimerRunsToItsTick) {
  // The title's case: a background tune queued, a timer armed, the lesson waiting for the timer.
  // 27 clock ticks (1.48 s) counted from tick 0; the tune (about 4 s) is still playing then.
  constexpr std::uint32_t TICKS = 27;
  WakeRig r;
  r.rig.timer.on_timer(TICKS / TIMER_TICKS_PER_SECOND, [] {});
  r.rig.timer.timer_on();
  r.rig.music.play_music("mb t120 l4 o3 c d e f g a b >c");
  r.thread.start();
  r.rig.waiter.wait_until([&] { return r.rig.timer.event_due(); }, WaitFor::Time);
  const std::uint64_t due_at = r.rig.time_base.fast_ticks();
  const std::uint64_t rendered = blocks_rendered(r.thread), sleeps = r.thread.sleeps();
  // Over 1.48 s: the first block, a few before the first sleep, one block after each of at most
  // two sleeps; paced block by block it would be 70.
  EXPECT_LE(rendered, 2 * music::RenderThread::MIN_SLEEP_BLOCKS + 4);
  EXPECT_LE(sleeps, 3u);
  EXPECT_GE(due_at, std::uint64_t{TICKS} * 32);
  // The tune's phases were all stepped, on their ticks, in the catch-up: the notes start every
  // 291 fast ticks from tick 1 (255 of sound, 36 of gap).
  r.rig.music.music_shutdown();
  r.thread.stop();
  const std::vector<std::size_t> starts = r.log.note_starts();
  ASSERT_EQ(starts.size(), 8u);
  for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(r.log.ticks[starts[i]].load(), 1 + 291 * i) << "note " << i;
  EXPECT_EQ(r.rig.time_base.fast_ticks(), fast_ticks_after(r.thread.frames_paced()));
}

TEST(ClockWake, NoSleepRunsPastTheBlockOfARestsTailOrOfTheTimersExpiry) {
  enum class Due { RestTail, TimerExpiry, TailOfANoteNobodyHears };
  struct Row {
    const char* name;
    Due due;
  };
  const std::vector<Row> rows = {
      {"the foreground tail of a whole-note rest", Due::RestTail},
      {"the expiry of an armed timer", Due::TimerExpiry},
      {"the foreground tail of a note on the silent clock", Due::TailOfANoteNobodyHears},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WakeRig r;
    constexpr std::uint32_t TIMER_TICKS = 23;
    if (row.due == Due::TimerExpiry) {
      r.rig.timer.on_timer(TIMER_TICKS / TIMER_TICKS_PER_SECOND, [] {});
      r.rig.timer.timer_on();
    } else {
      // Legato whole notes at tempo 120, from tick 1 (the reset's): 1165 fast ticks.
      r.rig.music.play_music(row.due == Due::RestTail ? "mb t120 ml l1 p" : "mb t120 ml l1 o3c");
    }
    r.thread.start();
    // The tick that matters, and the wait that ends on it.
    std::uint64_t due = 0;
    if (row.due == Due::TimerExpiry) {
      r.rig.waiter.wait_until([&] { return r.rig.timer.event_due(); }, WaitFor::Time);
      due = std::uint64_t{TIMER_TICKS} * 32;
    } else {
      r.rig.music.play_music("mf");  // waits for what is queued: to 10 ticks before its end
      due = 1 + 1165 - 10;
    }
    r.thread.stop();
    const auto origin = r.output.origin();
    // Tick `due` is stepped with sample sample_of_tick(due), in block k (from 1); block k is
    // rendered at block k-1's deadline. A wait begun before it was stepped may last no longer.
    const std::uint64_t k = sample_of_tick(due) / BLOCK + 1;
    const auto latest = origin + length_of_samples((k - 1) * BLOCK);
    std::size_t before_due = 0;
    for (const auto& w : r.output.waits()) {
      if (w.fast_ticks >= due) continue;
      ++before_due;
      EXPECT_LE(w.until, latest) << "a wait begun at fast tick " << w.fast_ticks << " runs "
                                 << std::chrono::duration_cast<std::chrono::microseconds>(w.until - latest).count()
                                 << " us past block " << k - 1 << "'s deadline";
    }
    EXPECT_GE(r.thread.sleeps(), 1u);
    EXPECT_GE(before_due, 2u);
  }
}

TEST(ClockWake, TonesQueuedAtRandomMomentsAroundSleepsEachStartWithinABlockOfTheirQueueing) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Before each tone the lesson idles for 0 to 400 ms after the last one ended: some tones come
  // while the clock paces its last blocks, some just as it falls asleep, most in a sleep.
  std::uniform_int_distribution<int> idle_ms(0, 400);
  WakeRig r;
  r.thread.start();
  r.rig.music.play_music("t255 ml l64");  // short notes: 8 fast ticks each
  const auto tick_samples = static_cast<std::int64_t>(sample_of_tick(2) - sample_of_tick(1)) + 1;
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE("tone " + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms(random)));
    const std::size_t first = r.log.size();
    const auto before = Clock::now();
    r.rig.music.play_music("mb c");
    const auto after = Clock::now();
    ASSERT_TRUE(eventually([&] { return r.log.size() > first; }, LIMIT));
    const auto heard = r.log.time(first);
    const auto start = static_cast<std::int64_t>(sample_of_tick(r.log.ticks[first].load()));
    const auto origin = r.output.origin();
    // Never ahead of the wall clock by more than the block rendered ahead: a clock two blocks
    // ahead starts it early in samples. A clock left asleep counts it from the sleep's start
    // (far behind) and steps it only when the sleep ends (up to 10 s later).
    EXPECT_LE(start, samples_between(origin, after) + BLOCK + tick_samples);
    EXPECT_GE(start, samples_between(origin, before) - BLOCK - LATE_SLACK);
    EXPECT_LT(heard - after, 2s) << "the tone's first tick was stepped only after a sleep";
    r.rig.music.music_shutdown();
  }
  r.thread.stop();
  EXPECT_GE(r.thread.sleeps(), 12u);
  EXPECT_EQ(r.rig.time_base.fast_ticks(), fast_ticks_after(r.thread.frames_paced()));
}

// Stops this whole process (every thread) with SIGSTOP after `after` and continues it `stopped`
// later, from a child, which uses only async-signal-safe calls and notes the steady clock's
// time just before the stop and just after the continue in `times` (shared memory).
pid_t stop_this_process(std::chrono::milliseconds after, std::chrono::milliseconds stopped,
                        volatile std::int64_t* times) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child != 0) return child;
  const auto note = [](volatile std::int64_t* at) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    *at = std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  };
  const auto nap = [](std::chrono::milliseconds ms) {
    timespec t{static_cast<time_t>(ms.count() / 1000), static_cast<long>(ms.count() % 1000) * 1'000'000};
    while (nanosleep(&t, &t) != 0) {
    }
  };
  nap(after);
  note(&times[0]);
  kill(parent, SIGSTOP);
  nap(stopped);
  kill(parent, SIGCONT);
  note(&times[1]);
  _exit(0);
}

TEST(ClockWake, AStoppedAndContinuedSilentRunGoesOnFromThenAndItsLaterNotesKeepTheirLengths) {
  // Eight quarter notes at tempo 120, 291 fast ticks (0.4997 s) apart, in the foreground, so
  // that the clock steps each note's start as it comes; the process is stopped for 1 s in the
  // second note.
  static_assert(std::is_same_v<Clock::duration, std::chrono::nanoseconds>);
  void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* times = static_cast<volatile std::int64_t*>(shared);
  WakeRig r;
  r.thread.start();
  const auto began = Clock::now();
  const pid_t stopper = stop_this_process(700ms, 1000ms, times);
  ASSERT_GT(stopper, 0);
  r.rig.music.play_music("mf t120 l4 o3 c d e f g a b >c");
  int status = 0;
  waitpid(stopper, &status, 0);
  const auto ended = Clock::now();
  r.thread.stop();
  const Clock::time_point stopped_at{Clock::duration(times[0])}, continued_at{Clock::duration(times[1])};
  munmap(shared, 4096);
  std::vector<Clock::time_point> starts;  // wall time of each note's first tick
  for (const std::size_t i : r.log.note_starts()) starts.push_back(r.log.time(i));
  ASSERT_EQ(starts.size(), 8u);
  ASSERT_GE(continued_at - stopped_at, 1000ms);
  // The absence is not made up: the run lasts the music to the last tail (2282 fast ticks after
  // the first note, 3.92 s) and the stop besides.
  EXPECT_GE(ended - began, 3900ms + 1000ms - 300ms);
  const auto note = length_of_samples(sample_of_tick(292) - sample_of_tick(1));
  // Each later note keeps its length; the burst a late clock may step (up to MAX_CATCH_UP) and
  // a block either way is all the slack. The note the stop fell in may be longer or shorter.
  const auto shortest = note - music::RenderThread::MAX_CATCH_UP - length_of_samples(2 * BLOCK);
  int after_stop = 0;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    if (starts[i - 1] < continued_at) continue;  // the stop lies within its length
    ++after_stop;
    EXPECT_GE(starts[i] - starts[i - 1], shortest);
  }
  EXPECT_GE(after_stop, 4);
  EXPECT_EQ(r.rig.time_base.fast_ticks(), fast_ticks_after(r.thread.frames_paced()));
}

}  // namespace
}  // namespace intervals::audio_test
