#pragma once
// The one time base of the program. It counts fast ticks (2048/1193182 s) and derives the clock
// tick (every 32 fast ticks) from the same count, whether or not music plays.
//
// render() is the real platform's clock: for every output sample it adds 1193182 to an integer
// accumulator and steps one fast tick each time the accumulator reaches 2048 x sample_rate. No
// floating-point time: every pitch change lands on the sample where its fast tick begins, and the
// same span rendered in blocks of any sizes gives the same samples.
//
// Runs on exactly one thread at a time (the render thread, or the simulated platform's waits);
// never locks, allocates or blocks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "control/tick_gate.hpp"
#include "music/music.hpp"
#include "music/voice.hpp"
#include "music/wave_voice.hpp"

namespace intervals {
class TimerEvent;
}

namespace intervals::music {

class Music;

class TimeBase {
 public:
  // Called on the time base's thread after a fast tick changed something a waiting lesson
  // thread may be waiting for (a player phase change, the foreground tail reached, the timer
  // event falling due). Must not block.
  using WakeHook = void (*)(void* context);

  // Hands the player and the timer event its tick gate: neither may be changed once the time
  // base is gone (the platforms end the run's state first).
  TimeBase(Music& music, TimerEvent& timer, std::uint32_t sample_rate);
  TimeBase(const TimeBase&) = delete;
  TimeBase& operator=(const TimeBase&) = delete;

  // Renders `frames` mono samples into `out`, stepping fast ticks as the samples pass. `out`
  // may be null to step time without sound (the clock pacing); the voice is then not given
  // those samples, so its state (a wave's phase, what it last sounded) stays where it was: a
  // caller that will render ahead from here (begin_ahead) renders into a scratch buffer
  // instead. The voice makes the samples (see wave_voice.hpp for the level of a chord).
  void render(float* out, std::size_t frames);

  // Rendering ahead, the time base's side only; never locks, allocates or blocks. A copy of the
  // time base's state renders the samples that render() will give if the lesson changes
  // nothing more, while the lesson's time (fast ticks, the timer, the player's phases, the
  // wake hooks) steps only with render().
  //
  // The voice's state can be copied (our waves; an instrument's synthesizer cannot): only then
  // may begin_ahead and render_ahead be called.
  bool can_render_ahead() const { return ahead_voice_ != nullptr; }
  // The copy := the time base's state now: the player's, the queue's head, the requests seen
  // and posted, the hold, the accumulator, the voice's.
  void begin_ahead();
  // The copy's next `frames` samples (`out` null: time only, as render()): with no change by
  // the lesson, begin_ahead at sample c and then render_ahead of n samples in blocks of any
  // sizes give exactly what render() gives for those n samples from c. Touches nothing shared.
  void render_ahead(float* out, std::size_t frames);
  // What render_ahead gave since begin_ahead is still what render() will give for the same
  // samples, as far as the lesson's changes go (Music::ahead_holds).
  bool ahead_holds() const { return music_.ahead_holds(); }

  // Steps exactly one fast tick without rendering (the simulated platform). Returns true when
  // the tick changed something a waiter may care about.
  bool step_fast_tick();

  // Set before the time base starts running; read by it on every tick.
  void set_lesson_wake_hook(WakeHook hook, void* context);
  // The voice the pitches sound in, set before the time base starts running; it must outlive
  // the time base's running. Null: the square wave (the default). Allocates the copy that
  // renders ahead, where the voice can make one.
  void set_voice(Voice* voice);

  // The time base's side. Samples that can be rendered from here stepping only fast ticks that
  // change nothing a lesson waits for (see Music::quiet_ticks and TimerEvent::clock_ticks_to_due),
  // at most `limit`: the clock may sleep through them and step them afterwards.
  std::uint64_t quiet_frames(std::uint64_t limit, Hearing hearing = Hearing::Heard) const;
  // The time base's side: nothing sounds or is about to (see Music::at_rest).
  bool at_rest() const;
  // The gate through which the lesson's changes reach a sleeping clock.
  TickGate& tick_gate() { return gate_; }

  // Fast ticks since construction; written by the time base, read by anyone.
  std::uint64_t fast_ticks() const { return fast_ticks_.load(std::memory_order_acquire); }

 private:
  // One fast tick: the player, then every FAST_TICKS_PER_CLOCK_TICK the clock tick.
  bool tick();

  Music& music_;
  TimerEvent& timer_;
  std::uint32_t sample_rate_;                 // samples per second
  // Timer-input cycles x sample_rate not yet made into a fast tick: each sample adds
  // TIMER_INPUT_HZ, each fast tick takes FAST_TICK_DIVISOR x sample_rate.
  std::uint64_t accumulator_ = 0;
  std::atomic<std::uint64_t> fast_ticks_{0};  // written by the time base only
  WakeHook wake_ = nullptr;
  void* wake_context_ = nullptr;
  TickGate gate_;
  WaveVoice square_;                          // the time base's side only: the default voice
  Voice* voice_ = &square_;                   // the time base's side only once running
  // The copy that renders ahead: the accumulator's, and the voice's (made by set_voice; null
  // where the voice cannot be copied). The player's is in Music.
  std::uint64_t ahead_accumulator_ = 0;
  std::unique_ptr<Voice> ahead_voice_;
};

}  // namespace intervals::music
