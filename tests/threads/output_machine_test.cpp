// The render thread's rules, the output machine, over time points of the test's own: first as a
// table of one event in each mode and the decision it gives, then as whole runs against a
// simulated sink and player over fake time (rest and wake, loss while resting, the excused first
// pause, a slow output met by the time floor), where every sample is counted and the time base's
// place against the wall clock is checked sample by sample. Nothing here waits or reads a clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "music/audio/frame_time.hpp"
#include "music/audio/output_machine.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;
using music::OutputDecision;
using music::OutputMachine;
using music::OutputMode;
using music::OutputSeen;
using Clock = std::chrono::steady_clock;
using Then = OutputDecision::Then;
using Rest = OutputDecision::Rest;

constexpr std::uint32_t RATE = 48000;
constexpr std::uint64_t BLOCK = 1024;
const Clock::time_point T0 = Clock::time_point{} + 1h;

music::RenderSettings settings() {
  music::RenderSettings s;  // the program's own: 1024-frame blocks, 200 ms to rest, 3 s bounds
  s.sample_rate = RATE;
  s.write_ahead = true;  // the rules as they are where the output and voice can
  return s;
}

std::string mode_name(OutputMode m) {
  switch (m) {
    case OutputMode::Starting: return "Starting";
    case OutputMode::Sounding: return "Sounding";
    case OutputMode::Ahead: return "Ahead";
    case OutputMode::Resting: return "Resting";
    case OutputMode::Searching: return "Searching";
    case OutputMode::Absent: return "Absent";
    case OutputMode::Lost: return "Lost";
  }
  return "?";
}

OutputSeen asked(Clock::time_point now, std::size_t wanted, bool at_rest = false) {
  return {now, wanted, true, false, at_rest};
}
OutputSeen gone(Clock::time_point now) { return {now, 0, false, false, false}; }
OutputSeen with_lead_in(OutputSeen s, std::uint64_t frames) {
  s.lead_in = frames;
  return s;
}
// Frames of silence in front of an output's first samples, at the least.
constexpr std::uint64_t LEAD_IN = music::frames_in(OutputMachine::LEAD_IN, RATE);
OutputSeen connecting(Clock::time_point now) { return {now, 0, false, true, false}; }

// A machine brought to a mode by the events a real output gives, from T0.
struct Prepared {
  OutputMachine m{settings(), T0};
  Clock::time_point now = T0;

  // Feeds `frames` in requests of 1024, 1 ms apart, the player at rest or not.
  void feed(std::uint64_t frames, bool at_rest) {
    for (std::uint64_t left = frames; left > 0;) {
      now += 1ms;
      const OutputDecision d = m.seen(asked(now, 1024));
      ASSERT_GT(d.feed, 0u) << mode_name(m.mode());
      m.fed({at_rest, 20ms, true});
      left -= std::min<std::uint64_t>(left, d.feed);
    }
  }
  void sounding() {
    // Begins Sounding: the lead-in and the rest of the first request.
    if (m.seen(asked(now += 1ms, 960)).feed > 0) m.fed({false, 20ms, true});
    feed(4800, false);
  }
  void resting() {
    sounding();
    feed(9600, true);  // rest_after of the player at rest: the output rests
  }
  void lost() {
    sounding();
    m.seen(gone(now += 1ms));
  }
  // Pacing: the sleep tried at the block due is not worth it, and the block is stepped.
  void block() {
    ASSERT_EQ(m.seen(gone(now)).then, Then::Sleep);
    ASSERT_EQ(m.seen(gone(now)).step, BLOCK);
  }
};

struct Row {
  const char* what;
  std::function<void(Prepared&)> prepare;
  std::function<OutputSeen(Prepared&)> event;
  OutputMode mode;  // after the event
  std::function<void(const OutputDecision&, Prepared&)> check;
};

TEST(OutputMachine, EachModeAnswersEachEventAsItsTableSays) {
  const std::vector<Row> rows = {
      {"Starting: waiting for the output to ask, time stands still until first_wait at most",
       [](Prepared&) {}, [](Prepared& p) { return connecting(p.now += 1ms); }, OutputMode::Starting,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.step, 0u);
         EXPECT_EQ(d.then, Then::Wait);
         EXPECT_EQ(d.until, T0 + 3s);
       }},
      {"Starting: the first request begins Sounding, fed at once behind the lead-in", [](Prepared&) {},
       [](Prepared& p) { return asked(p.now += 1ms, 5000); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.silence, LEAD_IN);
         EXPECT_EQ(d.feed, 1024u) << "a write of the time base after it";
         EXPECT_EQ(d.step, 0u) << "time stood still while the output connected";
         EXPECT_EQ(d.then, Then::Turn);
       }},
      {"Starting: an output's own longer lead-in fills its first request with silence", [](Prepared&) {},
       [](Prepared& p) { return with_lead_in(asked(p.now += 1ms, 960), 960); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared& p) {
         EXPECT_EQ(d.silence, 960u);
         EXPECT_EQ(d.feed, 0u);
         EXPECT_EQ(d.then, Then::Wait);
         EXPECT_GT(d.until, p.now);
       }},
      {"Starting: a lead-in longer than a request goes on into the next, then the time base",
       [](Prepared& p) { p.m.seen(with_lead_in(asked(p.now += 1ms, 960), 1500)); },
       [](Prepared& p) { return asked(p.now += 1ms, 960); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.silence, 540u);
         EXPECT_EQ(d.feed, 420u);
       }},
      {"Starting: no output connecting", [](Prepared&) {}, [](Prepared& p) { return gone(p.now += 1ms); },
       OutputMode::Absent, [](const OutputDecision& d, Prepared&) { EXPECT_EQ(d.then, Then::Turn); }},
      {"Starting: still connecting at first_wait", [](Prepared&) {},
       [](Prepared&) { return connecting(T0 + 3s); }, OutputMode::Searching,
       [](const OutputDecision& d, Prepared&) { EXPECT_EQ(d.then, Then::Turn); }},
      {"Starting: a request from an output not connected is no request", [](Prepared&) {},
       [](Prepared& p) { return OutputSeen{p.now += 1ms, 960, false, true, false}; }, OutputMode::Starting,
       [](const OutputDecision& d, Prepared&) { EXPECT_EQ(d.silence, 0u); }},
      {"Sounding: a request larger than a write is fed a write at a time", [](Prepared& p) { p.sounding(); },
       [](Prepared& p) { return asked(p.now += 1ms, 5000); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.feed, 1024u);
         EXPECT_EQ(d.cut, 0u);
       }},
      {"Sounding: asking for nothing within what it holds and loss_bound", [](Prepared& p) { p.sounding(); },
       [](Prepared& p) { return asked(p.now + 2s, 0); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared& p) {
         EXPECT_EQ(d.then, Then::Wait);
         EXPECT_FALSE(d.lost);
         EXPECT_GT(d.until, p.now + 2s);
       }},
      {"Sounding: asking for nothing past loss_bound is a loss", [](Prepared& p) { p.sounding(); },
       [](Prepared& p) { return asked(p.now + 4s, 0); }, OutputMode::Lost,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_TRUE(d.lost);
         EXPECT_EQ(d.then, Then::Turn);
       }},
      {"Sounding: gone is a loss at once", [](Prepared& p) { p.sounding(); },
       [](Prepared& p) { return gone(p.now += 1ms); }, OutputMode::Lost,
       [](const OutputDecision& d, Prepared&) { EXPECT_TRUE(d.lost); }},
      {"Sounding: rest_after fed at rest, less one request", [](Prepared& p) { p.sounding(); p.feed(8576, true); },
       [](Prepared& p) { return asked(p.now += 1ms, 1024); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared&) { EXPECT_EQ(d.feed, 1024u); }},
      {"Resting: a block due, a sleep is tried first", [](Prepared& p) { p.resting(); },
       [](Prepared& p) { return asked(p.now, 0, true); }, OutputMode::Resting,
       [](const OutputDecision& d, Prepared& p) {
         EXPECT_EQ(d.step, 0u);
         EXPECT_EQ(d.then, Then::Sleep);
         EXPECT_EQ(p.m.hearing(), music::Hearing::Heard) << "resting, the next tone wakes the output";
       }},
      {"Resting: a block due once the sleep was not worth it is stepped, asleep for the gate",
       [](Prepared& p) { p.resting(); p.m.seen(asked(p.now, 0, true)); },
       [](Prepared& p) { return asked(p.now, 0, true); }, OutputMode::Resting,
       [](const OutputDecision& d, Prepared& p) {
         EXPECT_EQ(d.step, BLOCK);
         EXPECT_EQ(d.then, Then::WaitAtRest);
         // From when what was fed ahead of the wall clock would have played out.
         EXPECT_GT(d.until, p.now + music::length_of(BLOCK, RATE));
       }},
      {"Resting: the player wakes it, the output there", [](Prepared& p) { p.resting(); },
       [](Prepared& p) { return asked(p.now += 1ms, 0, false); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.rest, Rest::End);
         EXPECT_FALSE(d.lost);
         EXPECT_EQ(d.step, 0u);
       }},
      {"Resting: the output found gone at the wake is lost", [](Prepared& p) { p.resting(); },
       [](Prepared& p) { return gone(p.now += 1ms); }, OutputMode::Lost,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.rest, Rest::End);
         EXPECT_TRUE(d.lost);
       }},
      {"Resting: an output gone while resting is not judged at a block due", [](Prepared& p) { p.resting(); },
       [](Prepared& p) { return OutputSeen{p.now += 1ms, 0, false, false, true}; }, OutputMode::Resting,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_FALSE(d.lost);
         EXPECT_EQ(d.rest, Rest::Keep);
       }},
      {"Resting: nor at a block's wait",
       [](Prepared& p) {
         p.resting();
         p.m.seen(asked(p.now, 0, true));  // the sleep tried
         p.m.seen(asked(p.now, 0, true));  // the block stepped
       },
       [](Prepared& p) { return OutputSeen{p.now += 1ms, 0, false, false, true}; }, OutputMode::Resting,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_FALSE(d.lost);
         EXPECT_EQ(d.rest, Rest::Keep);
         EXPECT_EQ(d.then, Then::WaitAtRest);
       }},
      {"Lost: a block due, a sleep is tried first", [](Prepared& p) { p.lost(); },
       [](Prepared& p) { return gone(p.now); }, OutputMode::Lost,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.step, 0u);
         EXPECT_EQ(d.then, Then::Sleep);
       }},
      {"Lost: a block due once the sleep was not worth it is stepped, the wait on the output",
       [](Prepared& p) { p.lost(); p.m.seen(gone(p.now)); }, [](Prepared& p) { return gone(p.now); },
       OutputMode::Lost,
       [](const OutputDecision& d, Prepared& p) {
         EXPECT_EQ(d.step, BLOCK);
         EXPECT_EQ(d.then, Then::Wait);
         EXPECT_EQ(d.until, p.now + music::length_of(BLOCK, RATE));
       }},
      {"Lost: the output asks again, and sounds at once behind the lead-in",
       [](Prepared& p) { p.lost(); p.block(); }, [](Prepared& p) { return asked(p.now += 1ms, 960); },
       OutputMode::Sounding,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.silence, LEAD_IN);
         EXPECT_EQ(d.feed, 960u - LEAD_IN);
         EXPECT_FALSE(d.lost);
       }},
      {"Lost: asking during a sleep, the slept blocks stepped first",
       [](Prepared& p) {
         p.lost();
         ASSERT_EQ(p.m.seen(gone(p.now)).then, Then::Sleep);
         ASSERT_TRUE(p.m.sleep_until(10 * BLOCK).has_value());
       },
       [](Prepared& p) { return asked(p.now + music::length_of(2 * BLOCK, RATE) + 1ns, 960); }, OutputMode::Sounding,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.step, 2 * BLOCK);
         EXPECT_EQ(d.silence, LEAD_IN);
         EXPECT_EQ(d.feed, 960u - LEAD_IN);
       }},
      {"Lost: at the block's deadline, a sleep is tried", [](Prepared& p) { p.lost(); p.block(); },
       [](Prepared& p) { return gone(p.now + music::length_of(BLOCK, RATE) + 1ns); }, OutputMode::Lost,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.then, Then::Sleep);
         EXPECT_EQ(d.step, 0u);
       }},
      {"Lost: the next block once that sleep was not worth it", [](Prepared& p) {
         p.lost();
         p.block();
         p.m.seen(gone(p.now + music::length_of(BLOCK, RATE) + 1ns));
       },
       [](Prepared& p) { return gone(p.now + music::length_of(BLOCK, RATE) + 2ns); }, OutputMode::Lost,
       [](const OutputDecision& d, Prepared&) {
         EXPECT_EQ(d.step, BLOCK) << "no second try at the same block";
         EXPECT_EQ(d.then, Then::Wait);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Prepared p;
    r.prepare(p);
    const OutputDecision d = p.m.seen(r.event(p));
    EXPECT_EQ(mode_name(p.m.mode()), mode_name(r.mode));
    r.check(d, p);
  }
}

TEST(OutputMachine, ASleepStepsOnlyTheBlocksWhoseDeadlinesHavePassed) {
  struct Row {
    const char* what;
    std::uint64_t quiet;         // frames the time base says are quiet
    std::chrono::nanoseconds woken;  // after the clock began to pace
    std::uint64_t stepped;       // blocks stepped after the sleep
  };
  const auto block = music::length_of(BLOCK, RATE);
  const std::vector<Row> rows = {
      {"too few quiet blocks: no sleep", 3 * BLOCK + 1023, 0ns, 0},
      {"the fewest worth one", 4 * BLOCK, 4 * block + 1ns, 4},
      {"slept to its end", 10 * BLOCK, 10 * block + 10ns, 10},
      {"woken early, between deadlines", 10 * BLOCK, 3 * block + block / 2, 3},
      {"woken on a deadline exactly", 10 * BLOCK, 4 * block + 1ns, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Prepared p;
    p.lost();
    const auto deadline = p.now;  // the clock paces from the loss, the first block's try at once
    ASSERT_EQ(p.m.seen(gone(deadline)).then, Then::Sleep);
    EXPECT_EQ(p.m.hearing(), music::Hearing::Unheard) << "lost: nobody hears the tones";
    const auto until = p.m.sleep_until(r.quiet);
    if (r.stepped == 0) {
      EXPECT_FALSE(until.has_value());
      EXPECT_EQ(p.m.seen(gone(deadline)).step, BLOCK) << "the block at once";
      continue;
    }
    ASSERT_TRUE(until.has_value());
    EXPECT_EQ(*until, p.now + music::length_of(r.quiet / BLOCK * BLOCK, RATE)) << "to the last quiet block's deadline";
    const OutputDecision d = p.m.seen(gone(deadline + r.woken));
    EXPECT_EQ(d.step, r.stepped * BLOCK);
    EXPECT_TRUE(d.slept);
  }
}

// A sink over fake time: it holds at most `latency` frames, asks once it holds less than that by
// a request, and plays at `speed` frames per frame of the wall clock except while it stalls.
// The player sounds for `note` frames of the time base from each time the lesson queues a note.
struct SinkRun {
  explicit SinkRun(music::RenderSettings r = settings()) : rules(r), m(r, T0) {}
  music::RenderSettings rules;
  OutputMachine m;
  Clock::time_point now = T0;
  // The sink.
  std::uint64_t latency = 960, request = 384;
  double speed = 1.0;
  // Stretches in which it plays nothing, plays twice as fast (catching up), or is gone.
  std::vector<std::pair<Clock::time_point, Clock::time_point>> stalls, catch_ups, outages;
  std::uint64_t written = 0;
  double played = 0;
  Clock::time_point played_at = T0;
  bool resting = false;
  // The time base and the player.
  std::uint64_t position = 0;  // frames rendered (heard, paced or cut)
  std::uint64_t heard = 0, paced = 0, cut = 0, silence = 0, losses = 0;
  std::vector<Clock::time_point> cut_times;
  std::vector<Clock::time_point> queued;  // when the lesson queues each note
  std::uint64_t note = 9600;
  bool sleeps = true;  // the clock may sleep through quiet blocks (nothing else due)
  std::uint64_t sounding_until = 0;  // the time base's frame the last note ends at
  std::size_t next_note = 0;
  std::vector<std::uint64_t> note_at;  // the time base's frame each note began on
  std::vector<std::uint64_t> note_written;         // the sink's frame that holds each note's first
  std::vector<Clock::time_point> note_heard;       // when the sink played it (to the millisecond)
  OutputDecision d;  // the machine's last
  bool started = false;
  // Writing ahead: the output can rewrite and the time base render ahead. The sink then holds
  // `ahead_latency` and asks for `ahead_request` at a time; of what it holds it has taken
  // `committed` frames past what it played (told to the machine as `told_committed`), which a
  // rewrite no longer replaces.
  bool can_ahead = false;
  std::uint64_t ahead_latency = 96000, ahead_request = 47520, committed = 384, told_committed = 384;
  bool long_buffer = false;
  std::uint64_t copy_position = 0, copy_written = 0;  // where the copy began: time base, sink
  std::size_t copy_notes = 0;                         // notes the lesson had queued by then
  std::uint64_t rewrites = 0, late = 0, last_late = 0;  // rewrites, frames of them that came late

  bool connected() const {
    for (const auto& [from, to] : outages)
      if (now >= from && now < to) return false;
    return true;
  }
  // Whether `at` lies in one of `spans`, which are in order and do not overlap, looking from
  // span `from` on; `from` moves past the spans that end by `at` (the sink's time only goes
  // forward), so that an hour of fake time with a span every second costs no more than one.
  static bool within(const std::vector<std::pair<Clock::time_point, Clock::time_point>>& spans, std::size_t& from,
                     Clock::time_point at) {
    while (from < spans.size() && spans[from].second <= at) ++from;
    return from < spans.size() && at >= spans[from].first;
  }
  std::size_t stall_from = 0, catch_up_from = 0;
  void play_until(Clock::time_point t) {
    // Advances the sink's play position to `t`, minding stalls.
    auto at = played_at;
    while (at < t) {
      auto step = std::min(t, at + 1ms);
      const bool stalled = within(stalls, stall_from, at), fast = within(catch_ups, catch_up_from, at);
      if (!stalled && !resting)
        played = std::min<double>(double(written),
                                  played + (fast ? 2 : 1) * speed * std::chrono::duration<double>(step - at).count() * RATE);
      at = step;
      while (note_heard.size() < note_written.size() && played > double(note_written[note_heard.size()]))
        note_heard.push_back(at);
    }
    played_at = t;
  }
  std::uint64_t held() const { return written - static_cast<std::uint64_t>(played); }
  std::size_t wanted() const {
    if (resting || !connected()) return 0;
    const std::uint64_t most = long_buffer ? ahead_latency : latency, least = long_buffer ? ahead_request : request;
    return held() + least <= most ? most - held() : 0;
  }
  bool ahead_holds() const { return copy_notes == note_at.size(); }
  bool at_rest() const { return position >= sounding_until; }
  // The lesson's change: a note queued at its time starts on the time base's current frame.
  void take_queued() {
    while (next_note < queued.size() && queued[next_note] <= now) {
      note_at.push_back(position);
      sounding_until = position + note;
      ++next_note;
    }
  }
  Clock::time_point next_change() const { return next_note < queued.size() ? queued[next_note] : Clock::time_point::max(); }
  // Waits until `until`, the sink's next request or the lesson's change, whichever is first.
  std::size_t wait(Clock::time_point until) {
    until = std::min(until, next_change());
    while (now < until) {
      if (wanted() > 0) break;
      now = std::min(until, now + 100us);
      play_until(now);
    }
    return wanted();
  }
  void carry_out(const OutputDecision& d) {
    if (d.cut > 0) cut_times.push_back(now);
    position += d.step;
    paced += d.step;
    take_queued();  // a change made during a sleep counts once the slept blocks are stepped
    position += d.cut;
    cut += d.cut;
    if (d.rest == Rest::Begin) resting = true;
    if (d.rest == Rest::End) {
      resting = false;
      written = static_cast<std::uint64_t>(played);  // the sink drops what it held
    }
    if (d.lost) ++losses;
    written += d.silence;
    silence += d.silence;
    for (std::size_t k = note_written.size(); k < note_at.size(); ++k)
      if (note_at[k] >= position && note_at[k] < position + d.feed) note_written.push_back(written + note_at[k] - position);
    written += d.feed;
    heard += d.feed;
    position += d.feed;
    if (d.step_voiced) {
      // Stepped as heard, not paced.
      paced -= d.step;
      heard += d.step;
    }
    if (d.set_ahead != OutputDecision::Ahead::Keep) long_buffer = d.set_ahead == OutputDecision::Ahead::On;
    // What the device has taken: played, and past that what it holds, `committed` at most.
    const std::uint64_t taken = std::min(static_cast<std::uint64_t>(played) + committed, written);
    if (d.begin_ahead) {
      if (d.rewrite != 0) {
        ++rewrites;
        written = static_cast<std::uint64_t>(static_cast<std::int64_t>(written) - d.rewrite);
        last_late = written < taken ? taken - written : 0;
        late += last_late;
      }
      copy_position = position;
      copy_written = written;
      copy_notes = note_at.size();
    }
    // A note the copy knows is written where the copy puts it; a rewrite's late frames are not
    // replaced (the sink plays what it held there).
    for (std::size_t k = 0; d.ahead > 0 && k < copy_notes; ++k) {
      if (note_at[k] < copy_position) continue;
      std::uint64_t at = copy_written + note_at[k] - copy_position;
      if (at < written || at >= written + d.ahead) continue;
      // Heard from where the device is, when the rewrite came late for its first frames.
      if (at < taken) at = taken;
      if (k < note_written.size())
        note_written[k] = at;
      else if (k == note_written.size())
        note_written.push_back(at);
    }
    written += d.ahead;
  }
  // As the render thread's loop, until `end`.
  void run_until(Clock::time_point end) {
    if (!started) d = m.start();
    started = true;
    while (now < end) {
      std::size_t w = 0;
      bool slept = false;
      switch (d.then) {
        case Then::Wait: w = wait(d.until); break;
        case Then::WaitAtRest: wait(at_rest() ? d.until : now); break;
        case Then::Sleep: {
          const std::uint64_t quiet = at_rest() && sleeps ? m.sleep_limit() : 0;
          if (m.worth_sleeping(quiet)) {
            if (const auto until = m.sleep_until(quiet)) {
              w = wait(*until);
              slept = true;
            }
          }
          break;
        }
        case Then::Turn: break;
        case Then::WaitAhead: {
          slept = true;  // asleep for the gate: a change counts once the time base is stepped
          if (!ahead_holds()) break;
          const std::uint64_t quiet = at_rest() ? m.sleep_limit() : sounding_until - position;
          w = wait(m.ahead_until(quiet));
          break;
        }
      }
      if (!slept) take_queued();
      OutputSeen seen{now, w, connected(), false, at_rest()};
      if (m.mode() == OutputMode::Sounding || m.mode() == OutputMode::Ahead) {
        seen.can_ahead = can_ahead && connected();
        seen.held = held();
        seen.committed = std::min(told_committed, held());
        seen.ahead_holds = ahead_holds();
      }
      d = m.seen(seen);
      carry_out(d);
      if (getenv("SIM_TRACE")) fprintf(stderr, "%8.3f ms mode %d w %zu then %d step %llu cut %llu feed %llu sil %llu held %llu pos %llu\n", std::chrono::duration<double, std::milli>(now - T0).count(), int(m.mode()), w, int(d.then), (unsigned long long)d.step, (unsigned long long)d.cut, (unsigned long long)d.feed, (unsigned long long)d.silence, (unsigned long long)held(), (unsigned long long)position);
      if (d.feed > 0) {
        d = m.fed({at_rest(), music::length_of(held(), RATE), connected()});
        carry_out(d);
      }
    }
  }
  // Frames the time base is ahead of the wall clock since T0.
  std::int64_t lead() const {
    return static_cast<std::int64_t>(position) - static_cast<std::int64_t>(music::frames_in(now - T0, RATE));
  }
};

TEST(OutputMachine, TheFirstNoteIsHeardAtOnceBehindTheLeadInAndNothingIsLost) {
  // The lesson queues its first note before the output asks (the title's tune).
  SinkRun r;
  r.queued = {T0};
  r.run_until(T0 + 300ms);  // the note (200 ms) heard, the output not yet resting
  ASSERT_EQ(r.note_heard.size(), 1u);
  EXPECT_EQ(r.note_at[0], 0u) << "time stood still until the output asked";
  EXPECT_GE(r.note_heard[0], T0 + OutputMachine::LEAD_IN);
  EXPECT_LE(r.note_heard[0], T0 + OutputMachine::LEAD_IN + 1ms) << "heard the moment the lead-in has played";
  EXPECT_EQ(r.silence, LEAD_IN) << "no other silence: every frame after it the time base's";
  EXPECT_EQ(r.paced + r.cut, 0u);
  EXPECT_EQ(r.position, r.heard);
}

TEST(OutputMachine, RestAndWakeKeepTheTimeBasesPlaceAndHearTheNoteWhole) {
  // A note, 2 s of rest (the output rests after 200 ms), a note queued at rest, a rest again.
  SinkRun r;
  r.queued = {T0 + 100ms, T0 + 2500ms};
  r.run_until(T0 + 2400ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Resting");
  const std::int64_t lead_at_rest = r.lead();
  r.run_until(T0 + 5s);
  EXPECT_EQ(mode_name(r.m.mode()), "Resting") << "rested again after the second note";
  EXPECT_EQ(r.cut, 0u);
  EXPECT_EQ(r.losses, 0u);
  ASSERT_EQ(r.note_at.size(), 2u);
  // The time base kept its place against the wall clock across the rest and the wake, within
  // the block the clock renders ahead.
  EXPECT_NEAR(double(r.lead()), double(lead_at_rest), double(BLOCK));
  EXPECT_LE(r.lead(), std::int64_t(BLOCK + r.latency)) << "at rest, ahead by what the output held and a block";
  // Every frame of the second note was fed, after at least the wake's lead-in of silence.
  EXPECT_GE(r.heard, 2 * r.note);
  EXPECT_GE(r.silence, 2 * LEAD_IN) << "the start's lead-in and the wake's";
  EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
}

// Many rests do not move time: a sink that plays a woken stream's first frame at once hears
// each note queued at rest as far from its frame of the time base as the first one, within a
// block, whatever point of the resting clock's block the wake falls on, rest after rest.
// Twelve rests of lengths a few milliseconds apart put the wakes all over the block: an error
// of what a rest sets the clock back by, or of the silence in front of a wake, adds up where
// one rest hides it.
TEST(OutputMachine, ManyRestsAndWakesKeepWhereTheNotesAreHeard) {
  SinkRun r;
  r.note = 4800;  // 100 ms notes
  // The clock paces block by block at rest (something due soon keeps it from sleeping, or the
  // lesson's change comes after the block it was woken for): each wake falls inside a block
  // the clock has rendered ahead.
  r.sleeps = false;
  Clock::time_point at = T0 + 100ms;
  for (int k = 0; k < 13; ++k) {
    r.queued.push_back(at);
    at += 800ms + k * 3ms;  // the output rests 200 ms after each note has ended
  }
  r.run_until(at);
  EXPECT_EQ(r.cut, 0u);
  EXPECT_EQ(r.losses, 0u);
  ASSERT_EQ(r.note_heard.size(), r.queued.size());
  // Frames from each note's first frame of the time base to the wall clock's frame it was
  // heard at (T0 the wall's frame 0), against the first note queued at rest.
  const auto offset = [&](std::size_t k) {
    return double(music::frames_in(r.note_heard[k] - T0, RATE)) - double(r.note_at[k]);
  };
  for (std::size_t k = 2; k < r.queued.size(); ++k) {
    SCOPED_TRACE("note " + std::to_string(k + 1));
    EXPECT_NEAR(offset(k), offset(1), double(BLOCK)) << "frames";
  }
}

TEST(OutputMachine, AnOutputGoneWhileRestingIsLostAtTheWakeAndLedInWhenItReturns) {
  SinkRun r;
  r.queued = {T0 + 100ms, T0 + 2500ms};
  r.outages = {{T0 + 1s, T0 + 3s}};
  r.run_until(T0 + 2400ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Resting") << "not judged while resting";
  EXPECT_EQ(r.losses, 0u);
  r.run_until(T0 + 2600ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Lost");
  EXPECT_EQ(r.losses, 1u);
  const std::uint64_t silence_before = r.silence;
  r.run_until(T0 + 3100ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Sounding") << "found again";
  EXPECT_EQ(r.silence - silence_before, LEAD_IN) << "its first request: the lead-in, then the time base";
  // The clock paced the note while nobody heard it; nothing was cut.
  EXPECT_EQ(r.cut, 0u);
  EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
}

TEST(OutputMachine, TheFirstPauseOfAStretchIsExcusedAndALaterOneIsCut) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> stalls;  // from, to
    bool cut;
  };
  const std::vector<Row> rows = {
      {"a sink that sleeps a second once it has its first audio", {{10ms, 1010ms}}, false},
      {"no pause at all", {}, false},
      {"a second pause, past the bound", {{10ms, 1010ms}, {1500ms, 1700ms}}, true},
      {"a first pause after first_wait", {{3500ms, 3700ms}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SinkRun r;
    r.queued = {T0};
    r.note = 48000 * 5;
    for (const auto& [from, to] : row.stalls) r.stalls.push_back({T0 + from, T0 + to});
    r.run_until(T0 + 4500ms);
    EXPECT_EQ(r.cut > 0, row.cut) << r.cut << " frames cut";
    EXPECT_EQ(r.losses, 0u);
    EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
  }
}

TEST(OutputMachine, ASlowOutputIsMetByTheFloorAndTimeKeepsTheWallClocksPace) {
  struct Row {
    const char* what;
    double speed;  // frames the sink plays per frame of the wall clock
    bool cut;
  };
  const std::vector<Row> rows = {
      {"at the sample rate", 1.0, false},
      {"half speed: a link that carries half of real time", 0.5, true},
      {"ten percent slow", 0.9, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    music::RenderSettings rules = settings();
    rules.first_wait = 0ms;  // the floor holds from the start
    SinkRun r(rules);
    r.queued = {T0};
    r.note = 48000 * 20;
    r.speed = row.speed;
    r.run_until(T0 + 10s);
    EXPECT_EQ(r.cut > 0, row.cut);
    // Never slower than the wall clock by more than the floor's bound and a request.
    EXPECT_GE(r.lead() + std::int64_t(4 * BLOCK + r.latency), 0) << r.lead();
    EXPECT_EQ(r.m.falling_behind(r.now), row.cut) << "told as a link too slow";
    EXPECT_EQ(r.losses, 0u);
    EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
  }
}

TEST(OutputMachine, ACardsSteadyDriftIsFollowedWhileAStallOrASlowLinkIsStillCut) {
  struct Row {
    const char* what;
    double ppm;                          // the card's rate against the monotonic clock
    std::chrono::seconds length;         // of fake time
    std::vector<std::chrono::milliseconds> stalls;  // each 200 ms long, from then
    bool jitter;                         // 30 ms late every second, caught up at once after
    std::uint64_t cuts_least, cuts_most;
  };
  const std::vector<Row> rows = {
      {"100 ppm fast for an hour", 100, 3600s, {}, false, 0, 0},
      {"100 ppm slow for an hour", -100, 3600s, {}, false, 0, 0},
      {"1000 ppm slow for an hour", -1000, 3600s, {}, false, 0, 0},
      {"100 ppm slow, and a 200 ms stall after half an hour", -100, 3600s, {1800s}, false, 1, 1},
      {"a stall in the first minute", -100, 120s, {30s}, false, 1, 1},
      {"a link's jitter", 0, 600s, {}, true, 0, 0},
      {"3000 ppm slow: no card, a slow link", -3000, 600s, {}, false, 2, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SinkRun r;
    r.queued = {T0};
    r.note = std::uint64_t{RATE} * 7200;  // one note held throughout
    r.speed = 1 + row.ppm * 1e-6;
    for (const auto at : row.stalls) r.stalls.push_back({T0 + at, T0 + at + 200ms});
    if (row.jitter) {
      for (auto at = T0 + 10s; at < T0 + row.length; at += 1s) {
        r.stalls.push_back({at, at + 30ms});
        r.catch_ups.push_back({at + 30ms, at + 60ms});
      }
    }
    r.run_until(T0 + row.length);
    // Cuts: a stall is cut as it goes, a bound at a time; those within a second are one.
    std::uint64_t cuts = 0;
    for (std::size_t i = 0; i < r.cut_times.size(); ++i) cuts += i == 0 || r.cut_times[i] - r.cut_times[i - 1] > 1s;
    EXPECT_GE(cuts, row.cuts_least) << r.cut << " frames cut";
    EXPECT_LE(cuts, row.cuts_most) << r.cut << " frames cut";
    EXPECT_EQ(r.losses, 0u);
    EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
    if (row.stalls.size() == 1) {
      // The stall cut, less what lies within the bound and the time base's samples the output
      // held ahead when it stalled (its first request is fed from the time base: ahead by its
      // buffer from the start), the drift not at all: at least a bound's worth.
      EXPECT_GT(r.cut, 4 * BLOCK);
      EXPECT_LE(r.cut, 9600u);
      EXPECT_FALSE(r.m.falling_behind(r.cut_times.back())) << "one stall is no slow link";
    }
    if (row.cuts_most == 0) {
      // Time follows the card: behind the wall clock by its drift alone, never more than the
      // floor's bound beyond it.
      const double drift = -std::min(row.ppm, 0.0) * 1e-6 * RATE * double(row.length.count());
      EXPECT_GE(double(r.lead()) + drift + double(4 * BLOCK), 0.0) << r.lead();
    }
  }
}


// What a writing-ahead output reports: its latency's worth held, its device's share taken.
OutputSeen ahead_seen(Clock::time_point now, std::size_t wanted, std::uint64_t held, bool holds = true,
                      bool at_rest = false) {
  OutputSeen s{now, wanted, true, false, at_rest};
  s.can_ahead = true;
  s.held = held;
  s.committed = 384;
  s.ahead_holds = holds;
  return s;
}

// Sounding, then Ahead from its next request, then the long buffer asked for and given.
struct Ahead : Prepared {
  Ahead() {
    sounding();
    const OutputDecision asks = m.seen(ahead_seen(now += 1ms, 960, 960));
    EXPECT_EQ(mode_name(m.mode()), "Sounding") << "until the long buffer is granted";
    EXPECT_EQ(asks.set_ahead, OutputDecision::Ahead::On);
    EXPECT_EQ(asks.feed, 960u) << "fed from the time base meanwhile";
    m.fed({false, 20ms, true});
    EXPECT_EQ(m.seen(ahead_seen(now += 1ms, 960, 960)).feed, 960u) << "a short request: not granted yet";
    m.fed({false, 20ms, true});
    // The long buffer granted: 2 s asked for.
    const OutputDecision d = m.seen(ahead_seen(now += 1ms, 94000, held = 960));
    EXPECT_EQ(mode_name(m.mode()), "Ahead");
    EXPECT_TRUE(d.begin_ahead) << "the copy begins where the time base stands";
    EXPECT_EQ(d.rewrite, 0);
    EXPECT_EQ(d.ahead, 94000u);
    EXPECT_EQ(d.step, 0u) << "the time base stood at what was written";
    EXPECT_EQ(d.then, Then::WaitAhead);
    written = 94000;
    held += 94000;
  }
  std::int64_t written = 0;  // in the output's frames since Ahead began
  std::int64_t place = 0;    // where the time base stands, in them
  std::uint64_t held = 0;
};

TEST(OutputMachine, WritingAheadAnswersEachEventAsItsTableSays) {
  const std::uint64_t margin = music::frames_in(settings().rewrite_margin, RATE);
  struct AheadRow {
    const char* what;
    std::function<OutputSeen(Ahead&)> event;
    OutputMode mode;
    std::function<void(const OutputDecision&, Ahead&)> check;
  };
  const std::vector<AheadRow> rows = {
      {"Ahead: 50 ms heard steps the time base to what is heard, the device's share and the margin",
       [](Ahead& a) { return ahead_seen(a.now += 50ms, 0, a.held - 2400); }, OutputMode::Ahead,
       [margin](const OutputDecision& d, Ahead& a) {
         const std::int64_t heard = a.written - std::int64_t(a.held - 2400);
         EXPECT_EQ(std::int64_t(d.step), heard + 384 + std::int64_t(margin));
         EXPECT_TRUE(d.step_voiced) << "the voice's state kept exact for the next copy";
         EXPECT_FALSE(d.begin_ahead);
         EXPECT_EQ(d.ahead, 0u);
         EXPECT_EQ(d.then, Then::WaitAhead);
       }},
      {"Ahead: a request is the copy's next samples, appended",
       [](Ahead& a) { return ahead_seen(a.now += 1s, 47520, a.held - 48000); }, OutputMode::Ahead,
       [](const OutputDecision& d, Ahead&) {
         EXPECT_FALSE(d.begin_ahead);
         EXPECT_EQ(d.ahead, 47520u);
         EXPECT_EQ(d.feed, 0u) << "nothing of the time base's own";
       }},
      {"Ahead: a change rewrites from the time base's place",
       [](Ahead& a) { return ahead_seen(a.now += 100ms, 0, a.held - 4800, false); }, OutputMode::Ahead,
       [](const OutputDecision& d, Ahead& a) {
         EXPECT_TRUE(d.begin_ahead);
         EXPECT_EQ(d.step, 0u) << "the change took effect where the time base stood";
         EXPECT_EQ(d.rewrite, a.written - a.place) << "back to there";
         EXPECT_EQ(std::int64_t(d.ahead), a.written - a.place) << "what it held from there, written over";
       }},
      {"Ahead: a change with a request rewrites and fills the request too",
       [](Ahead& a) { return ahead_seen(a.now += 1s, 47520, a.held - 48000, false); }, OutputMode::Ahead,
       [](const OutputDecision& d, Ahead& a) { EXPECT_EQ(std::int64_t(d.ahead), a.written - a.place + 47520); }},
      {"Ahead: the wait ends when what is heard brings the time base to its next change",
       [](Ahead& a) { return ahead_seen(a.now += 10ms, 0, a.held - 480); }, OutputMode::Ahead,
       [](const OutputDecision&, Ahead& a) {
         EXPECT_EQ(a.m.ahead_until(480), a.now + 10ms) << "480 frames from the time base's place";
         EXPECT_EQ(a.m.ahead_until(48000), a.now + 100ms) << "ahead_turn at most";
       }},
      {"Ahead: gone is a loss at once", [](Ahead& a) { return gone(a.now += 1ms); }, OutputMode::Lost,
       [](const OutputDecision& d, Ahead&) {
         EXPECT_TRUE(d.lost);
         EXPECT_EQ(d.set_ahead, OutputDecision::Ahead::Off) << "found again, it begins with its short buffer";
       }},
      {"Ahead: nothing heard for loss_bound is a loss", [](Ahead& a) { return ahead_seen(a.now += 3s, 0, a.held); },
       OutputMode::Lost, [](const OutputDecision& d, Ahead&) { EXPECT_TRUE(d.lost); }},
      {"Ahead: the output no longer says what it holds: played on at the rate from the last",
       [](Ahead& a) { return ahead_seen(a.now += 20ms, 0, 0); }, OutputMode::Ahead,
       [margin](const OutputDecision& d, Ahead& a) {
         const std::int64_t heard = a.written - std::int64_t(a.held) + 960;
         EXPECT_EQ(std::int64_t(d.step), heard + 384 + std::int64_t(margin));
       }},
      {"Ahead: the output ran dry: silence up to the time base's place, the copy from there",
       [](Ahead& a) { return ahead_seen(a.now += 2100ms, 0, 1); }, OutputMode::Ahead,
       [margin](const OutputDecision& d, Ahead&) {
         EXPECT_TRUE(d.begin_ahead);
         EXPECT_EQ(d.rewrite, -std::int64_t(384 + margin - 1)) << "a seek forward";
       }},
  };
  for (const AheadRow& r : rows) {
    SCOPED_TRACE(r.what);
    Ahead a;
    const OutputDecision d = a.m.seen(r.event(a));
    EXPECT_EQ(mode_name(a.m.mode()), mode_name(r.mode));
    r.check(d, a);
  }
}

TEST(OutputMachine, WritingAheadWaitsForSoundingAndForAnOutputAndVoiceThatCan) {
  struct Row {
    const char* what;
    bool write_ahead, can_ahead;
    OutputMode mode;
  };
  const std::vector<Row> rows = {
      {"both can", true, true, OutputMode::Ahead},
      {"the output cannot rewrite, or the voice cannot be copied", true, false, OutputMode::Sounding},
      {"writing ahead off", false, true, OutputMode::Sounding},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    music::RenderSettings rules = settings();
    rules.write_ahead = r.write_ahead;
    OutputMachine m(rules, T0);
    OutputSeen s = ahead_seen(T0 + 1ms, 960, 0);
    s.can_ahead = r.can_ahead;
    OutputDecision d = m.seen(s);
    EXPECT_EQ(d.silence, music::frames_in(OutputMachine::LEAD_IN, RATE)) << "the lead-in first, whatever the output";
    EXPECT_EQ(mode_name(m.mode()), "Sounding");
    EXPECT_EQ(d.set_ahead == OutputDecision::Ahead::On, r.mode == OutputMode::Ahead);
    m.fed({false, 20ms, true});
    s.now += 1ms;
    s.wanted = 90000;  // as a long buffer granted asks
    d = m.seen(s);
    EXPECT_EQ(mode_name(m.mode()), mode_name(r.mode));
    EXPECT_EQ(d.feed > 0, r.mode == OutputMode::Sounding);
    EXPECT_EQ(d.ahead, r.mode == OutputMode::Ahead ? 90000u : 0u);
  }
}

// Notes queued while the music is written ahead: each is heard the device's share and the
// margin after it is queued (a millisecond of the wait's steps besides), its first frame of the
// time base on the frame the others' are, and the time base stands where what is heard is.
TEST(OutputMachine, AChangeWhileWritingAheadIsRewrittenFromTheTimeBasesPlaceAndHeardAtOnce) {
  SinkRun r;
  r.can_ahead = true;
  r.note = 48000 * 4;  // each note held 4 s: the next always lands in what is written ahead
  for (int k = 0; k < 8; ++k) r.queued.push_back(T0 + 500ms + k * 1003ms);
  r.run_until(T0 + 8800ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Ahead");
  EXPECT_EQ(r.cut, 0u);
  EXPECT_EQ(r.losses, 0u);
  EXPECT_EQ(r.late, 0u);
  EXPECT_GE(r.rewrites, 7u) << "the notes queued while ahead";
  ASSERT_EQ(r.note_heard.size(), r.queued.size());
  const auto margin = settings().rewrite_margin + music::length_of(r.committed, RATE);
  const auto offset = [&](std::size_t k) {
    return double(music::frames_in(r.note_heard[k] - T0, RATE)) - double(r.note_at[k]);
  };
  for (std::size_t k = 1; k < r.queued.size(); ++k) {
    SCOPED_TRACE("note " + std::to_string(k + 1));
    EXPECT_LE(r.note_heard[k] - r.queued[k], margin + 1ms);
    EXPECT_GE(r.note_heard[k] - r.queued[k], margin - 1ms);
    EXPECT_NEAR(offset(k), offset(1), 48.0) << "frames: time follows what is heard";
  }
  EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
  EXPECT_LE(r.written - static_cast<std::uint64_t>(r.played), r.ahead_latency);
  EXPECT_GE(r.written - static_cast<std::uint64_t>(r.played), r.ahead_latency / 2) << "seconds held ahead";
}

// A device that has taken more than it says: the rewrite lands inside what it took, which it
// plays as written before; the note is heard that much late, and time is not moved by it.
TEST(OutputMachine, ARewriteTooLateForTheMarginIsHeardFromWhereTheDeviceIsAndTimeKeepsItsPlace) {
  struct Row {
    const char* what;
    std::uint64_t committed;  // what the device really took past what it played
    bool late;
  };
  const std::vector<Row> rows = {
      {"as told", 384, false},
      {"within the margin", 384 + 150, false},
      {"20 ms more than told", 384 + 960, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SinkRun r;
    r.can_ahead = true;
    r.committed = row.committed;
    r.note = 48000 * 4;
    r.queued = {T0 + 500ms, T0 + 1500ms, T0 + 2500ms};  // the first wakes the output from its rest
    r.run_until(T0 + 3500ms);
    EXPECT_EQ(r.late > 0, row.late) << r.late << " frames late";
    ASSERT_EQ(r.note_heard.size(), 3u);
    const auto heard_after = r.note_heard[2] - r.queued[2];
    const auto told = settings().rewrite_margin + music::length_of(384, RATE);
    const double late_ms = std::chrono::duration<double, std::milli>(music::length_of(r.last_late, RATE)).count();
    const double heard_ms = std::chrono::duration<double, std::milli>(heard_after - told).count();
    if (row.late)
      EXPECT_NEAR(heard_ms, late_ms, 1.0);
    else
      EXPECT_LE(heard_after, told + 1ms);
    // The time base stands at what is heard plus what the device was said to hold, late or not.
    EXPECT_EQ(r.note_at[2] - r.note_at[1], music::frames_in(1s, RATE)) << "the notes' frames a second apart";
    EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
  }
}

TEST(OutputMachine, WritingAheadRestsAndWakesAndIsWrittenAheadAgain) {
  SinkRun r;
  r.can_ahead = true;
  r.note = 9600;
  r.queued = {T0 + 100ms, T0 + 2500ms};
  r.run_until(T0 + 1500ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Resting") << "rest_after at rest, from Ahead";
  r.run_until(T0 + 2700ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Ahead") << "woken: Sounding for the lead-in, then Ahead";
  r.run_until(T0 + 4s);
  EXPECT_EQ(mode_name(r.m.mode()), "Resting");
  EXPECT_EQ(r.cut, 0u);
  EXPECT_EQ(r.losses, 0u);
  ASSERT_EQ(r.note_heard.size(), 2u);
  EXPECT_LE(r.note_heard[1] - r.queued[1], 30ms) << "heard after the wake's lead-in";
  EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
}

TEST(OutputMachine, AnOutputLostWhileWritingAheadIsPrimedAndWrittenAheadAgainWhenItReturns) {
  SinkRun r;
  r.can_ahead = true;
  r.note = 48000 * 10;
  r.queued = {T0 + 100ms};
  r.outages = {{T0 + 1s, T0 + 2s}};
  r.run_until(T0 + 1500ms);
  EXPECT_EQ(mode_name(r.m.mode()), "Lost");
  EXPECT_EQ(r.losses, 1u);
  r.run_until(T0 + 3s);
  EXPECT_EQ(mode_name(r.m.mode()), "Ahead");
  EXPECT_EQ(r.losses, 1u);
  EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
  // The clock kept the wall clock's pace while lost: within a block and what the output holds.
  EXPECT_GE(r.lead(), -std::int64_t(BLOCK + 4 * BLOCK));
}

// The floor holds while ahead: a sink that stalls past the bound is cut (once, and the music
// rewritten from the time base's new place), one that sleeps at the stretch's start is not.
TEST(OutputMachine, TheFloorHoldsWhileWritingAhead) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> stalls;
    bool cut;
  };
  const std::vector<Row> rows = {
      {"no stall", {}, false},
      {"a stall at the stretch's start", {{200ms, 700ms}}, false},
      {"a 200 ms stall after first_wait", {{4000ms, 4200ms}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SinkRun r;
    r.can_ahead = true;
    r.note = 48000 * 10;
    r.queued = {T0};
    for (const auto& [from, to] : row.stalls) r.stalls.push_back({T0 + from, T0 + to});
    r.run_until(T0 + 6s);
    EXPECT_EQ(mode_name(r.m.mode()), "Ahead");
    EXPECT_EQ(r.cut > 0, row.cut) << r.cut;
    if (row.cut) {
      EXPECT_GE(r.cut, 9600 - 4 * BLOCK);
      EXPECT_LE(r.cut, 9600u);
      EXPECT_GE(r.rewrites, 1u) << "the music from the time base's new place";
    }
    EXPECT_EQ(r.losses, 0u);
    EXPECT_EQ(r.position, r.heard + r.paced + r.cut);
    // Never slower than the wall clock past the bound, once a stall is cut; an excused one is
    // followed, as by Sounding.
    const std::int64_t excused = row.stalls.empty() || row.cut ? 0 : std::int64_t(music::frames_in(500ms, RATE));
    EXPECT_GE(r.lead() + std::int64_t(4 * BLOCK) + excused, 0);
  }
}

}  // namespace
}  // namespace intervals::audio_test
