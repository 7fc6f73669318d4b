#pragma once
// One place the rendered samples can go: the sound server's client, ALSA's default PCM, or
// nowhere. The render thread is its only user, except interrupt(), which any thread may call.
//
// The output paces the render thread: wait() returns when the output wants samples, and never
// later than the deadline it is given, so a frozen server cannot hold the thread. Samples are
// mono 32-bit float at SAMPLE_RATE; the output converts or resamples whatever its device needs.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace intervals::music {

inline constexpr std::uint32_t SAMPLE_RATE = 48000;  // samples per second, every output

class SoundOutput {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~SoundOutput() = default;

  // Handles the output's own events until it wants samples, or until `until` (also when it has
  // failed or is still connecting), or until interrupt(). Returns the frames it takes now; 0 when
  // it wants none yet. Returns early without samples only after interrupt() or a change of state
  // (connected, failed), never over and over.
  virtual std::size_t wait(Clock::time_point until) = 0;
  // Takes `frames` samples, at most what the last wait() returned.
  virtual void write(const float* samples, std::size_t frames) = 0;
  // True while connected to a device that can play (not failed, gone or still opening).
  virtual bool connected() const = 0;
  // True while it is still connecting or opening: not yet known whether it will play.
  virtual bool connecting() const = 0;
  // True once this connection or opening is over (refused, none there, or gone since): it will
  // not play until its owner tries again.
  virtual bool failed() const = 0;
  // The output's own reckoning of audio written and not yet played (zero when it cannot say).
  virtual std::chrono::nanoseconds buffered() = 0;
  // While nothing sounds: stops asking for samples and lets the device idle (a corked stream,
  // a stopped PCM), keeping the connection; wait() then handles only the output's own events.
  // rest(false) drops what it held from before and asks again, so that the next samples are
  // heard after its latency alone. A connection made while resting starts resting.
  virtual void rest(bool resting) = 0;
  // Writing ahead (all of it the render thread's; an output that cannot keeps the defaults):
  // true while the output can hold seconds of audio and replace what its device has not
  // taken yet (rewrite), so that music known ahead is written in large pieces.
  virtual bool can_rewrite() const { return false; }
  // Asks for the long buffer (true), or the short one again, dropping what it held (written
  // ahead of a time base that went on without it).
  virtual void set_ahead(bool) {}
  // Of buffered(), what the device has taken already and plays whatever is written now (a
  // sink's own latency): a rewrite lands after it.
  virtual std::chrono::nanoseconds committed() { return {}; }
  // The next write() goes `frames` before the end of what was written (after it, for a
  // negative count: silence in between), replacing what was there; what lay beyond the end of
  // that write is never heard.
  virtual void rewrite(std::int64_t frames) { (void)frames; }
  // At the end: returns once everything written has been heard, or at `until`. Writes nothing
  // more (an output that cannot tell is fed silence until `until`).
  virtual void drain(Clock::time_point until);
  // Ends a wait() early. Any thread.
  virtual void interrupt() = 0;
  // What plays now, for --version and the notice; stable text owned by the output.
  virtual const char* name() const = 0;
  // Times the device ran out of samples while playing. Any thread.
  virtual std::uint64_t underruns() const = 0;
  // Silence written in front of the first samples once the output begins to play (opened, or
  // found again): a rewinding sink that a stream joins mixes it in from a little after its
  // first sample (about 0.3 ms on PulseAudio's null sink), which must be silence.
  static constexpr std::chrono::milliseconds LEAD_IN{5};
  virtual std::chrono::nanoseconds lead_in() const { return LEAD_IN; }
};

inline void SoundOutput::drain(Clock::time_point until) {
  static constexpr float SILENCE[1024] = {};
  constexpr std::size_t LENGTH = sizeof SILENCE / sizeof SILENCE[0];
  while (connected() && Clock::now() < until) {
    const std::size_t wanted = wait(until);
    if (wanted > 0) write(SILENCE, wanted < LENGTH ? wanted : LENGTH);
  }
}

// An output that can be tried again after it failed: the fallback's choices.
class RetryableOutput : public SoundOutput {
 public:
  // Drops the connection or device, if any, and begins a new one; never waits.
  virtual void begin() = 0;
};

}  // namespace intervals::music
