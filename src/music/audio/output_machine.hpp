#pragma once
// The render thread's rules as one state machine over the time points it is given: whether the
// output or the thread's own clock paces time, when the output is fed, judged lost,
// set to rest and woken, when time is cut to keep up with the wall clock, and when the clock
// may sleep. It is fed what the thread saw after each wait (the time, the frames the output
// asks for, whether it is connected or connecting, whether the player is at rest) and returns
// decisions: frames to step unheard, to cut, silence and samples to write, a rest to begin or
// end, and the wait that follows. It reads no clock and touches no output: the thread around it
// makes the calls, so the rules are tested in tables over fake time.
//
// Modes (OutputMode) and what moves between them:
// - Starting: time stands still while the output connects; its first request begins Sounding,
//   fed at once behind the output's lead-in of silence. None connecting, or first_wait over: the clock paces.
// - Sounding: the output paces. Each request is fed from the time base; asking for nothing,
//   it still holds audio, so it is waited for until that would have played plus loss_bound;
//   gone, or past that: lost, the clock paces. The time floor cuts what it falls behind by,
//   after the stretch's excused start. rest_after of fed samples with the player at rest: the
//   output rests.
// - Ahead: Sounding, with music known ahead written about two seconds ahead of what is heard,
//   where the output can rewrite and the time base can render ahead (a copy of its state; not
//   a FluidSynth instrument). Sounding asks the output for its long buffer, and is Ahead from
//   the first request as long as AHEAD_GRANTED writes (the buffer granted). The time base stands at what is heard plus the device's own latency plus
//   rewrite_margin, stepped there at each turn (time follows what is heard, never what was
//   written): after each wait, asleep for the tick gate, until the time base's next change,
//   ahead_turn at most, or the output asks. What the output asks for is the copy's next
//   samples; a lesson's change (ahead_holds() false), a cut, or the output run dry rewrites
//   from the time base's place: the copy begun there, written over what the output holds from
//   there on. The floor holds the time base's steps against the wall clock; no progress of
//   what is heard for loss_bound, or gone: lost. rest_after at rest: the output rests.
//   A rewrite that comes too late for the margin is heard from where the device is: the
//   samples it had taken play as written before (a sink that rewinds takes them back).
// - Resting: the clock paces from when the audio the output held would have played (the time
//   base keeps its lead over the wall clock); the player no longer at rest wakes the output,
//   whose first request gets what the rest set the clock back by, with silence in front (at
//   least LEAD_IN). Found gone at the wake: Lost.
// - Searching, Absent, Lost: the clock paces, sleeping through blocks that change nothing; the
//   output asking again begins Sounding, as at the start. Searching while an output that has
//   never played still connects (within search_grace), Absent when none does, Lost once one
//   has played. Absent and Lost are silent: the learner is told.
#include <chrono>
#include <cstdint>
#include <optional>

#include "music/audio/sound_output.hpp"
#include "music/audio/time_floor.hpp"
#include "music/music.hpp"

namespace intervals::music {

struct RenderSettings {
  std::uint32_t sample_rate = SAMPLE_RATE;  // samples per second, the time base's
  // Samples per block while the clock paces: 21 ms at 48000 Hz, so that a waiting lesson hears
  // of a change at most that late with few wake-ups; nobody hears the difference.
  std::uint32_t clock_frames = 1024;
  // Most samples handed to the output at once (it may ask for more).
  std::uint32_t max_write_frames = 1024;
  // How long beyond the audio it holds an output may ask for nothing before the clock paces.
  // A sink can sleep for its whole maximum latency when a stream starts (2 s on a rewinding
  // PulseAudio null sink) and still be sound.
  std::chrono::milliseconds loss_bound{3000};
  // At stop, how long the output may take to play what it holds beyond that audio's length,
  // and at most in all.
  std::chrono::milliseconds drain_slack{250};
  std::chrono::milliseconds drain_limit{1000};
  // At the start, how long time waits for an output that is still connecting or has not asked a
  // second time (a few milliseconds as a rule; 2 s on a sleepy sink), so that the first notes
  // are heard whole; after that the clock paces meanwhile. Also how long at most time follows
  // the output after it begins to pace, before the time floor holds.
  std::chrono::milliseconds first_wait{3000};
  // How long an output may go on connecting before the clock's pacing counts as silent.
  std::chrono::milliseconds search_grace{4000};
  // Longest sleep of the clock through blocks that change nothing: long against a prompt's
  // wait, so that a learner thinking over an answer costs no wake-up a minute. What it bounds is
  // the catch-up the lesson's next change waits for: stepping 5 minutes of quiet ticks (175,000)
  // takes about 0.75 ms on a desktop core. A process stopped during a sleep makes up at most
  // that much of its absence, in ticks that change nothing.
  std::chrono::milliseconds longest_sleep{300000};
  // How long the player stays at rest, in samples fed to the output, before the output rests.
  // Longer than the output's buffer, so that what it holds when it rests is silence.
  std::chrono::milliseconds rest_after{200};
  // How far the samples the output takes may fall behind the monotonic clock, in clock blocks,
  // before time is carried forward without them (cut). Less than MAX_CATCH_UP: a lag beyond
  // that is the thread's own absence, not the output's, and is not made up.
  std::uint32_t floor_blocks = 4;
  // Falling behind again within this long of the last time, TimeFloor::REPEATS times running,
  // is a link that cannot keep up; this long without falling behind, and it keeps up again.
  std::chrono::milliseconds floor_window{5000};
  // Ask the system for a real-time (round-robin) priority for the thread.
  bool realtime = false;
  // Write ahead where the output and the time base can (see Ahead below).
  // Off by default: writing ahead, a note queued at rest on a rewinding sink loses up to a
  // millisecond of its start now and then (the real-sound resting test caught it four runs in
  // ten). The programs write ahead with INTERVALS_WRITE_AHEAD=1 in their environment.
  bool write_ahead = false;
  // Writing ahead: how far past what the device has taken a rewrite lands, and so how far the
  // time base stands ahead of that: the time from reading the output's timing to the device's
  // taking what is written then. A tone the lesson queues is heard this much and the device's
  // own latency after it. At 4 ms a null sink without rewinds has taken the first samples of
  // a rewrite now and then (a millisecond of a tone's start as a rule); at 8 ms a note queued
  // at rest lost its first millisecond on a rewinding one, unexplained.
  std::chrono::milliseconds rewrite_margin{4};
  // Writing ahead: the longest wait between the time base's steps (it is stepped to what is
  // heard at each, and the lesson sees the player's state that much late at most, where it
  // waits on nothing).
  std::chrono::milliseconds ahead_turn{100};
};

enum class OutputMode : std::uint8_t { Starting, Sounding, Ahead, Resting, Searching, Absent, Lost };

// What the thread saw after a wait (or after a turn with none): read once per turn.
struct OutputSeen {
  SoundOutput::Clock::time_point now{};
  std::size_t wanted = 0;   // frames the output asks for now (0: none, or no wait was made)
  bool connected = false;   // the output's connected()
  bool connecting = false;  // the output's connecting()
  bool at_rest = false;     // the time base's at_rest(): nothing sounds or is about to
  std::uint64_t lead_in = 0;  // frames: the output's lead_in(), at least LEAD_IN's
  // Read while the output paces:
  bool can_ahead = false;       // the output can_rewrite() and the time base can render ahead
  std::uint64_t held = 0;       // the output's buffered(), frames (0: it cannot say)
  std::uint64_t committed = 0;  // the output's committed(), frames
  bool ahead_holds = true;      // the time base's ahead_holds()
};

// After the samples of a decision's feed were written.
struct OutputFed {
  bool at_rest = false;                 // the time base's at_rest() after rendering them
  std::chrono::nanoseconds buffered{};  // the output's own reckoning of what it holds
  bool connected = false;               // the output still connected after the write
};

// Done in this order by the thread: step, cut, rest, silence, feed, ahead; then `then`.
struct OutputDecision {
  enum class Rest : std::uint8_t { Keep, Begin, End };
  enum class Then : std::uint8_t {
    Wait,        // on the output until `until`
    WaitAtRest,  // on the output until `until`, asleep for the tick gate, unless the player wakes
    Sleep,       // at a block's deadline: sleep through the quiet blocks, if enough (see sleep_until)
    Turn,        // no wait: the next turn at once
    WaitAhead,   // writing ahead: asleep for the tick gate, on the output until ahead_until()
                 // (at once when the time base's ahead_holds() is false)
  };
  std::uint64_t step = 0;     // frames the time base steps unheard, paced by the clock
  bool slept = false;         // `step` ends a sleep (the tick gate is woken after it)
  std::uint64_t cut = 0;      // frames time is carried forward by, never heard (the floor)
  Rest rest = Rest::Keep;
  std::uint64_t silence = 0;  // frames of silence to write
  std::uint64_t feed = 0;     // frames of the time base to render and write; then fed()
  bool lost = false;          // the output stopped pacing after it had been in use
  // Writing ahead: `step` is rendered (to no one: the voice's state stays exact for the copy);
  // the output asked for the long buffer (set_ahead) or the short one again; the copy begun
  // (begin_ahead) after the step and the cut, written `rewrite` frames before the end of what
  // the output was given (output.rewrite, when not 0), `ahead` frames of it (render_ahead).
  bool step_voiced = false;
  enum class Ahead : std::uint8_t { Keep, On, Off };
  Ahead set_ahead = Ahead::Keep;
  bool begin_ahead = false;
  std::int64_t rewrite = 0;
  std::uint64_t ahead = 0;
  Then then = Then::Wait;
  SoundOutput::Clock::time_point until{};
};

class OutputMachine {
 public:
  using Clock = SoundOutput::Clock;
  static constexpr std::chrono::milliseconds MAX_CATCH_UP{250};
  // Fewest quiet blocks worth a sleep (85 ms of 1024-frame blocks at 48000 Hz).
  static constexpr std::uint64_t MIN_SLEEP_BLOCKS = 4;
  // Silence written ahead of the time base's samples when an output begins to sound (a stream
  // that has just joined its sink: at least this, or the output's own; a resting one asked
  // again: at least this).
  static constexpr std::chrono::milliseconds LEAD_IN = SoundOutput::LEAD_IN;
  // A request of this many writes is the long buffer granted: Ahead begins.
  static constexpr std::uint64_t AHEAD_GRANTED = 4;

  OutputMachine(const RenderSettings& settings, Clock::time_point started);

  OutputMode mode() const { return mode_; }
  bool falling_behind(Clock::time_point now) const { return floor_.falling_behind(now); }

  // The first decision: wait for the output to connect and ask.
  OutputDecision start() const;
  // What the thread saw after the last decision's wait.
  OutputDecision seen(const OutputSeen& seen);
  // After a decision's feed was written.
  OutputDecision fed(const OutputFed& fed);

  // For a Sleep: the most frames a sleep may step, and whether the ticks meanwhile are heard.
  std::uint64_t sleep_limit() const;
  Hearing hearing() const { return mode_ == OutputMode::Resting ? Hearing::Heard : Hearing::Unheard; }
  // Whether `quiet` frames (from the block's deadline) are worth a sleep.
  bool worth_sleeping(std::uint64_t quiet) const;
  // Read again with the tick gate asleep: when the sleep ends, or none when it is not worth it.
  // The next seen() steps the blocks whose deadlines have passed by then.
  std::optional<Clock::time_point> sleep_until(std::uint64_t quiet);

  // At stop, while Sounding: when the output must have played what it holds.
  Clock::time_point drain_until(Clock::time_point now, std::chrono::nanoseconds buffered) const;

  // For a WaitAhead, read with the tick gate asleep: when the wait ends, given the time base's
  // quiet frames from its place (Hearing::Unheard: its own samples are not what is heard).
  Clock::time_point ahead_until(std::uint64_t quiet) const;
  // At stop, while Ahead: the frames before the end of what was written where the time base
  // stands (written from there on is never heard: the output is cut back to it), and when
  // the output must have played the rest.
  std::int64_t ahead_unheard() const { return written_ - time_; }
  Clock::time_point ahead_drain_until(Clock::time_point now) const;

 private:
  // Where the clock is in its blocks while it paces.
  enum class Block : std::uint8_t { Due, Waiting, Sleeping };

  OutputDecision seen_starting(const OutputSeen& s);
  OutputDecision seen_sounding(const OutputSeen& s);
  OutputDecision seen_pacing(const OutputSeen& s);
  OutputDecision seen_ahead(const OutputSeen& s);
  // From Sounding, `wanted` of the request left after the lead-in.
  void begin_ahead(const OutputSeen& s, std::uint64_t wanted, OutputDecision& d);
  // Writing ahead: what is heard now, in the output's frames since Ahead began.
  std::int64_t heard_at(const OutputSeen& s) const;
  // The output asks while the clock paces, or for the first time: it begins Sounding, fed at once.
  void take_request(const OutputSeen& s, OutputDecision& d);
  // A request while Sounding: the lead-in's silence still owed, then the time base's samples.
  void sound(const OutputSeen& s, OutputDecision& d);
  void begin_sounding(Clock::time_point now, OutputDecision& d);
  void begin_pacing(const OutputSeen& s);
  void lose_or_rest(Clock::time_point now, bool connected, OutputDecision& d);
  void end_rest(const OutputSeen& s, OutputDecision& d);
  // The time floor's turn while Sounding: the frames to cut.
  std::uint64_t keep_up(Clock::time_point now, std::size_t wanted);
  void set_pacing_mode(const OutputSeen& s);
  Clock::time_point feed_deadline() const;
  Clock::time_point deadline_of(std::uint64_t block) const;

  const RenderSettings settings_;
  const Clock::time_point started_;
  const std::uint64_t rest_after_frames_, write_frames_;
  OutputMode mode_ = OutputMode::Starting;
  bool fed_any_ = false;                 // the output has had samples of the time base
  // Sounding:
  Clock::time_point loss_deadline_{}, drained_at_{};
  std::uint64_t at_rest_frames_ = 0;     // fed since the player came to rest
  bool waking_ = false;                  // the output's first request after a rest
  std::uint64_t lead_in_ = 0;            // silence still to write after a rest
  Clock::time_point clock_due_{};        // at a wake, when the resting clock's next block was due
  std::uint64_t feeding_ = 0;            // the last decision's feed, until fed()
  Clock::time_point feed_now_{};         // and the time it was decided at
  TimeFloor floor_;
  Clock::time_point floor_from_{};       // the floor holds from then on
  Clock::time_point last_asked_{};       // the output's last request, until then
  bool ahead_asked_ = false;             // the output asked for its long buffer
  // Ahead, in the output's frames since it began (what is heard may be before its start):
  std::int64_t written_ = 0;             // given to the output
  std::int64_t time_ = 0;                // where the time base's next sample is written
  std::int64_t heard_ = 0;               // heard, as last seen
  std::int64_t progressed_ = 0;          // the most heard so far
  Clock::time_point heard_seen_{};       // when
  Clock::time_point progress_at_{};      // what is heard last moved on
  bool cut_unwritten_ = false;           // cut since the output last moved on
  std::int64_t ahead_target_ = 0;        // where the time base was due at the last turn
  Clock::time_point ahead_now_{};        // that turn's time
  std::int64_t caught_up_ = 0;           // where the time base last stood where it was due
  Clock::time_point caught_up_at_{};     // when
  // The clock's pacing:
  Block block_ = Block::Due;
  Clock::time_point origin_{};
  std::uint64_t blocks_ = 0;             // rendered since origin_
  std::uint64_t last_ = 0;               // a sleep ends at this block's deadline
  bool sleep_tried_ = false;             // at the block now due
};

}  // namespace intervals::music
