#include "music/audio/fallback_output.hpp"

#include <alsa/asoundlib.h>
#include <pulse/version.h>

#include <algorithm>
#include <string>

namespace intervals::music {

FallbackOutput::FallbackOutput(const char* client) : pulse_(client) {
  kind_.store(OutputKind::None, std::memory_order_release);  // retry_at_ is due: connect at once
}

// The state machine, on the render thread: server, then the PCM, then nothing until a retry.
void FallbackOutput::choose(Clock::time_point now) {
  switch (kind()) {
    case OutputKind::Pulse:
      if (pulse_.connected()) retry_after_ = RETRY_FIRST;
      if (!pulse_.failed()) return;
      // No server answered: the PCM, unless it was tried and never worked. A server that was in
      // use and went away is waited for instead.
      if (!pulse_.was_ready() && (!alsa_tried_ || alsa_worked_)) {
        alsa_tried_ = true;
        alsa_.open();
        kind_.store(OutputKind::Alsa, std::memory_order_release);
        return;
      }
      give_up(now);
      return;
    case OutputKind::Alsa:
      if (alsa_.connected()) {
        alsa_worked_ = true;
        retry_after_ = RETRY_FIRST;
      }
      if (alsa_.failed()) give_up(now);
      return;
    case OutputKind::None:
      if (disabled_) {
        retry_at_ = Clock::time_point::max();
        return;
      }
      if (now < retry_at_) return;
      pulse_.reconnect();
      kind_.store(OutputKind::Pulse, std::memory_order_release);
      return;
  }
}

void FallbackOutput::give_up(Clock::time_point now) {
  kind_.store(OutputKind::None, std::memory_order_release);
  retry_at_ = now + retry_after_;
  retry_after_ = std::min(retry_after_ * 2, RETRY_LONGEST);
}

const SoundOutput* FallbackOutput::current() const {
  switch (kind()) {
    case OutputKind::Pulse: return &pulse_;
    case OutputKind::Alsa: return &alsa_;
    case OutputKind::None: break;
  }
  return nullptr;
}

SoundOutput* FallbackOutput::current() {
  return const_cast<SoundOutput*>(static_cast<const FallbackOutput*>(this)->current());
}

std::size_t FallbackOutput::wait(Clock::time_point until) {
  for (;;) {
    auto now = Clock::now();
    const OutputKind before = kind();
    choose(now);
    if (SoundOutput* out = current()) {
      const std::size_t wanted = out->wait(until);
      if (wanted > 0) return wanted;
      const bool failed = out->failed();
      // The deadline, an interrupt(), or a change while connecting; a failure meanwhile means
      // choosing the next output at once.
      if (!failed || Clock::now() >= until) return 0;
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
    if (Clock::now() >= until) return 0;
  }
}

void FallbackOutput::write(const float* samples, std::size_t frames) {
  if (SoundOutput* out = current()) out->write(samples, frames);
}

bool FallbackOutput::connected() const {
  const SoundOutput* out = current();
  return out != nullptr && out->connected();
}

bool FallbackOutput::connecting() const {
  const SoundOutput* out = current();
  return out != nullptr && out->connecting();
}

bool FallbackOutput::failed() const { return current() == nullptr; }

std::chrono::nanoseconds FallbackOutput::buffered() {
  SoundOutput* out = current();
  return out != nullptr ? out->buffered() : std::chrono::nanoseconds{};
}

void FallbackOutput::rest(bool resting) {
  pulse_.rest(resting);
  alsa_.rest(resting);
}

void FallbackOutput::drain(Clock::time_point until) {
  if (SoundOutput* out = current()) out->drain(until);
}

void FallbackOutput::interrupt() {
  pulse_.interrupt();
  alsa_.interrupt();
  {
    std::lock_guard lock(idle_mutex_);
    interrupted_ = true;
  }
  idle_.notify_all();
}

const char* FallbackOutput::name() const {
  switch (kind()) {
    case OutputKind::Pulse: return pulse_.name();
    case OutputKind::Alsa: return alsa_.name();
    case OutputKind::None: break;
  }
  return "no sound output";
}

std::uint64_t FallbackOutput::underruns() const { return pulse_.underruns() + alsa_.underruns(); }

std::string describe_output(const char* client, std::chrono::milliseconds limit) {
  const auto until = SoundOutput::Clock::now() + limit;
  auto settle = [&until](SoundOutput& out) {
    while (out.connecting() && SoundOutput::Clock::now() < until) out.wait(until);
    return out.connected();
  };
  const std::string buffers = std::to_string(PulseOutput::TARGET_LATENCY.count()) + " ms";
  {
    PulseOutput pulse(client);
    pulse.reconnect();
    if (settle(pulse))
      return std::string("sound: the PulseAudio server at ") + pulse.server() + " (libpulse " +
             pa_get_library_version() + "), 48000 Hz mono float, " + buffers + " buffered";
  }
  {
    AlsaOutput alsa;
    alsa.open();
    if (settle(alsa))
      return std::string("sound: ALSA's default PCM (libasound ") + snd_asoundlib_version() +
             "), 48000 Hz mono float, " + std::to_string(AlsaOutput::TARGET_LATENCY.count()) + " ms buffered";
  }
  return std::string("sound: none found (no PulseAudio server answered, ALSA's default PCM did not open); "
                     "a silent clock keeps the time (libpulse ") +
         pa_get_library_version() + ", libasound " + snd_asoundlib_version() + ")";
}

}  // namespace intervals::music
