// The silent clock's sleep, with the real render thread and no output: while nothing a tick does
// matters it sleeps instead of pacing block by block, and afterwards every count (fast ticks,
// clock ticks, the timer's count) is where rendering every block on time would have put it; a
// tone queued or a timer armed after a long sleep counts from when the lesson did it, and an
// armed timer or a rest's end is not slept through.
//
// Wall-time bounds here are generous in the direction a loaded machine can push them (late) and
// exact in the other: the time base never runs more than one block ahead of the wall clock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio_rig.hpp"
#include "music/audio/render_thread.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t BLOCK = 1024;       // the clock's frames per block
constexpr auto LIMIT = 20s;                 // for anything the render thread does in real time
constexpr auto IDLE = 1500ms;               // long against a block (21 ms) and MIN_SLEEP_BLOCKS
constexpr std::int64_t LATE_SLACK = 24000;  // samples (0.5 s): how late a loaded machine may be

// Records the fast tick of every wake-up of the time base (the first 64), on the render thread,
// and passes each on to the rig's wake signal.
struct WakeLog {
  music::WakeSignal* wake = nullptr;
  music::TimeBase* time_base = nullptr;
  std::array<std::atomic<std::uint64_t>, 64> ticks{};  // written by the render thread
  std::atomic<std::size_t> count{0};                   // written by the render thread

  void attach(AudioRig& rig) {
    wake = &rig.wake;
    time_base = &rig.time_base;
    rig.time_base.set_lesson_wake_hook(&WakeLog::hook, this);
  }
  // The tick of wake-up `i` (0, 1, ...), waiting for it.
  std::uint64_t tick(std::size_t i) const {
    EXPECT_TRUE(eventually([&] { return count.load(std::memory_order_acquire) > i; }, LIMIT));
    return count.load(std::memory_order_acquire) > i ? ticks[i].load(std::memory_order_relaxed) : 0;
  }
  static void hook(void* self) {
    auto* log = static_cast<WakeLog*>(self);
    const std::size_t i = log->count.load(std::memory_order_relaxed);
    if (i < log->ticks.size()) {
      // The tick being stepped: fast_ticks() is stored just before the hook runs.
      log->ticks[i].store(log->time_base->fast_ticks(), std::memory_order_relaxed);
      log->count.store(i + 1, std::memory_order_release);
    }
    log->wake->notify();
  }
};

music::RenderSettings settings(std::chrono::milliseconds longest_sleep = 10s) {
  music::RenderSettings s;
  s.first_wait = 0ms;  // no output to wait for: the clock starts at once
  s.longest_sleep = longest_sleep;
  return s;
}

// The rig with its wake-up log and a render thread with no output; start() notes the wall time
// around the thread's start, which lies before and after the clock's origin.
struct SleepRig {
  explicit SleepRig(std::chrono::milliseconds longest_sleep = 10s)
      : thread(rig.time_base, output, settings(longest_sleep)) {
    log.attach(rig);
  }
  void start() {
    before = Clock::now();
    thread.start();
    after = Clock::now();
  }
  AudioRig rig;
  WakeLog log;
  NoOutput output;
  music::RenderThread thread;
  Clock::time_point before, after;
};

// Waits until the thread sleeps (within a few blocks of becoming quiet) and then until `idle`
// has passed, so that what follows happens after a long sleep.
void idle_asleep(const music::RenderThread& thread, std::chrono::milliseconds idle) {
  const auto until = Clock::now() + idle;
  ASSERT_TRUE(eventually([&] { return thread.sleeps() > 0; }, LIMIT)) << "the clock never slept";
  while (Clock::now() < until) std::this_thread::sleep_for(5ms);
}

// The counts a sleep leaves: whole blocks only, every one of them stepped once, and never more
// of them than the wall clock has let pass (plus the one block the clock renders ahead).
void expect_counts_of_whole_blocks(AudioRig& rig, const music::RenderThread& thread,
                                   Clock::time_point started_before, Clock::time_point started_after) {
  const auto now = Clock::now();
  const std::uint64_t paced = thread.frames_paced();
  EXPECT_EQ(paced % BLOCK, 0u);
  EXPECT_EQ(rig.time_base.fast_ticks(), fast_ticks_after(paced));
  EXPECT_LE(static_cast<std::int64_t>(paced), samples_between(started_before, now) + BLOCK);
  EXPECT_GE(static_cast<std::int64_t>(paced), samples_between(started_after, now) - LATE_SLACK);
}

TEST(ClockSleep, AnIdleClockSleepsAndItsCountsComeOutAsIfEveryBlockHadBeenRendered) {
  // One sleep to the stop, and sleeps cut short by their cap.
  for (const auto cap : {10000ms, 400ms}) {
    SCOPED_TRACE("longest sleep " + std::to_string(cap.count()) + " ms");
    SleepRig r(cap);
    r.start();
    AudioRig& rig = r.rig;
    music::RenderThread& thread = r.thread;
    const auto before = r.before, after = r.after;
    idle_asleep(thread, 3s);
    thread.stop();  // ends the sleep: the blocks whose deadlines passed are stepped
    expect_counts_of_whole_blocks(rig, thread, before, after);
    // Block by block, 3 s are 140 blocks; asleep, a few besides the stepped ones.
    const std::uint64_t elapsed_blocks =
        static_cast<std::uint64_t>(samples_between(before, Clock::now())) / BLOCK;
    const std::uint64_t rendered_blocks = (thread.frames_paced() - thread.frames_slept()) / BLOCK;
    EXPECT_LE(rendered_blocks, elapsed_blocks / 4);
    EXPECT_LE(thread.sleeps(), elapsed_blocks / 4);
    EXPECT_GE(thread.frames_slept(), 2u * RIG_RATE);  // most of the 3 s
  }
}

TEST(ClockSleep, AToneQueuedAfterALongSleepStartsWhenItWasQueued) {
  SleepRig r;
  r.start();
  idle_asleep(r.thread, IDLE);
  const std::size_t first = r.log.count.load();
  const auto queued = Clock::now();
  r.rig.music.play_music("mb l16 c");  // its start is a phase change: a wake-up
  // The player starts on the first tick after the entry is queued; the clock is at most one
  // block ahead of the wall, so that tick lies within a block of the queueing, never before.
  const auto start_sample = static_cast<std::int64_t>(test::sample_of_tick(r.log.tick(first), RIG_RATE));
  EXPECT_GE(start_sample, samples_between(r.after, queued) - 2 * BLOCK);
  EXPECT_LE(start_sample, samples_between(r.before, queued) + 2 * BLOCK + LATE_SLACK);
  EXPECT_GE(r.thread.frames_slept(), RIG_RATE);  // the idle stretch was slept and stepped
  r.rig.music.music_shutdown();
  r.thread.stop();
  expect_counts_of_whole_blocks(r.rig, r.thread, r.before, r.after);
}

TEST(ClockSleep, AnArmedTimerFallsDueOnItsTickAcrossASleep) {
  // 27 clock ticks (1.48 s). Armed before the clock starts: counting from tick 0, it expires at
  // fast tick 27 x 32. Armed after a long sleep: counting from the clock tick after timer_on.
  constexpr std::uint32_t TICKS = 27;
  const auto clock_ticks = [](std::uint64_t n) {
    return static_cast<std::int64_t>(test::sample_of_tick(n * 32, RIG_RATE));  // in samples
  };
  enum class Armed { AtStart, AfterSleep, OnlySwitchedOnAfterSleep };
  struct Row {
    const char* name;
    Armed armed;
  };
  const std::vector<Row> rows = {
      {"armed before the clock starts", Armed::AtStart},
      {"armed after a long sleep", Armed::AfterSleep},
      {"its interval set at the start, switched on after a long sleep", Armed::OnlySwitchedOnAfterSleep},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const bool armed_at_start = row.armed == Armed::AtStart;
    SleepRig r;
    AudioRig& rig = r.rig;
    WakeLog& log = r.log;
    music::RenderThread& thread = r.thread;
    const auto set_interval = [&] { rig.timer.on_timer(TICKS / TIMER_TICKS_PER_SECOND, [] {}); };
    if (row.armed == Armed::OnlySwitchedOnAfterSleep) set_interval();
    const auto arm = [&] {
      if (row.armed != Armed::OnlySwitchedOnAfterSleep) set_interval();
      rig.timer.timer_on();
    };
    if (armed_at_start) arm();
    r.start();
    const auto before = r.before, after = r.after;
    auto armed_before = before, armed_after = after;
    std::uint64_t tick_before = 0, tick_after = 0;  // fast ticks around timer_on
    if (!armed_at_start) {
      idle_asleep(thread, IDLE);
      armed_before = Clock::now();
      tick_before = rig.time_base.fast_ticks();
      arm();
      tick_after = rig.time_base.fast_ticks();  // timer_on caught the clock up
      armed_after = Clock::now();
      EXPECT_GE(thread.frames_slept(), RIG_RATE);
    }
    ASSERT_EQ(rig.timer.snapshot().interval_ticks, TICKS);
    log.tick(0);  // the rig's reset, taken at tick 1
    const std::size_t first = log.count.load();
    rig.waiter.wait_until([&] { return rig.timer.event_due(); }, WaitFor::Time);
    const auto due = Clock::now();
    const std::uint64_t tick = log.tick(first);  // the expiry: the only wake-up
    // On its clock tick: the 27th counted, none skipped and none added.
    EXPECT_EQ(tick % 32, 0u);
    EXPECT_GE(tick, (tick_before / 32 + TICKS) * 32);
    EXPECT_LE(tick, (tick_after / 32 + TICKS) * 32);
    // At its time: the wall clock had reached the tick's sample within a block, and the count
    // ran from when the lesson armed it, not from when the clock fell asleep.
    const auto due_sample = static_cast<std::int64_t>(test::sample_of_tick(tick, RIG_RATE));
    EXPECT_GE(samples_between(before, due), due_sample - BLOCK);
    EXPECT_LE(samples_between(after, due), due_sample + LATE_SLACK);
    EXPECT_GE(samples_between(armed_before, due), clock_ticks(TICKS - 1) - 2 * BLOCK);
    EXPECT_LE(samples_between(armed_after, due), clock_ticks(TICKS + 1) + LATE_SLACK);
    thread.stop();
    // The count went on after the expiry, tick by tick, asleep or not.
    const std::uint64_t counted_since = rig.time_base.fast_ticks() / 32 - tick / 32;
    EXPECT_EQ(rig.timer.snapshot().remaining_ticks, TICKS - counted_since % TICKS);
  }
}

TEST(ClockSleep, ATimerWhoseHandlerRunsIsSleptThroughAndItsReturnFindsEveryExpiry) {
  // 27 clock ticks (1.48 s), armed before the clock starts: it expires on clock ticks 27, 54,
  // 81... Delivered at the first, its handler runs (the event suspended: its expiries wait for
  // nobody) for longer than a period or for less. Either way the clock sleeps on through it,
  // and the handler's return finds every expiry stepped: due at once if one fell meanwhile,
  // else due on its own tick.
  constexpr std::uint32_t TICKS = 27;
  struct Row {
    const char* name;
    std::chrono::milliseconds handler;  // how long the handler runs, in wall time
  };
  const std::vector<Row> rows = {
      {"the handler runs across two expiries", 3000ms},
      {"the handler returns within the period", 300ms},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SleepRig r;
    AudioRig& rig = r.rig;
    std::uint64_t sleeps_in_handler = 0;
    rig.timer.on_timer(TICKS / TIMER_TICKS_PER_SECOND, [&] {
      const std::uint64_t before = r.thread.sleeps();
      std::this_thread::sleep_for(row.handler);
      sleeps_in_handler = r.thread.sleeps() - before;
    });
    rig.timer.timer_on();
    r.start();
    r.log.tick(0);  // the rig's reset, taken at tick 1
    const std::size_t first = r.log.count.load();
    rig.waiter.wait_until([&] { return rig.timer.event_due(); }, WaitFor::Time);
    EXPECT_EQ(r.log.tick(first), TICKS * 32u);  // the first expiry, on its tick
    rig.timer.poll_events();                    // runs the handler
    // The return stepped what the clock slept through: clock ticks up to at least `counted`
    // were stepped before the event was enabled again, and at most `stepped` before due was read.
    const std::size_t next = r.log.count.load();
    const std::uint64_t counted = rig.time_base.fast_ticks() / 32;
    const bool due = rig.timer.event_due();
    const std::uint64_t stepped = rig.time_base.fast_ticks() / 32;
    if (counted >= 2 * TICKS) {
      EXPECT_TRUE(due) << "an expiry fell during the handler, at clock tick " << counted;
    }
    if (stepped < 2 * TICKS) {
      EXPECT_FALSE(due) << "due before its tick, at clock tick " << stepped;
    }
    if (row.handler > std::chrono::milliseconds(2000)) {
      EXPECT_GE(counted, 2u * TICKS) << "the handler ran for longer than a period";
      EXPECT_LE(sleeps_in_handler, 1u) << "an expiry nobody could be given ended the clock's sleep";
    }
    if (!due) {
      rig.waiter.wait_until([&] { return rig.timer.event_due(); }, WaitFor::Time);
      EXPECT_EQ(r.log.tick(next), 2u * TICKS * 32u) << "the next expiry, on its tick";
    }
    r.thread.stop();
    // Every clock tick counted once, asleep or not; the last expiry is still undelivered.
    const TimerEvent::Snapshot after = rig.timer.snapshot();
    EXPECT_EQ(after.remaining_ticks, TICKS - rig.time_base.fast_ticks() / 32 % TICKS);
    EXPECT_TRUE(after.pending);
  }
}

TEST(ClockSleep, ALookAtTheTimersCountsFindsEveryTickSleptThrough) {
  // Stopped, the timer counts but nobody can be given its expiries: the clock sleeps through
  // them, and a look at the counts wakes it to step them first.
  constexpr std::uint32_t TICKS = 9;  // 0.49 s
  SleepRig r;
  AudioRig& rig = r.rig;
  rig.timer.on_timer(TICKS / TIMER_TICKS_PER_SECOND, [] {});
  rig.timer.timer_stop();
  r.start();
  idle_asleep(r.thread, IDLE);
  const std::uint64_t sleeps = r.thread.sleeps();
  const auto looked = Clock::now();
  const TimerEvent::Snapshot s = rig.timer.snapshot();
  const std::uint64_t counted = rig.time_base.fast_ticks() / 32;
  EXPECT_LE(sleeps, 2u) << "the expiries of a stopped timer ended the clock's sleeps";
  // The clock had caught up with the wall clock when the counts were read: the clock tick after
  // the last one stepped lies past the look, less the block the clock renders ahead.
  EXPECT_GE(static_cast<std::int64_t>(test::sample_of_tick((counted + 1) * 32, RIG_RATE)),
            samples_between(r.after, looked) - BLOCK);
  // The counts are those of every tick up to the look (a block stepped between the two
  // readings adds at most one clock tick: a block is 0.39 of one).
  const auto remaining_after = [](std::uint64_t n) { return TICKS - n % TICKS; };
  EXPECT_TRUE(s.remaining_ticks == remaining_after(counted) || s.remaining_ticks == remaining_after(counted - 1))
      << s.remaining_ticks << " left at clock tick " << counted;
  EXPECT_TRUE(s.pending);
  EXPECT_FALSE(s.event_due);
  r.thread.stop();
}

TEST(ClockSleep, ARestIsSleptThroughAndItsForegroundWaitEndsOnItsTailTick) {
  // A whole-note rest at tempo 120, legato: 1165 fast ticks (2 s) with no gap; the foreground
  // wait ends at the tick that leaves 10 of them.
  constexpr std::uint64_t REST = 1165, TAIL = 10;
  SleepRig r;
  r.start();
  r.log.tick(0);  // the rig's reset, taken at tick 1
  const std::size_t first = r.log.count.load();
  r.rig.music.play_music("t120 ml l1 p");
  const auto ended = Clock::now();
  const std::uint64_t started = r.log.tick(first);  // the rest's first tick
  EXPECT_EQ(r.log.tick(first + 1), started + REST - TAIL);
  const auto tail_sample = static_cast<std::int64_t>(test::sample_of_tick(started + REST - TAIL, RIG_RATE));
  EXPECT_GE(samples_between(r.before, ended), tail_sample - BLOCK);
  EXPECT_LE(samples_between(r.after, ended), tail_sample + LATE_SLACK);
  EXPECT_GE(r.thread.sleeps(), 1u);
  EXPECT_GE(r.thread.frames_slept(), RIG_RATE);  // most of the 2 s
  r.rig.music.music_shutdown();
  EXPECT_EQ(r.log.tick(first + 2), started + REST);  // the player stops on the rest's last tick
  r.thread.stop();
  expect_counts_of_whole_blocks(r.rig, r.thread, r.before, r.after);
}

}  // namespace
}  // namespace intervals::audio_test
