#pragma once
// The one thread that owns time on the real platform. It renders blocks through the time base
// and hands them to the output, which paces it; while the output does not ask for samples
// (opening, gone, refusing, or holding nothing it plays) the thread's own clock paces it and the
// samples are dropped. Either way the time base counts every sample exactly once, so the
// player's state and the fast-tick count carry over every switch.
//
// Judging the output (never by a fixed gap between requests):
// - gone or refusing (the output says it is not playing): the clock paces at once;
// - asking for nothing: it still has the audio it holds to play, so the thread waits for it
//   until that audio would have played (the output's own reckoning or ours, the later) plus
//   `loss_bound`, then the clock paces; time goes on meanwhile (the time floor);
// - asking (first, or again once connected again): its samples from the time base's current
//   count on, at once, behind the output's lead-in of silence (SoundOutput::lead_in): a
//   rewinding sink that a stream joins mixes it in from a little after its first sample. A
//   sink that then holds what it took and sleeps (up to its previous latency) is followed:
//   time waits for it during the stretch's excused start.
// While the clock paces after the output had been in use, the output counts as lost.
//
// The rules are the output machine's (output_machine.hpp), fed what this thread sees after
// each wait; the thread makes the output calls and the time base's renders it decides, reads
// the clock once a turn, and publishes the machine's mode.
//
// Resting: once the player has been at rest (nothing sounding, nothing queued, no request) for
// `rest_after` of the output's samples, the output rests (a corked stream, a stopped PCM) and the
// clock paces, from the moment the audio the time base rendered ahead of the wall clock would
// have played out, so that the time base keeps its place against the wall clock. That is no loss: the output is not judged
// meanwhile. The lesson's next change wakes the clock at once (its block waits, too, count as
// asleep for the tick gate); if the player is no longer at rest, the output is asked again and
// feeds from the time base's count on, with no first silence. An output found gone at the wake
// is lost from then on, as if it had gone while feeding.
//
// Time never runs slower than the wall clock (the time floor, below): an output that takes
// samples more slowly than real time (a far or a slow server) is overtaken by the clock, never
// followed.
//
// The clock: sleeps until origin + blocks x frames / rate (absolute deadlines, no drift). It
// falls behind only when the system did not let it run; it catches up at full speed for up to
// MAX_CATCH_UP, beyond that it counts on from now (as a device does after an underrun).
//
// The clock sleeps: at a block's deadline, when the time base says the coming blocks step only
// fast ticks that change nothing (no tone sounds, the player idle or resting, the timer off,
// far from expiry or unable to fall due; at least MIN_SLEEP_BLOCKS of them), the thread waits on the output until the
// deadline of the last of them, at most `longest_sleep`, and then steps them all at once: the
// same blocks at the same deadlines, so every count comes out as if each had been rendered on
// time. The output asking, stop(), and the lesson's changes through the time base's tick gate
// end the sleep early; the blocks whose deadlines have passed are stepped then, before the
// lesson's change, and the clock goes on block by block.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "music/audio/frame_time.hpp"
#include "music/audio/output_machine.hpp"
#include "music/audio/sound_output.hpp"
#include "music/audio/time_floor.hpp"

namespace intervals::music {

class TimeBase;

class RenderThread {
 public:
  static constexpr std::chrono::milliseconds MAX_CATCH_UP = OutputMachine::MAX_CATCH_UP;
  static constexpr std::uint64_t MIN_SLEEP_BLOCKS = OutputMachine::MIN_SLEEP_BLOCKS;
  static constexpr std::chrono::milliseconds LEAD_IN = OutputMachine::LEAD_IN;

  // The buffer is the only allocation: made here, before the thread runs.
  RenderThread(TimeBase& time_base, SoundOutput& output, RenderSettings settings = {});
  ~RenderThread();  // stop()
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  void start();
  // Lets the output play what it holds (at most its length plus drain_slack), then ends the
  // thread; no render happens after this returns. Idempotent.
  void stop();

  // The output machine's mode, as of the thread's last turn.
  OutputMode mode() const { return mode_.load(std::memory_order_acquire); }
  // True while the output paces (its samples are heard); false while the clock paces.
  bool sounding() const { return mode() == OutputMode::Sounding || mode() == OutputMode::Ahead; }
  // True while the output paces and is written ahead (see the output machine's Ahead).
  bool writing_ahead() const { return mode() == OutputMode::Ahead; }
  // True while the output rests and the clock paces (see Resting above).
  bool resting() const { return mode() == OutputMode::Resting; }
  // True while the clock paces after the output had once been in use, not resting.
  bool lost() const { return mode() == OutputMode::Lost; }
  // True while time is kept without sound: lost, none found, or still connecting after
  // search_grace. The learner is told.
  bool silent() const { return mode() == OutputMode::Absent || mode() == OutputMode::Lost; }

  // Called on the thread when silent() or falling_behind() changes; must not block. Set before
  // start().
  using ChangeHook = void (*)(void* context);
  void set_change_hook(ChangeHook hook, void* context) {
    hook_ = hook;
    hook_context_ = context;
  }
  // Samples handed to the output / rendered while the clock paced. Written by the thread.
  std::uint64_t frames_heard() const { return heard_.load(std::memory_order_acquire); }
  std::uint64_t frames_paced() const { return paced_.load(std::memory_order_acquire); }
  // Times the output stopped pacing after it had been in use.
  std::uint64_t losses() const { return losses_.load(std::memory_order_acquire); }
  // Samples cut: time was carried forward by them because the output fell behind the clock
  // (never heard, part of neither count above), and the times it was.
  std::uint64_t frames_cut() const { return cut_.load(std::memory_order_acquire); }
  std::uint64_t cuts() const { return cuts_.load(std::memory_order_acquire); }
  // True while the output falls behind the clock again and again: a link too slow for the
  // music, whose notes are cut. The learner is told.
  bool falling_behind() const { return falling_behind_.load(std::memory_order_acquire); }
  // Sleeps of the clock, and the samples stepped after them (part of frames_paced()).
  std::uint64_t sleeps() const { return sleeps_.load(std::memory_order_acquire); }
  std::uint64_t frames_slept() const { return slept_.load(std::memory_order_acquire); }
  // Times the output was set to rest.
  std::uint64_t rests() const { return rests_.load(std::memory_order_acquire); }
  // Writing ahead: times what the output held was written over from the time base's place.
  std::uint64_t rewrites() const { return rewrites_.load(std::memory_order_acquire); }

 private:
  using Clock = SoundOutput::Clock;
  void run();
  // Makes the output calls and the renders a decision asks for, in its order; the tick gate,
  // asleep for a sleep, is woken once the slept blocks are stepped.
  void carry_out(const OutputDecision& d, bool gate_asleep);
  // A Sleep: true when the clock sleeps (the gate asleep, the wait made, `wanted` what the
  // output asked for meanwhile); false when the quiet blocks ahead are too few.
  bool sleep(OutputMachine& machine, std::size_t& wanted);
  // A WaitAhead: always with the gate asleep (woken once the time base is stepped); no wait
  // when the copy no longer holds.
  bool wait_ahead(OutputMachine& machine, std::size_t& wanted);
  // Steps the time base rendering into the buffer, which is dropped.
  void step_voiced(std::uint64_t frames);
  // `frames` in pieces of at most the buffer's length: `piece(n)` for each.
  template <typename Piece>
  void in_buffers(std::uint64_t frames, Piece&& piece) {
    for (std::uint64_t left = frames; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
      piece(n);
      left -= n;
    }
  }
  // Resting: waits on the output until `until`, asleep for the tick gate, so that a tone
  // queued meanwhile ends the wait at once; at once when the player no longer rests.
  void rest_until(Clock::time_point until);
  void write_silence(std::uint64_t frames);
  void publish(const OutputMachine& machine, Clock::time_point now);
  static void wake_hook(void* self);
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  TimeBase& time_base_;
  SoundOutput& output_;
  const RenderSettings settings_;
  std::vector<float> buffer_;               // the thread's only
  std::thread thread_;                      // started and joined by the owning thread
  std::atomic<bool> stopping_{false};       // written by stop()
  std::atomic<OutputMode> mode_{OutputMode::Starting};  // written by the thread
  std::atomic<bool> falling_behind_{false}; // written by the thread
  ChangeHook hook_ = nullptr;
  void* hook_context_ = nullptr;
  std::atomic<std::uint64_t> heard_{0}, paced_{0}, losses_{0};  // written by the thread
  std::atomic<std::uint64_t> sleeps_{0}, slept_{0}, rests_{0};  // written by the thread
  std::atomic<std::uint64_t> cut_{0}, cuts_{0}, rewrites_{0};   // written by the thread
  // Samples rendered ahead and written at once, at most: a few large writes for seconds.
  static constexpr std::uint32_t AHEAD_WRITE_FRAMES = 8192;
};

}  // namespace intervals::music
