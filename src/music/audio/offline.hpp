#pragma once
// Offline rendering: a Waiter that, instead of blocking, renders the time base at full speed into
// a WAV file until the wait is over. The file receives the very samples the device would get;
// a run of any length takes a small fraction of its playing time.
//
// No keys ever arrive: a wait for a key or a line ends only when `ready()` holds by itself (for
// example through the timer event), and otherwise after `max_wait_frames` (then it throws
// std::runtime_error rather than render for ever).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "control/waiter.hpp"

namespace intervals::music {

class TimeBase;
class WavWriter;

class OfflineWaiter : public Waiter {
 public:
  // frames_per_block: samples rendered between tests of `ready` (the device's buffer size, so
  // the file ends where the device would have stopped).
  OfflineWaiter(WavWriter& wav, std::size_t frames_per_block = 512,
                std::uint64_t max_wait_frames = UINT64_MAX);

  // The time base exists only after the Music that takes this waiter: attach before any wait.
  void attach(TimeBase& time_base) { time_base_ = &time_base; }

  void wait_until(const std::function<bool()>& ready, WaitFor what) override;
  void take_arrived_keys() override {}

  // Renders `frames` more samples into the file regardless of any wait (a closing silence).
  void render_frames(std::uint64_t frames);

 private:
  void render_block(std::size_t frames);

  WavWriter& wav_;
  TimeBase* time_base_ = nullptr;
  std::vector<float> block_;  // one block of samples, reused
  std::uint64_t max_wait_frames_;
};

}  // namespace intervals::music
