#pragma once
// ALSA's `default` PCM, for a machine where no sound server answers: opened non-blocking,
// written from the render thread as its poll descriptors say it has room, waited on with the
// deadline as the poll timeout.
//
// Opening and closing happen on threads of their own, because the library may wait without a
// bound inside them (its pulse plugin on a frozen server): the render thread never waits for
// either. A PCM that fails (unplugged, its server gone) is closed and counts as failed; begin()
// tries again.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "music/audio/sound_output.hpp"
#include "music/audio/wake_signal.hpp"

struct _snd_pcm;


namespace intervals::music {

class AlsaOutput final : public RetryableOutput {
 public:
  static constexpr std::chrono::milliseconds TARGET_LATENCY{20};

  AlsaOutput();
  ~AlsaOutput() override;  // closes the PCM, waiting for that at most CLOSE_LIMIT
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  static constexpr std::chrono::seconds CLOSE_LIMIT{1};

  // Begins opening the default PCM (unless it is open or being opened); never waits.
  void begin() override;
  // No PCM, none being opened: the last opening failed, or the PCM broke since.
  bool failed() const override;
  bool opening() const { return opening_ != nullptr; }

  // Returns at once when failed.
  std::size_t wait(Clock::time_point until) override;
  void write(const float* samples, std::size_t frames) override;
  bool connected() const override { return pcm_ != nullptr; }
  bool connecting() const override { return opening(); }
  std::chrono::nanoseconds buffered() override;
  // Stops the PCM, dropping what it held, and prepares it again; it starts with the next writes.
  void rest(bool resting) override;
  // Returns once the PCM has played what it holds (its delay reaches nothing), writing nothing.
  void drain(Clock::time_point until) override;
  void interrupt() override;
  const char* name() const override { return "ALSA default PCM"; }
  std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
  // Its whole first buffer: the pulse plugin starts its stream only once the buffer is full,
  // and a rewinding sink then mixes it in from about 13 ms after its first sample.
  std::chrono::nanoseconds lead_in() const override;

 private:
  struct Opening;
  void take_opened();
  bool recover(long error);
  void close_pcm();

  // interrupt() and the opener's end; made by the first begin() (a descriptor taken only when
  // the PCM is wanted), then kept. Without one there is no PCM.
  std::unique_ptr<WakeSignal> wake_made_;
  std::atomic<WakeSignal*> wake_{nullptr};
  std::atomic<bool> interrupted_{false};  // set by interrupt(), any thread
  std::shared_ptr<Opening> opening_;  // while an opener thread runs
  _snd_pcm* pcm_ = nullptr;
  unsigned long period_frames_ = 0;   // the PCM wakes its poller with this much room
  unsigned long buffer_frames_ = 0;   // the PCM's buffer
  std::vector<pollfd> fds_;           // the PCM's descriptors, then the wake signal's
  bool resting_ = false;              // stopped while nothing sounds: its room is not asked for
  std::atomic<std::uint64_t> underruns_{0};  // written by the render thread
};

}  // namespace intervals::music
