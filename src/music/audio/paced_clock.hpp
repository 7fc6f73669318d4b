#pragma once
// Our own clock thread, the time base's keeper when no device calls back.
//
// Pacing: renders `frames_per_block` samples (out = null: no sound) through the time base, then
// sleeps until origin + blocks x frames / rate (absolute deadlines, so the count never drifts
// from the wall clock). It falls behind only when the system did not let it run; it catches up
// at full speed for up to MAX_CATCH_UP, beyond that it starts counting afresh from now (like a
// device after an underrun).
//
// Watching: while the device renders, the same thread wakes every WATCH_PERIOD and checks the
// callback's heartbeat. No heartbeat for `stall_timeout` (or `first_callback_timeout` before the
// first one), or a reported device failure: it takes the render token over and paces from then
// on, with the time base's state exactly as the last callback left it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "music/audio/render_owner.hpp"

namespace intervals::music {

class TimeBase;

struct PacedClockSettings {
  std::uint32_t sample_rate = 48000;                        // samples per second
  std::uint32_t frames_per_block = 512;                     // samples per render call
  std::chrono::milliseconds stall_timeout{500};             // device silent this long: lost
  std::chrono::milliseconds first_callback_timeout{2000};   // until the first callback
  std::chrono::milliseconds watch_period{100};              // heartbeat checks while watching
};

// Nanoseconds from the origin to the deadline of block `blocks` (that many blocks rendered).
// Exact integer arithmetic, no overflow for any realistic run.
std::uint64_t pace_deadline_ns(std::uint64_t blocks, std::uint32_t frames_per_block,
                               std::uint32_t sample_rate);

class PacedClock {
 public:
  static constexpr std::chrono::milliseconds MAX_CATCH_UP{250};

  PacedClock(TimeBase& time_base, RenderOwner& owner, PacedClockSettings settings);
  ~PacedClock();  // stop()
  PacedClock(const PacedClock&) = delete;
  PacedClock& operator=(const PacedClock&) = delete;

  // Starts the thread: pacing at once when the owner's token is Silent, watching otherwise.
  void start();
  // Stops and joins the thread. Idempotent.
  void stop();

  // True once the thread paces the time base (from the start, or after a device was lost).
  bool pacing() const { return pacing_.load(std::memory_order_acquire); }
  // Blocks rendered by this thread; written by the thread.
  std::uint64_t blocks_rendered() const { return blocks_.load(std::memory_order_acquire); }

 private:
  void run();
  void watch();  // returns when the device is lost or stop is asked for
  void pace();
  // Sleeps until `deadline` or stop; true when stop was asked for.
  bool sleep_until(std::chrono::steady_clock::time_point deadline);

  TimeBase& time_base_;
  RenderOwner& owner_;
  const PacedClockSettings settings_;
  std::thread thread_;                       // started and joined by the owning thread
  std::mutex mutex_;                         // guards stopping_ (thread and owner only)
  std::condition_variable wake_;             // signalled by stop()
  bool stopping_ = false;                    // written by stop() under mutex_
  std::atomic<bool> pacing_{false};          // written by the clock thread
  std::atomic<std::uint64_t> blocks_{0};     // written by the clock thread
};

}  // namespace intervals::music
