#pragma once
// The output the real platform uses: the sound server through libpulse; ALSA's default PCM
// where no server answers; nothing (the render thread's clock keeps time) where neither works.
// Only the one device is opened; nothing is enumerated.
//
// A server that goes away is looked for again, after RETRY_FIRST and then at doubling intervals
// up to RETRY_LONGEST (one try costs a connection attempt, so an absent server costs next to
// nothing); ALSA is tried again only if it had been working. Everything happens inside wait(),
// on the render thread, and none of it waits past the deadline.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "music/audio/alsa_output.hpp"
#include "music/audio/pulse_output.hpp"
#include "music/audio/sound_output.hpp"

namespace intervals::music {

enum class OutputKind : std::uint8_t { Pulse, Alsa, None };

class FallbackOutput final : public SoundOutput {
 public:
  static constexpr std::chrono::milliseconds RETRY_FIRST{1000};
  static constexpr std::chrono::milliseconds RETRY_LONGEST{8000};

  // Begins connecting to the server; never waits. `client` names the program to the server.
  explicit FallbackOutput(const char* client);

  std::size_t wait(Clock::time_point until) override;
  void write(const float* samples, std::size_t frames) override;
  bool connected() const override;
  bool connecting() const override;
  // True while no output is in use: between a failure and the next retry, or disabled.
  bool failed() const override;
  std::chrono::nanoseconds buffered() override;
  // Both outputs are told, so that the one chosen next starts resting too.
  void rest(bool resting) override;
  void drain(Clock::time_point until) override;
  void interrupt() override;
  const char* name() const override;
  std::uint64_t underruns() const override;

  // No output is ever tried: time is kept silently. Before the first wait() only.
  void disable() { disabled_ = true; }

  // Which output is being used or tried now. Any thread.
  OutputKind kind() const { return kind_.load(std::memory_order_acquire); }

 private:
  void choose(Clock::time_point now);
  void give_up(Clock::time_point now);
  // The output of kind(), or null for OutputKind::None.
  SoundOutput* current();
  const SoundOutput* current() const;

  PulseOutput pulse_;
  AlsaOutput alsa_;
  // The wait with no output to wait on; a condition variable, which needs no descriptor.
  std::mutex idle_mutex_;
  std::condition_variable idle_;
  bool interrupted_ = false;  // guarded by idle_mutex_
  std::atomic<OutputKind> kind_{OutputKind::Pulse};  // written by the render thread
  bool disabled_ = false;
  bool alsa_tried_ = false;   // the PCM was opened once since the start
  bool alsa_worked_ = false;  // and played
  Clock::time_point retry_at_{};
  std::chrono::milliseconds retry_after_ = RETRY_FIRST;
};

// Names the output a program would use now, for --version: connects to the server or opens the
// PCM, waiting for that at most `limit`, and closes again.
std::string describe_output(const char* client, std::chrono::milliseconds limit);

}  // namespace intervals::music
