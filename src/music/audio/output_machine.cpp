#include "music/audio/output_machine.hpp"

#include <algorithm>

#include "music/audio/frame_time.hpp"

namespace intervals::music {

OutputMachine::OutputMachine(const RenderSettings& settings, Clock::time_point started)
    : settings_(settings),
      started_(started),
      rest_after_frames_(frames_in(settings.rest_after, settings.sample_rate)),
      write_frames_(std::max(settings.max_write_frames, 1u)),
      floor_(settings.sample_rate, std::uint64_t{settings.floor_blocks} * settings.clock_frames,
             settings.floor_window) {}

OutputDecision OutputMachine::start() const {
  OutputDecision d;
  // Time stands still while a just-started output connects (a few milliseconds as a rule), so
  // that nothing queued meanwhile is rendered unheard.
  d.then = settings_.first_wait.count() > 0 ? OutputDecision::Then::Wait : OutputDecision::Then::Turn;
  d.until = started_ + settings_.first_wait;
  return d;
}

OutputDecision OutputMachine::seen(const OutputSeen& s) {
  switch (mode_) {
    case OutputMode::Starting: return seen_starting(s);
    case OutputMode::Sounding: return seen_sounding(s);
    case OutputMode::Ahead: return seen_ahead(s);
    case OutputMode::Resting:
    case OutputMode::Searching:
    case OutputMode::Absent:
    case OutputMode::Lost: break;
  }
  return seen_pacing(s);
}

OutputDecision OutputMachine::seen_starting(const OutputSeen& s) {
  OutputDecision d;
  if (s.wanted > 0 && s.connected) {
    take_request(s, d);
    return d;
  }
  const auto until = started_ + settings_.first_wait;
  if (!s.connecting || s.now >= until) {
    begin_pacing(s);
    d.then = OutputDecision::Then::Turn;
    return d;
  }
  d.then = OutputDecision::Then::Wait;
  d.until = until;
  return d;
}

void OutputMachine::take_request(const OutputSeen& s, OutputDecision& d) {
  begin_sounding(s.now, d);
  // Its first request is fed at once, behind a few milliseconds of silence: a rewinding sink
  // that a stream joins mixes it in from a little after its first sample.
  lead_in_ = std::max(frames_in(LEAD_IN, settings_.sample_rate), s.lead_in);
  sound(s, d);
}

void OutputMachine::begin_sounding(Clock::time_point now, OutputDecision& d) {
  mode_ = OutputMode::Sounding;
  loss_deadline_ = now + settings_.loss_bound;
  drained_at_ = now;
  floor_.restart(now);
  floor_from_ = now + settings_.first_wait;
  last_asked_ = now;
  d.then = OutputDecision::Then::Wait;
  d.until = feed_deadline();
}

void OutputMachine::begin_pacing(const OutputSeen& s) {
  origin_ = s.now;
  blocks_ = 0;
  block_ = Block::Due;
  set_pacing_mode(s);
}

void OutputMachine::set_pacing_mode(const OutputSeen& s) {
  if (fed_any_)
    mode_ = OutputMode::Lost;
  else
    mode_ = s.connecting && s.now - started_ < settings_.search_grace ? OutputMode::Searching : OutputMode::Absent;
}

// Woken by the floor's deadline too: time goes on while the output takes nothing.
auto OutputMachine::feed_deadline() const -> Clock::time_point {
  return std::min(loss_deadline_, std::max(floor_from_, floor_.deadline()));
}

OutputDecision OutputMachine::seen_sounding(const OutputSeen& s) {
  OutputDecision d;
  if (!s.connected) {
    lose_or_rest(s.now, false, d);
    return d;
  }
  d.cut = keep_up(s.now, s.wanted);
  if (s.wanted == 0) {
    if (s.now < loss_deadline_) {
      d.until = feed_deadline();
      return d;
    }
    lose_or_rest(s.now, true, d);
    return d;
  }
  sound(s, d);
  return d;
}

void OutputMachine::sound(const OutputSeen& s, OutputDecision& d) {
  std::uint64_t wanted = s.wanted;
  if (waking_) {
    // The output asks for its whole buffer now and plays its first frame at once. The resting
    // clock rendered each block at its start, so the time base's next frame is due at the end
    // of its last block (clock_due_): silence in front until then puts it where the wall clock
    // has it, wherever in its block the clock was woken, so that time keeps its place across
    // any number of rests (the rest of the buffer the time base fills ahead, as while
    // sounding). At least LEAD_IN of it: a rewinding sink that resumes the stream mixes it in
    // from a little after its start.
    waking_ = false;
    lead_in_ = std::max(frames_in(LEAD_IN, settings_.sample_rate), frames_in(clock_due_ - s.now, settings_.sample_rate));
  }
  if (lead_in_ > 0) {
    const std::uint64_t k = std::min({lead_in_, wanted, write_frames_});
    d.silence = k;
    lead_in_ -= k;
    wanted -= k;
    drained_at_ = std::max(drained_at_, s.now) + length_of(k, settings_.sample_rate);
    if (wanted == 0) {
      d.then = OutputDecision::Then::Wait;
      d.until = feed_deadline();
      return;
    }
  }
  if (settings_.write_ahead && s.can_ahead && lead_in_ == 0) {
    // The long buffer is asked for first, and fed from the time base as ever until it is
    // granted (a round trip): written ahead by no more than a short request, the output would
    // run dry meanwhile.
    if (!ahead_asked_) {
      ahead_asked_ = true;
      d.set_ahead = OutputDecision::Ahead::On;
    } else if (wanted >= AHEAD_GRANTED * write_frames_) {
      begin_ahead(s, wanted, d);
      return;
    }
  }
  feeding_ = std::min(wanted, write_frames_);
  feed_now_ = s.now;
  d.feed = feeding_;
  d.then = OutputDecision::Then::Turn;  // fed() says what follows
}

OutputDecision OutputMachine::fed(const OutputFed& f) {
  const std::uint64_t n = feeding_;
  const auto now = feed_now_;
  feeding_ = 0;
  fed_any_ = fed_any_ || n > 0;
  at_rest_frames_ = f.at_rest ? at_rest_frames_ + n : 0;
  floor_.took(n);
  // Our own reckoning of when the output runs dry, if it plays at the sample rate from now on;
  // the output's own, when it knows better (a sink that has buffered far ahead).
  drained_at_ = std::max(drained_at_, now) + length_of(n, settings_.sample_rate);
  const auto held = std::max<std::chrono::nanoseconds>(drained_at_ - now, f.buffered);
  loss_deadline_ = now + held + settings_.loss_bound;
  OutputDecision d;
  if (!f.connected || at_rest_frames_ >= rest_after_frames_) {
    lose_or_rest(now, f.connected, d);
    return d;
  }
  d.until = feed_deadline();
  return d;
}

void OutputMachine::lose_or_rest(Clock::time_point now, bool connected, OutputDecision& d) {
  d.then = OutputDecision::Then::Turn;
  block_ = Block::Due;
  blocks_ = 0;
  if (connected && at_rest_frames_ >= rest_after_frames_) {
    // Set back by what the time base rendered ahead of the wall clock while the output paced
    // (our own reckoning), which is what the output takes again from empty at the wake; not by
    // what the output says it holds, which may count a sink's latency besides (ALSA's pulse
    // plugin) that no wake takes again: each rest would leave the time base further behind.
    const auto ahead = std::max<std::chrono::nanoseconds>(drained_at_ - now, std::chrono::nanoseconds{0});
    d.rest = OutputDecision::Rest::Begin;
    at_rest_frames_ = 0;
    mode_ = OutputMode::Resting;
    // The time base has rendered what the output held; its next block is due once that is heard.
    origin_ = now + ahead;
    return;
  }
  d.lost = true;
  origin_ = now;
  // Found again, it begins with its short buffer.
  if (ahead_asked_) d.set_ahead = OutputDecision::Ahead::Off;
  ahead_asked_ = false;
  mode_ = fed_any_ ? OutputMode::Lost : OutputMode::Absent;
}

void OutputMachine::end_rest(const OutputSeen& s, OutputDecision& d) {
  d.rest = OutputDecision::Rest::End;
  if (s.connected) {
    waking_ = true;
    clock_due_ = deadline_of(blocks_);
    begin_sounding(s.now, d);
    return;
  }
  // Gone while resting: lost from now on, and found again as after any loss.
  d.lost = true;
  set_pacing_mode(s);
  block_ = Block::Due;
  d.then = OutputDecision::Then::Turn;
}

// The time floor (see TimeFloor): never slower than the wall clock, whatever the output does.
std::uint64_t OutputMachine::keep_up(Clock::time_point now, std::size_t wanted) {
  if (now < floor_from_) {
    // The stretch's start: time follows the output, as while it connects. A sink can sleep
    // for its whole previous latency once a stream has joined it (2 s on a rewinding null sink
    // reached through ALSA), holding the first notes it took: one pause, so the first request
    // after a pause longer than the floor's bound ends the start (a slow link's first).
    floor_.excuse(now);
    if (wanted == 0) return 0;
    if (now - last_asked_ >
        length_of(std::uint64_t{settings_.floor_blocks} * settings_.clock_frames, settings_.sample_rate))
      floor_from_ = now;
    last_asked_ = now;
    return 0;
  }
  return floor_.cut(now, MAX_CATCH_UP);
}

// From Sounding: the output's frames count from here; what it holds of what the time base
// fed plays first (heard is negative until then), so the time base stands still meanwhile.
void OutputMachine::begin_ahead(const OutputSeen& s, std::uint64_t wanted, OutputDecision& d) {
  mode_ = OutputMode::Ahead;
  written_ = 0;
  time_ = 0;
  const auto own = std::max<std::chrono::nanoseconds>(drained_at_ - s.now, std::chrono::nanoseconds{0});
  heard_ = -static_cast<std::int64_t>(s.held > 0 ? s.held : frames_in(own, settings_.sample_rate));
  heard_seen_ = s.now;
  progress_at_ = s.now;
  cut_unwritten_ = false;
  d.begin_ahead = true;
  d.ahead = wanted;
  written_ = static_cast<std::int64_t>(wanted);
  fed_any_ = true;
  ahead_target_ = 0;
  ahead_now_ = s.now;
  d.then = OutputDecision::Then::WaitAhead;
}

// The output's own reckoning when it has one; else ours, from the last: played on at the rate.
std::int64_t OutputMachine::heard_at(const OutputSeen& s) const {
  if (s.held > 0) return written_ - static_cast<std::int64_t>(s.held);
  const auto own = heard_ + static_cast<std::int64_t>(frames_in(s.now - heard_seen_, settings_.sample_rate));
  return std::min(own, written_);
}

OutputDecision OutputMachine::seen_ahead(const OutputSeen& s) {
  OutputDecision d;
  if (!s.connected) {
    lose_or_rest(s.now, false, d);
    return d;
  }
  const std::int64_t heard = heard_at(s);
  // Moving on again: how far what is heard fell behind the wall clock since it last moved.
  std::chrono::nanoseconds paused{0};
  if (heard > heard_) {
    paused = (s.now - progress_at_) - length_of(static_cast<std::uint64_t>(heard - heard_), settings_.sample_rate);
    heard_ = heard;
    progress_at_ = s.now;
  }
  heard_seen_ = s.now;
  // Where the next sample written lands once written: the time base stands there.
  const std::int64_t due = heard_ + static_cast<std::int64_t>(s.committed) +
                           static_cast<std::int64_t>(frames_in(settings_.rewrite_margin, settings_.sample_rate));
  ahead_target_ = due;
  ahead_now_ = s.now;
  // The lesson's change took effect where the time base stands: the copy is begun there
  // before the time base moves on, so that the change's first sample is written, even where
  // the device has taken it already (late, then, but in its place).
  bool rewrite = !s.ahead_holds;
  if (!rewrite && due > time_) {
    d.step = static_cast<std::uint64_t>(due - time_);
    d.step_voiced = true;
    time_ = due;
    floor_.took(d.step);
  }
  if (s.now < floor_from_) {
    // As Sounding's start: time follows the output through one pause (a sink asleep once it
    // has its first audio); what is heard moving on after a longer one ends the start.
    floor_.excuse(s.now);
    const auto bound = length_of(std::uint64_t{settings_.floor_blocks} * settings_.clock_frames, settings_.sample_rate);
    if (paused > bound) floor_from_ = s.now;
  } else {
    d.cut = floor_.cut(s.now, MAX_CATCH_UP);
    // The time base moved on past what the output holds at its place: rewritten once the
    // output moves on again (a stalled one would pile up a rewrite a turn).
    cut_unwritten_ = cut_unwritten_ || d.cut > 0;
  }
  if (cut_unwritten_ && progress_at_ == s.now) {
    cut_unwritten_ = false;
    rewrite = true;
  }
  at_rest_frames_ = s.at_rest ? at_rest_frames_ + d.step : 0;
  drained_at_ = s.now + length_of(static_cast<std::uint64_t>(std::max<std::int64_t>(time_ - heard_, 0)), settings_.sample_rate);
  if (at_rest_frames_ >= rest_after_frames_ || s.now >= progress_at_ + settings_.loss_bound) {
    lose_or_rest(s.now, true, d);
    return d;
  }
  if (time_ > written_) rewrite = true;  // run dry: silence up to the time base's place
  if (rewrite) {
    d.begin_ahead = true;
    d.rewrite = written_ - time_;
    d.ahead = static_cast<std::uint64_t>(std::max(written_, time_) - time_) + s.wanted;
    written_ = time_ + static_cast<std::int64_t>(d.ahead);
  } else if (s.wanted > 0) {
    d.ahead = s.wanted;
    written_ += static_cast<std::int64_t>(s.wanted);
  }
  d.then = OutputDecision::Then::WaitAhead;
  return d;
}

auto OutputMachine::ahead_until(std::uint64_t quiet) const -> Clock::time_point {
  // What is heard brings the time base to its next change then.
  const std::int64_t to_change = time_ + static_cast<std::int64_t>(std::min<std::uint64_t>(quiet, sleep_limit())) - ahead_target_;
  const auto change = ahead_now_ + length_of(static_cast<std::uint64_t>(std::max<std::int64_t>(to_change, 0)), settings_.sample_rate);
  // The floor is not waited for: it is held at each turn, and a cut leaves the output at the
  // floor's bound behind, where its deadline would come at every sample.
  return std::min({change, ahead_now_ + settings_.ahead_turn, progress_at_ + settings_.loss_bound});
}

auto OutputMachine::ahead_drain_until(Clock::time_point now) const -> Clock::time_point {
  const auto left = length_of(static_cast<std::uint64_t>(std::max<std::int64_t>(time_ - heard_, 0)), settings_.sample_rate);
  return std::min(now + left + settings_.drain_slack, now + settings_.drain_limit);
}

auto OutputMachine::deadline_of(std::uint64_t block) const -> Clock::time_point {
  return origin_ + std::chrono::nanoseconds(pace_deadline_ns(block, settings_.clock_frames, settings_.sample_rate));
}

OutputDecision OutputMachine::seen_pacing(const OutputSeen& s) {
  OutputDecision d;
  const bool resting = mode_ == OutputMode::Resting;
  if (!resting) set_pacing_mode(s);
  const auto wait = resting ? OutputDecision::Then::WaitAtRest : OutputDecision::Then::Wait;
  switch (block_) {
    case Block::Due:
      if (resting && !s.at_rest) {
        end_rest(s, d);
        return d;
      }
      if (!sleep_tried_) {
        // A sleep first, where the blocks ahead are quiet: rendering this one and waiting out
        // its deadline before trying would cost a wake-up for every sleep.
        sleep_tried_ = true;
        d.then = OutputDecision::Then::Sleep;
        return d;
      }
      sleep_tried_ = false;
      d.step = settings_.clock_frames;
      ++blocks_;
      if (s.now - deadline_of(blocks_) > MAX_CATCH_UP) {
        // Kept from running for long (a suspended process): count on from now instead of
        // rendering the whole absence in one burst.
        origin_ = s.now;
        blocks_ = 0;
      }
      block_ = Block::Waiting;
      d.then = wait;
      d.until = deadline_of(blocks_);
      return d;
    case Block::Waiting:
      // The wait is on the output, so that it is heard again the moment it asks.
      if (resting) {
        if (!s.at_rest) {
          end_rest(s, d);
          return d;
        }
      } else if (s.wanted > 0 && s.connected) {
        take_request(s, d);
        return d;
      }
      if (s.now >= deadline_of(blocks_)) {
        block_ = Block::Due;  // unless sleep_until() begins a sleep
        sleep_tried_ = true;  // the next block's try
        d.then = OutputDecision::Then::Sleep;
        return d;
      }
      d.then = wait;
      d.until = deadline_of(blocks_);
      return d;
    case Block::Sleeping: {
      // Blocks blocks_+1 .. last_ would have been rendered at the deadlines of the blocks before
      // them: those whose deadlines have passed are stepped now, as if each had been on time.
      std::uint64_t passed = blocks_;
      while (passed < last_ && deadline_of(passed + 1) <= s.now) ++passed;
      d.step = (passed - blocks_) * settings_.clock_frames;
      d.slept = true;
      blocks_ = passed;
      block_ = Block::Due;
      d.then = OutputDecision::Then::Turn;
      // A resting output wants nothing: the next turn sees whether the player still rests.
      if (resting) return d;
      if (s.wanted > 0 && s.connected) take_request(s, d);
      return d;
    }
  }
  return d;
}

std::uint64_t OutputMachine::sleep_limit() const { return frames_in(settings_.longest_sleep, settings_.sample_rate); }

bool OutputMachine::worth_sleeping(std::uint64_t quiet) const {
  return quiet / settings_.clock_frames >= MIN_SLEEP_BLOCKS;
}

auto OutputMachine::sleep_until(std::uint64_t quiet) -> std::optional<Clock::time_point> {
  if (!worth_sleeping(quiet)) return std::nullopt;
  // Blocks blocks_+1 .. blocks_+quiet_blocks would be rendered at the deadlines of the blocks
  // before them; the one after them at the deadline of the last.
  last_ = blocks_ + quiet / settings_.clock_frames;
  block_ = Block::Sleeping;
  return deadline_of(last_);
}

auto OutputMachine::drain_until(Clock::time_point now, std::chrono::nanoseconds buffered) const
    -> Clock::time_point {
  const auto end = std::max(drained_at_, now + buffered);
  return std::min(end + settings_.drain_slack, now + settings_.drain_limit);
}

}  // namespace intervals::music
