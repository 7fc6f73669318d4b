#pragma once
// The output the real platform uses: the sound server; a device (ALSA's default PCM) where no
// server answers; nothing (the render thread's clock keeps time) where neither works. Only the
// one device is opened; nothing is enumerated.
//
// The rules, all decided inside wait() on the render thread, none of it waiting past the
// deadline:
// - at the start the server is tried;
// - a server that refuses (or is not there) gives way to the device, unless the device was
//   tried before and never played;
// - a server that had connected and went away is waited for, not replaced by the device;
// - with neither, the server is tried again after RETRY_FIRST, then at doubling intervals up to
//   RETRY_LONGEST (a server back within seconds is found within seconds, one gone for long
//   costs a try a minute); an output that connects brings the interval back to RETRY_FIRST;
// - watching for servers (watch_for_servers), a socket of the server's that appears is tried at
//   once; where only such a socket can bring a server (server_watch.hpp), none is there and the
//   device never played, nothing is tried until one appears;
// - a device in use is kept while it plays, whatever the server does meanwhile.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "music/audio/server_watch.hpp"
#include "music/audio/sound_output.hpp"
#include "music/audio/wake_signal.hpp"

namespace intervals::music {

enum class OutputKind : std::uint8_t { Pulse, Alsa, None };

class FallbackOutput final : public SoundOutput {
 public:
  static constexpr std::chrono::milliseconds RETRY_FIRST{1000};
  // Each try re-reads libpulse's client configuration and maps and unmaps its memory pool: an
  // absent server is looked for about once a minute once it has been gone a while.
  static constexpr std::chrono::milliseconds RETRY_LONGEST{64000};
  using Now = std::function<Clock::time_point()>;

  // Chooses between `server` and `device`, which must outlive it; never waits. `now` is the
  // clock its retries are timed by; a wait() with no output to wait on sleeps on the steady
  // clock, so any other clock must be used with deadlines already passed.
  FallbackOutput(RetryableOutput& server, RetryableOutput& device, Now now = &Clock::now);

  std::size_t wait(Clock::time_point until) override;
  void write(const float* samples, std::size_t frames) override;
  bool connected() const override;
  bool connecting() const override;
  // True while no output is in use: between a failure and the next retry, or disabled.
  bool failed() const override;
  std::chrono::nanoseconds buffered() override;
  // Both outputs are told, so that the one chosen next starts resting too.
  void rest(bool resting) override;
  bool can_rewrite() const override;
  void set_ahead(bool ahead) override;
  std::chrono::nanoseconds committed() override;
  void rewrite(std::int64_t frames) override;
  void drain(Clock::time_point until) override;
  void interrupt() override;
  const char* name() const override;
  std::uint64_t underruns() const override;
  std::chrono::nanoseconds lead_in() const override;

  // No output is ever tried: time is kept silently. Before the first wait() only.
  void disable() { disabled_ = true; }
  // Watches for the server's sockets in the configuration `env` gives, from the first time no
  // output is found (the watch is made then, on the render thread). Before the first wait() only.
  void watch_for_servers(Lookup env) { watch_env_ = std::move(env); }

  // Which output is being used or tried now. Any thread.
  OutputKind kind() const { return kind_.load(std::memory_order_acquire); }

 private:
  void choose(Clock::time_point now);
  void give_up(Clock::time_point now);
  // The output of kind(), or null for OutputKind::None.
  RetryableOutput* current() const;
  // With no output: until `deadline`, interrupt() (true) or a server's socket appearing.
  bool idle_wait(Clock::time_point deadline);
  bool watching() const { return idle_signal_.load() != nullptr; }

  RetryableOutput& server_;
  RetryableOutput& device_;
  const Now now_;
  // The wait with no output to wait on: a condition variable, which needs no descriptor, or
  // while watching for servers a poll of the watch and of idle_signal_. interrupt() sets the
  // flag and then notifies the signal, if there is one yet; the render thread publishes the
  // signal and then tests the flag (both sequentially consistent, so one sees the other).
  std::mutex idle_mutex_;
  std::condition_variable idle_;
  std::atomic<bool> interrupted_{false};  // set under idle_mutex_; cleared by the render thread
  Lookup watch_env_;                      // set before the first wait()
  // Made with the first give-up, by the render thread: no descriptor is taken while a server
  // answers.
  std::unique_ptr<ServerWatch> watch_;
  std::unique_ptr<WakeSignal> idle_signal_made_;
  std::atomic<WakeSignal*> idle_signal_{nullptr};  // idle_signal_made_ once the watch is active
  std::atomic<OutputKind> kind_{OutputKind::None};  // written by the render thread
  bool disabled_ = false;
  bool server_connected_ = false;  // the server's current attempt has connected
  bool device_tried_ = false;      // the device was opened once since the start
  bool device_worked_ = false;     // and played
  // The first wait() tries the server at once.
  Clock::time_point retry_at_ = Clock::time_point::min();
  std::chrono::milliseconds retry_after_ = RETRY_FIRST;
};

// Names the output a program would use now, for --version: connects to the server or opens the
// PCM, waiting for that at most `limit`, and closes again.
std::string describe_output(const char* client, std::chrono::milliseconds limit);

}  // namespace intervals::music
