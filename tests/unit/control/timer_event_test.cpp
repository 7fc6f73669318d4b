// The timer event driven tick by tick: the clock is the test calling clock_tick.
#include "control/timer_event.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "control/end_of_program.hpp"
#include "control/run_time_error.hpp"

namespace intervals {
namespace {

// The four states a snapshot can be in. Off has no flag of its own: it is what remains when
// enabled, suspended and stopped are all clear.
enum class State { Off, On, Stopped, Suspended };

const char* name(State s) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a state is added.
  switch (s) {
    case State::Off: return "Off";
    case State::On: return "On";
    case State::Stopped: return "Stopped";
    case State::Suspended: return "Suspended";
  }
  return "?";
}

// The state the flags say, failing the test when more than one of them is set.
State state_of(const TimerEvent::Snapshot& s) {
  int set = int(s.enabled) + int(s.suspended) + int(s.stopped);
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // After a failure the order of the tests below picks the state, enabled first.
  EXPECT_LE(set, 1) << "enabled, suspended and stopped are exclusive";
  if (s.enabled) return State::On;
  if (s.suspended) return State::Suspended;
  if (s.stopped) return State::Stopped;
  return State::Off;
}

// Drops what clock_tick returns; tests that care which tick reports an expiry call clock_tick
// themselves.
void tick(TimerEvent& t, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) t.clock_tick();
}

// event_due is pending and enabled, whatever made the last change.
void expect_due_consistent(const TimerEvent::Snapshot& s) {
  EXPECT_EQ(s.event_due, s.pending && s.enabled);
}

constexpr double ONE_SECOND = 1.0;  // 18 ticks
// 1 s x 18.206 ticks per second is 18.2, which rounds to 18. It has to match ONE_SECOND, since the
// helpers run exactly this many ticks to get exactly one expiry.
constexpr std::uint32_t ONE_SECOND_TICKS = 18;

// What can happen to the event in a row of the table. The first four are calls; Expiry is the
// passing of one full period.
enum class Action { OnTimer, TimerOn, TimerStop, TimerOff, Expiry };

const char* name(Action a) {
  switch (a) {
    case Action::OnTimer: return "on_timer(0.5)";
    case Action::TimerOn: return "timer_on";
    case Action::TimerStop: return "timer_stop";
    case Action::TimerOff: return "timer_off";
    case Action::Expiry: return "expiry";
  }
  return "?";
}

// OnTimer uses 0.5 s (9 ticks) against the 18 that in_state arms, so a restarted count can be told
// from an untouched one. Expiry relies on a full count of 18, which in_state leaves whether or not
// it has already run one period.
void apply(TimerEvent& t, Action a, int& calls) {
  switch (a) {
    case Action::OnTimer: t.on_timer(0.5, [&calls] { ++calls; }); break;
    case Action::TimerOn: t.timer_on(); break;
    case Action::TimerStop: t.timer_stop(); break;
    case Action::TimerOff: t.timer_off(); break;
    case Action::Expiry: tick(t, ONE_SECOND_TICKS); break;
  }
}

// One row of the state table: the starting point, the action, and what the snapshot taken straight
// after the action must show. The hook is expected in every state but Off.
struct TransitionRow {
  State from;
  bool pending_before;  // an undelivered expiry when the action comes
  Action action;
  State to;
  bool pending_after;
  bool hook_after;
  // Taken once the handler is back: a suspended event turns On again by itself, unless the handler
  // stopped it or turned it off.
  std::optional<State> after_handler_returns;  // rows starting Suspended only
};

std::string describe(const TransitionRow& r) {
  return std::string(name(r.from)) + (r.pending_before ? "+pending" : "") + " x " + name(r.action);
}

// Brings the event (armed with 1 s) into `from`, optionally with an undelivered expiry, and
// runs `inside` there. Suspended is only reachable inside the handler, so `inside` runs there.
void in_state(TimerEvent& t, State from, bool pending, int& calls, const std::function<void()>& inside) {
  // The handler refers to in_state's own parameters, so it must not run again after in_state
  // returns. Callers only take snapshots from then on and do not poll.
  t.on_timer(ONE_SECOND, [&] {
    ++calls;
    if (pending) tick(t, ONE_SECOND_TICKS);
    inside();
  });
  switch (from) {
    // `pending` is ignored here: nothing counts while Off, so no expiry can be left undelivered,
    // and the tables have no such row.
    case State::Off: inside(); return;
    case State::On:
      t.timer_on();
      if (pending) tick(t, ONE_SECOND_TICKS);
      inside();
      return;
    case State::Stopped:
      t.timer_stop();
      if (pending) tick(t, ONE_SECOND_TICKS);
      inside();
      return;
    // The expiry makes the event due and poll_events runs the handler above, which calls `inside`
    // while the event is suspended. By the time this returns the handler is over, so the caller
    // sees the state that follows it.
    case State::Suspended:
      t.timer_on();
      tick(t, ONE_SECOND_TICKS);
      t.poll_events();
      return;
  }
}

TEST(TimerEventStates, TransitionsOfTheStateTable) {
  using enum State;
  using enum Action;
  const std::vector<TransitionRow> rows = {
      {Off, false, OnTimer, Off, false, false, {}},
      {Off, false, TimerOn, On, false, true, {}},
      {Off, false, TimerStop, Stopped, false, true, {}},
      {Off, false, TimerOff, Off, false, false, {}},
      {Off, false, Expiry, Off, false, false, {}},  // nothing counts
      {On, false, OnTimer, On, false, true, {}},
      {On, false, TimerOn, On, false, true, {}},
      {On, false, TimerStop, Stopped, false, true, {}},
      {On, false, TimerOff, Off, false, false, {}},
      {On, false, Expiry, On, true, true, {}},
      {On, true, OnTimer, On, true, true, {}},
      {On, true, TimerStop, Stopped, true, true, {}},
      {On, true, TimerOff, Off, false, false, {}},
      {Stopped, false, OnTimer, Stopped, false, true, {}},
      {Stopped, false, TimerOn, On, false, true, {}},
      {Stopped, false, TimerStop, Stopped, false, true, {}},
      {Stopped, false, TimerOff, Off, false, false, {}},
      {Stopped, false, Expiry, Stopped, true, true, {}},
      {Stopped, true, TimerOn, On, true, true, {}},
      {Stopped, true, OnTimer, Stopped, true, true, {}},
      {Stopped, true, TimerOff, Off, false, false, {}},
      {Suspended, false, OnTimer, Suspended, false, true, On},
      {Suspended, false, TimerOn, Suspended, false, true, On},
      {Suspended, false, TimerStop, Stopped, false, true, Stopped},
      {Suspended, false, TimerOff, Off, false, false, Off},
      {Suspended, false, Expiry, Suspended, true, true, On},
      {Suspended, true, TimerOn, Suspended, true, true, On},
      {Suspended, true, TimerOff, Off, false, false, Off},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(describe(row));
    TimerEvent t;
    int calls = 0;
    // Stays empty if `inside` never ran, for instance because the handler was not called; the
    // ASSERT below then stops the test before anything is read from it.
    std::optional<TimerEvent::Snapshot> seen;
    in_state(t, row.from, row.pending_before, calls, [&] {
      apply(t, row.action, calls);
      seen = t.snapshot();
    });
    ASSERT_TRUE(seen.has_value());
    // One side is made a std::string so that the text is compared; two char pointers would be
    // compared by address.
    EXPECT_EQ(name(state_of(*seen)), std::string(name(row.to)));
    EXPECT_EQ(seen->pending, row.pending_after);
    EXPECT_EQ(seen->tick_hook_attached, row.hook_after);
    expect_due_consistent(*seen);
    if (row.action == OnTimer) {
      // 0.5 s x 18.206 is 9.1, so 9 ticks.
      EXPECT_EQ(seen->interval_ticks, 9u);
      EXPECT_EQ(seen->remaining_ticks, 9u) << "on_timer restarts the count";
    }
    if (row.after_handler_returns) {
      auto after = t.snapshot();
      EXPECT_EQ(name(state_of(after)), std::string(name(*row.after_handler_returns)));
      expect_due_consistent(after);
    }
  }
}

// A clock may sleep through every tick up to the one whose expiry makes the event due; the
// other expiries (stopped, suspended, or due already) change nothing the lesson waits for, so
// neither does clock_tick report them.
TEST(TimerEventStates, OnlyTheExpiryThatMakesTheEventDueIsWaitedFor) {
  using enum State;
  struct Row {
    State state;
    bool pending;
    bool waited_for;  // clock_ticks_to_due() counts to the next expiry, which wakes
  };
  const std::vector<Row> rows = {
      {Off, false, false},     {On, false, true},         {On, true, false},
      {Stopped, false, false}, {Stopped, true, false},    {Suspended, false, false},
      {Suspended, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(name(row.state)) + (row.pending ? "+pending" : ""));
    TimerEvent t;
    int calls = 0;
    bool checked = false;
    in_state(t, row.state, row.pending, calls, [&] {
      checked = true;
      // Where the event counts, this leaves 13 of the 18 ticks, also after an undelivered expiry,
      // because the count was reloaded then. Off stays at 18.
      tick(t, 5);  // into the count
      const std::uint32_t to_due = t.clock_ticks_to_due();
      const std::uint32_t remaining = t.snapshot().remaining_ticks;
      EXPECT_EQ(to_due, row.waited_for ? remaining : TimerEvent::NEVER);
      // Over two periods: the first tick that reports is the one counted down to, and only
      // the first expiry can report.
      std::vector<std::uint32_t> reported;
      // For On without a pending expiry, the count runs out at ticks 13 and 31. Only 13 is
      // reported: by 31 the event is already due, as nothing polls in between.
      for (std::uint32_t i = 1; i <= 2 * ONE_SECOND_TICKS; ++i)
        if (t.clock_tick()) reported.push_back(i);
      if (row.waited_for)
        EXPECT_EQ(reported, std::vector<std::uint32_t>{remaining});
      else
        EXPECT_TRUE(reported.empty()) << "an expiry nobody waits for reported at tick " << reported.front();
    });
    // Without this, a handler that was never called would skip every check above and the suspended
    // rows would pass unnoticed.
    EXPECT_TRUE(checked);
  }
}

struct ConversionRow {
  double seconds;
  std::uint32_t ticks;
};

// Each row needs both counts, since on_timer sets the interval and loads the remaining count from
// it. For example 60 s gives 1092.39, so 1092. The 86400 row is also the upper end of the accepted
// range.
TEST(TimerEventConversion, SecondsRoundToNearestTickHalvesToEven) {
  const std::vector<ConversionRow> rows = {
      {5, 91},      {1, 18},    {0.5, 9}, {10, 182}, {60, 1092}, {86400, 1573040}, {0, 0},
      // Products landing exactly on a half: 0.5 -> 0, 2.5 -> 2, 3.5 -> 4.
      {0.027462746609899596, 0}, {0.13731373304949798, 2}, {0.19223922626929718, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    TimerEvent t;
    t.on_timer(row.seconds, [] {});
    auto s = t.snapshot();
    EXPECT_EQ(s.interval_ticks, row.ticks);
    EXPECT_EQ(s.remaining_ticks, row.ticks);
  }
}

TEST(TimerEventConversion, HalfwayProductsAreExactlyHalves) {
  // Guards the table above: the inputs must really produce x.5 in double arithmetic.
  EXPECT_EQ(0.13731373304949798 * TIMER_TICKS_PER_SECOND, 2.5);
  EXPECT_EQ(0.19223922626929718 * TIMER_TICKS_PER_SECOND, 3.5);
  // The constant is a whole number of 65536ths, so a double holds it exactly and plain equality is
  // the right comparison.
  EXPECT_EQ(TIMER_TICKS_PER_SECOND, 18.20648193359375);
}

TEST(TimerEventConversion, OutOfRangeIntervalIsErrorFiveAndChangesNothing) {
  // The values lie just past each end or are not finite. -0.0001 s would round to 0 ticks, so the
  // range has to be checked before rounding; NaN compares false with everything, so a check that
  // only asks "too small or too large?" would let it in.
  const std::vector<double> rows = {86400.001, -1, -0.0001, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity()};
  for (double seconds : rows) {
    SCOPED_TRACE(seconds);
    TimerEvent t;
    int first = 0, second = 0;
    t.on_timer(1, [&] { ++first; });
    t.timer_on();
    // Leaves 13 of 18 ticks, so a count restarted by the refused call would show.
    tick(t, 5);
    auto before = t.snapshot();
    try {
      t.on_timer(seconds, [&] { ++second; });
      ADD_FAILURE() << "accepted";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
    }
    auto after = t.snapshot();
    EXPECT_EQ(after.interval_ticks, before.interval_ticks);
    EXPECT_EQ(after.remaining_ticks, before.remaining_ticks);
    EXPECT_EQ(state_of(after), State::On);
    // The 13 ticks that were left bring the expiry, which proves that the old count still runs as
    // well as the old handler.
    tick(t, 13);
    t.poll_events();
    EXPECT_EQ(first, 1) << "the previous handler is kept";
    EXPECT_EQ(second, 0);
  }
}

// A timer armed with 5 s (91 ticks) and a handler counting its calls.
struct FiveSeconds : ::testing::Test {
  TimerEvent t;
  int calls = 0;
  void SetUp() override { t.on_timer(5, [this] { ++calls; }); }
  // Ticks until just before an expiry, checks nothing is due, then the tick of expiry.
  void expect_expiry_after(std::uint32_t ticks) {
    // Needs an event that is on, with nothing pending and exactly `ticks` left on the count.
    // `ticks` must be at least 1, as 0 - 1 wraps round in unsigned arithmetic.
    tick(t, ticks - 1);
    EXPECT_FALSE(t.event_due());
    EXPECT_TRUE(t.clock_tick()) << "the tick of expiry makes the event due";
    EXPECT_TRUE(t.event_due());
  }
};

TEST_F(FiveSeconds, NothingCountsBetweenOnTimerAndTimerOn) {
  // Two whole periods, so a count that ran anyway would have expired, not merely moved.
  tick(t, 182);  // 10 s
  EXPECT_EQ(t.snapshot().remaining_ticks, 91u);
  t.timer_on();
  expect_expiry_after(91);
  t.poll_events();
  EXPECT_EQ(calls, 1);
}

TEST_F(FiveSeconds, PollDeliversOnceAndOnlyWhenDue) {
  t.timer_on();
  t.poll_events();
  EXPECT_EQ(calls, 0);
  expect_expiry_after(91);
  t.poll_events();
  // The first poll used up the expiry, so this one must find nothing to deliver.
  t.poll_events();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t.snapshot().remaining_ticks, 91u) << "reloaded at expiry";
  expect_expiry_after(91);
  t.poll_events();
  EXPECT_EQ(calls, 2);
}

TEST_F(FiveSeconds, OnTimerWhileOnRestartsCountAndKeepsUndeliveredExpiry) {
  t.timer_on();
  expect_expiry_after(91);
  // 41 of 91 ticks are left, so the 18 seen below can only come from the new interval.
  tick(t, 50);
  // Adds 10 where the old handler adds 1, so the total tells which of them ran: 10 is the new one
  // alone, 1 the old one, 11 both.
  t.on_timer(1, [this] { calls += 10; });
  EXPECT_TRUE(t.event_due());
  EXPECT_EQ(t.snapshot().remaining_ticks, 18u);
  t.poll_events();
  EXPECT_EQ(calls, 10) << "the undelivered expiry goes to the new handler";
  expect_expiry_after(18);
}

TEST_F(FiveSeconds, ExpiryDuringHandlerIsDeliveredAtFirstPollAfterItReturns) {
  std::vector<int> polls_inside;
  t.on_timer(5, [&] {
    ++calls;
    // The second delivery only counts; without this return it would tick through another period
    // and leave a further expiry behind.
    if (calls > 1) return;
    // The handler's own steps poll; the expiry that falls meanwhile must wait.
    tick(t, 91);
    EXPECT_TRUE(t.snapshot().pending);
    EXPECT_FALSE(t.event_due());
    // The handler must not be entered again from within itself, although an expiry is pending: the
    // event is suspended, so it is not due.
    t.poll_events();
    tick(t, 40);
    t.poll_events();
    polls_inside.push_back(calls);
  });
  t.timer_on();
  expect_expiry_after(91);
  t.poll_events();
  // Exactly one entry, holding 1: the handler ran through once, and neither poll inside it raised
  // the count.
  EXPECT_EQ(polls_inside, std::vector<int>{1});
  EXPECT_TRUE(t.event_due()) << "re-enabled with the expiry that fell inside";
  EXPECT_EQ(t.snapshot().remaining_ticks, 91u - 40u) << "the handler did not disturb the count";
  t.poll_events();
  EXPECT_EQ(calls, 2);
}

TEST_F(FiveSeconds, StoppedExpiriesAreDeliveredOnceAfterTimerOn) {
  t.timer_stop();
  // Two expiries pass while stopped, but pending is a flag and not a counter, so they merge into
  // one delivery.
  tick(t, 2 * 91);
  t.poll_events();
  EXPECT_EQ(calls, 0);
  t.timer_on();
  t.poll_events();
  t.poll_events();
  EXPECT_EQ(calls, 1);
}

TEST_F(FiveSeconds, TimerOffLosesExpiryAndTimerOnResumesRemainingCount) {
  t.timer_on();
  expect_expiry_after(91);
  // 91 - 30 leaves 61, the count that has to survive timer_off and the 500 ticks after it.
  tick(t, 30);
  t.timer_off();
  EXPECT_FALSE(t.tick_hook_attached());
  tick(t, 500);  // a clock that still ticks changes nothing
  t.timer_on();
  t.poll_events();
  EXPECT_EQ(calls, 0) << "the expiry was lost";
  EXPECT_EQ(t.snapshot().remaining_ticks, 61u) << "not reloaded";
  expect_expiry_after(61);
  t.poll_events();
  EXPECT_EQ(calls, 1);
}

TEST_F(FiveSeconds, HandlerExceptionPassesThroughAndLeavesEventSuspended) {
  t.on_timer(5, [this] {
    ++calls;
    // Leaves the handler by throwing EndOfProgram, so poll_events never gets to the step that
    // turns the event on again.
    end_program();
  });
  t.timer_on();
  expect_expiry_after(91);
  EXPECT_THROW(t.poll_events(), EndOfProgram);
  EXPECT_EQ(state_of(t.snapshot()), State::Suspended);
  // A full period passes and the poll still delivers nothing, because being due needs the enabled
  // flag as well as an expiry.
  tick(t, 91);
  t.poll_events();
  EXPECT_EQ(calls, 1) << "a suspended event is never delivered again";
}

TEST_F(FiveSeconds, HandlerMayReplaceItselfWhileRunning) {
  int replacement = 0;
  t.on_timer(5, [&] {
    ++calls;
    // Replaces the stored handler while it is executing. poll_events has to keep the running
    // function alive until it returns, since the next line still reads what the lambda captured.
    t.on_timer(1, [&] { ++replacement; });
    ++calls;  // runs on after its own std::function was replaced
  });
  t.timer_on();
  expect_expiry_after(91);
  t.poll_events();
  EXPECT_EQ(calls, 2);
  // 18 ticks, not 91: the replacement's interval is in force, and the old handler's return did not
  // put the old settings back.
  expect_expiry_after(18);
  t.poll_events();
  EXPECT_EQ(replacement, 1);
}

TEST(TimerEventNoHandler, DueEventWithoutHandlerStaysPending) {
  TimerEvent t;
  // With the interval still 0, the first tick is already an expiry. The poll finds no handler and
  // must leave the expiry pending rather than use it up.
  t.timer_on();  // before any on_timer: count 0, no handler
  tick(t, 3);
  t.poll_events();
  auto s = t.snapshot();
  EXPECT_TRUE(s.pending);
  EXPECT_TRUE(s.event_due);
  EXPECT_EQ(state_of(s), State::On);
  int calls = 0;
  t.on_timer(1, [&] { ++calls; });
  t.poll_events();
  EXPECT_EQ(calls, 1) << "the remembered expiry reaches the handler once there is one";
}

TEST(TimerEventZeroInterval, ExpiresOnEveryTick) {
  TimerEvent t;
  int calls = 0;
  t.on_timer(0, [&] { ++calls; });
  t.timer_on();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(t.clock_tick());
    // Polling between ticks is needed for the check above: an expiry that finds the event already
    // due is not reported, so the second clock_tick would return false.
    t.poll_events();
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(t.snapshot().remaining_ticks, 0u) << "no wrap-around below zero";
}

TEST(TimerEventReset, InitialStateAfterUse) {
  TimerEvent t;
  t.on_timer(1, [] {});
  t.timer_stop();
  // Runs past the expiry at 18, leaving 16 on the reloaded count. Handler, interval, count,
  // stopped, pending and hook are then all set, so reset has something to clear in each.
  tick(t, 20);
  t.reset();
  auto s = t.snapshot();
  EXPECT_EQ(s.interval_ticks, 0u);
  EXPECT_EQ(s.remaining_ticks, 0u);
  EXPECT_FALSE(s.has_handler || s.enabled || s.suspended || s.stopped || s.pending || s.event_due ||
               s.tick_hook_attached);
}

}  // namespace
}  // namespace intervals
