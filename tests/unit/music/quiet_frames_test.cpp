// The samples a clock may sleep through: rendering them steps no tick that changes anything,
// and the next sample steps the tick that does (a phase ending, a foreground tail, the timer's
// expiry), so that a sleep ends exactly on the block of the change. Whether the samples are
// heard decides whether a sounding tone counts: unheard and with nobody waiting on the player,
// nothing it does counts until the lesson's next change.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "control/waiter.hpp"
#include "music/constants.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"

namespace intervals::music {
namespace {

constexpr std::uint32_t RATE = 48000;
constexpr std::uint64_t LIMIT = 10 * RATE;  // a 10 s sleep at most

// A waiter that runs the test's probe once the wait has begun, then steps time sample by
// sample until the wait is over.
class ProbingWaiter : public Waiter {
 public:
  std::function<void()> probe;
  TimeBase* time_base = nullptr;
  void wait_until(const std::function<bool()>& ready, WaitFor) override {
    if (probe) {
      auto p = std::move(probe);
      probe = nullptr;
      p();
    }
    while (!ready()) time_base->render(nullptr, 1);
  }
  void take_arrived_keys() override {}
};

struct Rig {
  Rig() {
    waiter.time_base = &time_base;
    time_base.set_lesson_wake_hook([](void* self) { ++static_cast<Rig*>(self)->wakes; }, this);
    music.music_reset();
    time_base.render(nullptr, 100);  // the reset taken
  }
  ProbingWaiter waiter;
  TimerEvent timer;
  ArithmeticFaults faults;
  Music music{waiter, faults};
  TimeBase time_base{music, timer, RATE};
  std::uint64_t wakes = 0;  // changes the time base signalled
};

enum class Expect { Forever, NextTick, UpToAChange };

// Samples from one fast tick to the next, rounded up: 2048 x 48000 / 1193182 = 82.4.
constexpr std::uint64_t TICK_SAMPLES = 83;

// Quiet samples now, and what rendering them and one more does.
void probe(Rig& rig, Hearing hearing, Expect expect) {
  const std::uint64_t quiet = rig.time_base.quiet_frames(LIMIT, hearing);
  switch (expect) {
    case Expect::Forever: EXPECT_EQ(quiet, LIMIT); return;
    case Expect::NextTick: EXPECT_LE(quiet, TICK_SAMPLES); return;  // every tick may change it
    case Expect::UpToAChange: break;
  }
  ASSERT_LT(quiet, LIMIT);
  const std::uint64_t wakes = rig.wakes;
  rig.time_base.render(nullptr, quiet);
  EXPECT_EQ(rig.wakes, wakes) << "a tick within the " << quiet << " quiet samples changed something";
  rig.time_base.render(nullptr, 1);
  EXPECT_EQ(rig.wakes, wakes + 1) << "the change comes later than the sample after the quiet ones";
}

TEST(QuietFrames, EndExactlyOnTheSampleOfTheNextTickThatMatters) {
  enum class Timer { Off, Armed };
  enum class Lesson { Idle, WaitsForTheTail, WaitsUntilIdle };
  struct Row {
    const char* name;
    const char* music;  // queued before the probe; empty: none
    Timer timer;
    Lesson lesson;
    Hearing hearing;
    Expect expect;
  };
  const std::vector<Row> rows = {
      {"idle, nothing armed", "", Timer::Off, Lesson::Idle, Hearing::Heard, Expect::Forever},
      {"idle, the timer armed: up to its expiry", "", Timer::Armed, Lesson::Idle, Hearing::Heard,
       Expect::UpToAChange},
      {"a rest in the background: up to its end", "mb ml l2 p", Timer::Off, Lesson::Idle, Hearing::Heard,
       Expect::UpToAChange},
      {"a rest waited for: up to its tail", "mf ml l2 p", Timer::Off, Lesson::WaitsForTheTail, Hearing::Heard,
       Expect::UpToAChange},
      {"a heard tone: none", "mb l2 o3c", Timer::Off, Lesson::Idle, Hearing::Heard, Expect::NextTick},
      {"an unheard tone nobody waits for: all", "mb l2 o3c", Timer::Off, Lesson::Idle, Hearing::Unheard,
       Expect::Forever},
      {"an unheard tone nobody waits for, the timer armed: up to its expiry", "mb l1 o3c", Timer::Armed,
       Lesson::Idle, Hearing::Unheard, Expect::UpToAChange},
      {"an unheard tone waited for: up to its tail", "mf ml l2 o3c", Timer::Off, Lesson::WaitsForTheTail,
       Hearing::Unheard, Expect::UpToAChange},
      {"an unheard tone with more queued, waited for: up to its end", "mf l2 o3c o3e", Timer::Off,
       Lesson::WaitsForTheTail, Hearing::Unheard, Expect::UpToAChange},
      {"an unheard tone in the background, the player waited for until idle: up to its end", "mb l2 o3c",
       Timer::Off, Lesson::WaitsUntilIdle, Hearing::Unheard, Expect::UpToAChange},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    if (row.timer == Timer::Armed) {
      rig.timer.on_timer(0.5, [] {});  // 9 clock ticks
      rig.timer.timer_on();
      rig.time_base.render(nullptr, 3000);  // well inside the count
    }
    const std::string music = row.music;
    if (row.lesson != Lesson::Idle) {
      // The probe runs inside the wait, once the first entry sounds.
      rig.waiter.probe = [&] {
        rig.time_base.render(nullptr, 200);
        probe(rig, row.hearing, row.expect);
      };
      rig.music.play_music(music);
      if (row.lesson == Lesson::WaitsUntilIdle) rig.music.wait_until_idle();
      EXPECT_FALSE(rig.waiter.probe) << "the lesson did not wait";
      continue;
    }
    if (!music.empty()) {
      rig.music.play_music(music);
      {
        SCOPED_TRACE("an entry the player can start: up to the next tick");
        probe(rig, row.hearing, Expect::UpToAChange);
      }
      rig.time_base.render(nullptr, 200);  // the entry sounds
    }
    probe(rig, row.hearing, row.expect);
  }
}

TEST(QuietFrames, ATimerThatCannotFallDueEndsNothing) {
  // Counting, but no expiry of it can be delivered: stopped, its handler running, or due
  // already and not yet delivered. Idle otherwise: all is quiet.
  enum class Timer { Stopped, HandlerRunning, DueAlready };
  struct Row {
    const char* name;
    Timer timer;
  };
  const std::vector<Row> rows = {
      {"stopped", Timer::Stopped},
      {"its handler running", Timer::HandlerRunning},
      {"due, not yet delivered", Timer::DueAlready},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    bool probed = false;
    const auto look = [&] {
      probed = true;
      probe(rig, Hearing::Heard, Expect::Forever);
      probe(rig, Hearing::Unheard, Expect::Forever);
    };
    rig.timer.on_timer(0.5, look);  // 9 clock ticks
    if (row.timer == Timer::Stopped) {
      rig.timer.timer_stop();
      rig.time_base.render(nullptr, 3000);
      look();
      continue;
    }
    rig.timer.timer_on();
    rig.time_base.render(nullptr, 9 * 2637);  // the first expiry
    ASSERT_TRUE(rig.timer.event_due());
    if (row.timer == Timer::DueAlready) look();
    else rig.timer.poll_events();  // the handler looks
    EXPECT_TRUE(probed);
  }
}

TEST(QuietFrames, AChordWhoseFirstVoiceRestsStillSoundsWhereHeard) {
  Rig rig;
  const std::uint16_t chord[] = {REST_DIVISOR, 1808};
  rig.music.play_music("mb");
  rig.music.play_chord(chord, 2);
  rig.time_base.render(nullptr, 200);  // the chord sounds
  {
    SCOPED_TRACE("heard: its second voice sounds");
    probe(rig, Hearing::Heard, Expect::NextTick);
  }
  {
    SCOPED_TRACE("unheard, nobody waiting: all");
    probe(rig, Hearing::Unheard, Expect::Forever);
  }
}

TEST(QuietFrames, AtRestOnlyWithNothingSoundingQueuedOrRequested) {
  Rig rig;
  EXPECT_TRUE(rig.time_base.at_rest());
  rig.music.play_music("mb l16 o3c");
  EXPECT_FALSE(rig.time_base.at_rest()) << "an entry queued";
  rig.time_base.render(nullptr, 200);
  EXPECT_FALSE(rig.time_base.at_rest()) << "a tone sounding";
  rig.music.music_shutdown();
  EXPECT_TRUE(rig.time_base.at_rest());
  rig.music.sound_tone(440, 0.0);  // a stop request, with nothing to stop
  EXPECT_FALSE(rig.time_base.at_rest()) << "a request not yet taken";
  rig.time_base.render(nullptr, 100);
  EXPECT_TRUE(rig.time_base.at_rest());
}

}  // namespace
}  // namespace intervals::music

namespace intervals::music {
namespace {

TEST(TimeOnlyRender, StepsTheSameTicksAtTheSameSamplesAsRenderingSound) {
  // The silent clock steps time without samples, tick to tick; it must land every tick (and so
  // every change a waiter sees) on the same sample as rendering the sound would.
  const std::vector<std::size_t> chunks = {0, 1, 7, 82, 83, 84, 1024, 48000, 3, 0, 100000};
  Rig sound, time_only;
  for (Rig* rig : {&sound, &time_only}) rig->music.play_music("mb t200 l16 o3c p o4c l64 p c");
  std::vector<float> buffer(1);
  std::size_t done = 0;
  for (const std::size_t n : chunks) {
    SCOPED_TRACE("after " + std::to_string(done) + " samples, " + std::to_string(n) + " more");
    for (std::size_t i = 0; i < n; ++i) sound.time_base.render(buffer.data(), 1);
    time_only.time_base.render(nullptr, n);
    done += n;
    EXPECT_EQ(time_only.time_base.fast_ticks(), sound.time_base.fast_ticks());
    EXPECT_EQ(time_only.wakes, sound.wakes);
    EXPECT_EQ(time_only.time_base.quiet_frames(LIMIT), sound.time_base.quiet_frames(LIMIT));
  }
}

}  // namespace
}  // namespace intervals::music
