#include "music/audio/fallback_output.hpp"

#include "music/audio/alsa_output.hpp"
#include "music/audio/pulse_output.hpp"

#include <alsa/asoundlib.h>
#include <pulse/version.h>

#include <algorithm>
#include <string>
#include <utility>

namespace intervals::music {

FallbackOutput::FallbackOutput(RetryableOutput& server, RetryableOutput& device, Now now)
    : server_(server), device_(device), now_(std::move(now)) {}

// The state machine, on the render thread: server, then the device, then nothing until a retry.
void FallbackOutput::choose(Clock::time_point now) {
  switch (kind()) {
    case OutputKind::Pulse:
      if (server_.connected()) {
        server_connected_ = true;
        retry_after_ = RETRY_FIRST;
      }
      if (!server_.failed()) return;
      if (!server_connected_ && (!device_tried_ || device_worked_)) {
        device_tried_ = true;
        device_.begin();
        kind_.store(OutputKind::Alsa, std::memory_order_release);
        return;
      }
      give_up(now);
      return;
    case OutputKind::Alsa:
      if (device_.connected()) {
        device_worked_ = true;
        retry_after_ = RETRY_FIRST;
      }
      if (device_.failed()) give_up(now);
      return;
    case OutputKind::None:
      if (disabled_) {
        retry_at_ = Clock::time_point::max();
        return;
      }
      if (now < retry_at_) return;
      server_connected_ = false;
      server_.begin();
      kind_.store(OutputKind::Pulse, std::memory_order_release);
      return;
  }
}

void FallbackOutput::give_up(Clock::time_point now) {
  kind_.store(OutputKind::None, std::memory_order_release);
  retry_at_ = now + retry_after_;
  retry_after_ = std::min(retry_after_ * 2, RETRY_LONGEST);
}

RetryableOutput* FallbackOutput::current() const {
  switch (kind()) {
    case OutputKind::Pulse: return &server_;
    case OutputKind::Alsa: return &device_;
    case OutputKind::None: break;
  }
  return nullptr;
}

std::size_t FallbackOutput::wait(Clock::time_point until) {
  for (;;) {
    const auto now = now_();
    const OutputKind before = kind();
    choose(now);
    if (RetryableOutput* out = current()) {
      const std::size_t wanted = out->wait(until);
      if (wanted > 0) return wanted;
      // The deadline, an interrupt(), or a change while connecting; a failure meanwhile means
      // choosing the next output at once.
      if (!out->failed() || now_() >= until) return 0;
      continue;
    }
    if (before != OutputKind::None) return 0;  // just gave up: a change of state
    if (now >= until) return 0;
    std::unique_lock lock(idle_mutex_);
    if (idle_.wait_until(lock, std::min(until, retry_at_), [this] { return interrupted_; })) {
      interrupted_ = false;
      return 0;
    }
    lock.unlock();
    if (now_() >= until) return 0;
  }
}

void FallbackOutput::write(const float* samples, std::size_t frames) {
  if (RetryableOutput* out = current()) out->write(samples, frames);
}

bool FallbackOutput::connected() const {
  const RetryableOutput* out = current();
  return out != nullptr && out->connected();
}

bool FallbackOutput::connecting() const {
  const RetryableOutput* out = current();
  return out != nullptr && out->connecting();
}

bool FallbackOutput::failed() const { return current() == nullptr; }

std::chrono::nanoseconds FallbackOutput::buffered() {
  RetryableOutput* out = current();
  return out != nullptr ? out->buffered() : std::chrono::nanoseconds{};
}

void FallbackOutput::rest(bool resting) {
  server_.rest(resting);
  device_.rest(resting);
}

void FallbackOutput::drain(Clock::time_point until) {
  if (SoundOutput* out = current()) out->drain(until);
}

void FallbackOutput::interrupt() {
  server_.interrupt();
  device_.interrupt();
  {
    std::lock_guard lock(idle_mutex_);
    interrupted_ = true;
  }
  idle_.notify_all();
}

const char* FallbackOutput::name() const {
  const RetryableOutput* out = current();
  return out != nullptr ? out->name() : "no sound output";
}

std::uint64_t FallbackOutput::underruns() const { return server_.underruns() + device_.underruns(); }

std::chrono::nanoseconds FallbackOutput::lead_in() const {
  const RetryableOutput* out = current();
  return out != nullptr ? out->lead_in() : LEAD_IN;
}

std::string describe_output(const char* client, std::chrono::milliseconds limit) {
  const auto until = SoundOutput::Clock::now() + limit;
  auto settle = [&until](SoundOutput& out) {
    while (out.connecting() && SoundOutput::Clock::now() < until) out.wait(until);
    return out.connected();
  };
  const std::string buffers = std::to_string(PulseOutput::TARGET_LATENCY.count()) + " ms";
  std::string refusal;  // libpulse's reason, where the server refused
  {
    PulseOutput pulse(client);
    pulse.begin();
    if (settle(pulse))
      return std::string("sound: the PulseAudio server at ") + pulse.server() + " (libpulse " +
             pa_get_library_version() + "), 48000 Hz mono float, " + buffers + " buffered";
    if (!pulse.error().empty()) refusal = ": " + pulse.error();
  }
  {
    AlsaOutput alsa;
    alsa.begin();
    if (settle(alsa))
      return std::string("sound: ALSA's default PCM (libasound ") + snd_asoundlib_version() +
             "), 48000 Hz mono float, " + std::to_string(AlsaOutput::TARGET_LATENCY.count()) +
             " ms buffered" + (refusal.empty() ? "" : " (no PulseAudio server" + refusal + ")");
  }
  return "sound: none found (no PulseAudio server answered" + refusal +
         ", ALSA's default PCM did not open); a silent clock keeps the time (libpulse " +
         pa_get_library_version() + ", libasound " + snd_asoundlib_version() + ")";
}

}  // namespace intervals::music
