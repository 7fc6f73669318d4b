// The hand-over from a device that stops calling back to the silent clock: never both rendering
// at once (ThreadSanitizer sees the time base's plain state touched from both threads), no
// sample lost or counted twice, and the player's state carried across.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio_rig.hpp"
#include "music/audio/paced_clock.hpp"
#include "music/audio/render_owner.hpp"

namespace intervals::audio_test {
namespace {

using music::RenderContext;
using music::RenderOwner;

TEST(RenderOwner, TokenTransitions) {
  enum class Step { Begin, End, TakeOver };
  struct Row {
    const char* name;
    RenderContext first;
    std::vector<Step> before;  // steps taken first
    Step step;
    bool result;               // of the last step, when it has one
    RenderContext after;
  };
  const std::vector<Row> rows = {
      {"an idle device may render", RenderContext::DeviceIdle, {}, Step::Begin, true,
       RenderContext::DeviceRendering},
      {"a render ends idle", RenderContext::DeviceIdle, {Step::Begin}, Step::End, true,
       RenderContext::DeviceIdle},
      {"the silent clock takes an idle device's place", RenderContext::DeviceIdle, {},
       Step::TakeOver, true, RenderContext::Silent},
      {"never in the middle of a render", RenderContext::DeviceIdle, {Step::Begin}, Step::TakeOver,
       false, RenderContext::DeviceRendering},
      {"but right after it", RenderContext::DeviceIdle, {Step::Begin, Step::End}, Step::TakeOver,
       true, RenderContext::Silent},
      {"a device late after the take-over is refused", RenderContext::DeviceIdle,
       {Step::TakeOver}, Step::Begin, false, RenderContext::Silent},
      {"silent from the start refuses the device", RenderContext::Silent, {}, Step::Begin, false,
       RenderContext::Silent},
      {"taking over twice is harmless", RenderContext::Silent, {}, Step::TakeOver, true,
       RenderContext::Silent},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RenderOwner owner(r.first);
    auto apply = [&owner](Step s) {
      switch (s) {
        case Step::Begin: return owner.begin_device_render();
        case Step::End: owner.end_device_render(); return true;
        case Step::TakeOver: return owner.take_over_for_silent();
      }
      return false;
    };
    for (Step s : r.before) apply(s);
    EXPECT_EQ(apply(r.step), r.result);
    EXPECT_EQ(owner.context(), r.after);
  }
}

TEST(RenderOwner, EveryCallbackIsAHeartbeatEvenWhenRefused) {
  RenderOwner owner(RenderContext::DeviceIdle);
  ASSERT_TRUE(owner.begin_device_render());
  owner.end_device_render();
  ASSERT_TRUE(owner.take_over_for_silent());
  EXPECT_FALSE(owner.begin_device_render());
  EXPECT_EQ(owner.heartbeats(), 2u);
}

// Stands in for a stream's callback thread: renders like the device would, through the token.
class FakeDevice {
 public:
  FakeDevice(music::TimeBase& time_base, RenderOwner& owner) : time_base_(time_base), owner_(owner) {}
  ~FakeDevice() { stop(); }

  // Calls back `buffers` times as fast as it can, then falls silent (a stalled device), or, when
  // `fail_after` is reached first, reports a failure and keeps calling back.
  void run(std::uint64_t buffers, std::uint64_t fail_after = UINT64_MAX) {
    thread_ = std::thread([this, buffers, fail_after] {
      for (std::uint64_t i = 0; i < buffers && !quit_.load(); ++i) {
        if (i == fail_after) owner_.report_device_failure();
        if (owner_.begin_device_render()) {
          time_base_.render(buffer_.data(), buffer_.size());
          owner_.end_device_render();
          rendered_.fetch_add(1);
        } else {
          refused_.fetch_add(1);
        }
        std::this_thread::yield();
      }
    });
  }
  // Waits until its callbacks are over.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  // Ends its callbacks now.
  void stop() {
    quit_.store(true);
    finish();
  }
  std::uint64_t rendered() const { return rendered_.load(); }
  std::uint64_t refused() const { return refused_.load(); }

 private:
  music::TimeBase& time_base_;
  RenderOwner& owner_;
  std::array<float, 512> buffer_{};
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<std::uint64_t> rendered_{0}, refused_{0};
};

music::PacedClockSettings watch_settings() {
  music::PacedClockSettings s;
  s.sample_rate = RIG_RATE;
  s.frames_per_block = 512;
  s.watch_period = std::chrono::milliseconds(5);
  s.stall_timeout = std::chrono::milliseconds(50);
  s.first_callback_timeout = std::chrono::milliseconds(50);
  return s;
}

// The fast ticks at which the time base woke the lesson thread, whichever context rendered them.
// Only the context holding the render token writes, so the log needs no lock of its own.
struct WakeLog {
  music::TimeBase* time_base = nullptr;
  music::WakeSignal* wake = nullptr;
  std::array<std::uint64_t, 32> ticks{};
  std::size_t count = 0;
  static void hook(void* self) {
    auto* log = static_cast<WakeLog*>(self);
    if (log->count < log->ticks.size()) log->ticks[log->count++] = log->time_base->fast_ticks();
    log->wake->notify();
  }
  std::vector<std::uint64_t> seen() const { return {ticks.begin(), ticks.begin() + count}; }
};

TEST(DeviceLost, AStalledDeviceIsReplacedMidNoteAndTheMusicPlaysOn) {
  AudioRig rig;
  WakeLog log{&rig.time_base, &rig.wake};
  rig.time_base.set_wake_hook(&WakeLog::hook, &log);
  RenderOwner owner(RenderContext::DeviceIdle);
  music::PacedClock clock(rig.time_base, owner, watch_settings());
  FakeDevice device(rig.time_base, owner);
  // A whole note: 1020 fast ticks of sound and 145 of rest from fast tick 1. The device renders
  // 60 buffers (to fast tick 364) and stalls.
  rig.music.play_music("mb l1 o3 c");
  device.run(60);
  device.finish();
  clock.start();  // from the watcher's view the device has not called back since: a stall
  ASSERT_EQ(rig.time_base.fast_ticks(), fast_ticks_after(60 * 512));
  // Only the silent clock can finish the note now; music_shutdown blocks until it has.
  rig.music.music_shutdown();
  clock.stop();
  EXPECT_TRUE(clock.pacing());
  EXPECT_TRUE(owner.silent());
  // The player's phases went on from where the device left them, to the tick: the note starts,
  // its last 10 ticks of sound, the rest, idle.
  EXPECT_EQ(log.seen(), (std::vector<std::uint64_t>{1, 1011, 1021, 1166}));
  // Not a sample lost or rendered twice.
  std::uint64_t samples = (device.rendered() + clock.blocks_rendered()) * 512;
  EXPECT_EQ(rig.time_base.fast_ticks(), fast_ticks_after(samples));
}

TEST(DeviceLost, AReportedFailureSwitchesAtOnceAndLaterCallbacksOutputSilence) {
  AudioRig rig;
  RenderOwner owner(RenderContext::DeviceIdle);
  auto settings = watch_settings();
  settings.stall_timeout = std::chrono::hours(1);  // only the failure report can switch
  settings.first_callback_timeout = std::chrono::hours(1);
  music::PacedClock clock(rig.time_base, owner, settings);
  FakeDevice device(rig.time_base, owner);
  clock.start();
  // The device keeps calling back after its failure, concurrently with the silent clock.
  device.run(UINT64_MAX, 20);
  ASSERT_TRUE(eventually([&] { return clock.blocks_rendered() >= 3 && device.refused() >= 3; }, std::chrono::seconds(20)));
  device.stop();
  clock.stop();
  // It rendered up to the report and until the clock's next look; refused after that.
  EXPECT_GE(device.rendered(), 20u);
  EXPECT_TRUE(owner.silent());
  std::uint64_t samples = (device.rendered() + clock.blocks_rendered()) * 512;
  EXPECT_EQ(rig.time_base.fast_ticks(), fast_ticks_after(samples));
}

TEST(DeviceLost, AHealthyDeviceKeepsTheTimeBase) {
  AudioRig rig;
  RenderOwner owner(RenderContext::DeviceIdle);
  auto settings = watch_settings();
  settings.stall_timeout = std::chrono::seconds(2);
  settings.first_callback_timeout = std::chrono::seconds(2);
  music::PacedClock clock(rig.time_base, owner, settings);
  FakeDevice device(rig.time_base, owner);
  clock.start();
  device.run(4000);
  device.finish();
  EXPECT_FALSE(clock.pacing());
  clock.stop();
  EXPECT_EQ(clock.blocks_rendered(), 0u);
  EXPECT_EQ(device.rendered(), 4000u);
  EXPECT_EQ(rig.time_base.fast_ticks(), fast_ticks_after(4000 * 512));
}

}  // namespace
}  // namespace intervals::audio_test
