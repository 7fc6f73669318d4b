#pragma once
// Who renders the time base right now: the device's callback or our silent paced thread.
//
// The token makes sure the two never run TimeBase::render at once and hands the time base's
// plain (non-atomic) state from one to the other: the callback holds the token only while it
// renders (DeviceIdle -> DeviceRendering -> DeviceIdle, acquire/release), and the silent thread
// takes it over only from DeviceIdle, once for good. A callback that finds the silent thread in
// charge outputs silence.
//
// No locks: the callback side is two atomic operations per buffer.
#include <atomic>
#include <cstdint>

namespace intervals::music {

enum class RenderContext : std::uint8_t { DeviceIdle, DeviceRendering, Silent };

class RenderOwner {
 public:
  explicit RenderOwner(RenderContext first = RenderContext::DeviceIdle) : token_(first) {}

  // Sets who renders first. Only before either context runs.
  void reset(RenderContext first) noexcept {
    token_.store(first, std::memory_order_release);
    failed_.store(false, std::memory_order_release);
  }

  // Device callback. True when the callback may render now; it must then call
  // end_device_render() after rendering. Counts a heartbeat either way.
  bool begin_device_render() noexcept;
  void end_device_render() noexcept;
  // Device side (stream error or finished notice): asks the silent thread to take over at once.
  void report_device_failure() noexcept { failed_.store(true, std::memory_order_release); }

  // Silent thread. Takes the time base over from an idle device; false while the callback is
  // rendering (try again shortly). True also when already taken.
  bool take_over_for_silent() noexcept;

  RenderContext context() const noexcept { return token_.load(std::memory_order_acquire); }
  bool silent() const noexcept { return context() == RenderContext::Silent; }
  // Device callbacks so far; written by the callback only.
  std::uint64_t heartbeats() const noexcept { return heartbeats_.load(std::memory_order_acquire); }
  bool device_failed() const noexcept { return failed_.load(std::memory_order_acquire); }

 private:
  std::atomic<RenderContext> token_;         // changed by both sides, by compare-and-swap
  std::atomic<std::uint64_t> heartbeats_{0};  // written by the device callback
  std::atomic<bool> failed_{false};           // written by the device side
};

}  // namespace intervals::music
