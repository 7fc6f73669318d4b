#include "music/audio/fallback_output.hpp"

#include "music/audio/alsa_output.hpp"
#include "music/audio/pulse_output.hpp"

#include <alsa/asoundlib.h>
#include <poll.h>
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
  if (watch_env_ && watch_ == nullptr) {
    watch_ = std::make_unique<ServerWatch>(server_sockets(watch_env_));
    idle_signal_made_ = std::make_unique<WakeSignal>(std::nothrow);
    if (watch_->active() && idle_signal_made_->valid()) idle_signal_.store(idle_signal_made_.get());
  }
  // Nothing to try until a socket appears. One that is there may belong to a server that is
  // starting or has gone: the retries back off then.
  if (watching() && watch_->complete() && !device_worked_ && !watch_->socket_present())
    retry_at_ = Clock::time_point::max();
}

bool FallbackOutput::idle_wait(Clock::time_point deadline) {
  WakeSignal* const signal = idle_signal_.load();
  if (signal == nullptr) {
    std::unique_lock lock(idle_mutex_);
    return idle_.wait_until(lock, deadline, [this] { return interrupted_.exchange(false); });
  }
  if (interrupted_.exchange(false)) {
    signal->drain();
    return true;
  }
  pollfd fds[2] = {{signal->fd(), POLLIN, 0}, {watch_->fd(), POLLIN, 0}};
  const auto left = std::max(deadline - now_(), Clock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  timespec timeout{static_cast<time_t>(std::min<std::int64_t>(seconds.count(), INT32_MAX)),
                   static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
  if (::ppoll(fds, 2, deadline == Clock::time_point::max() ? nullptr : &timeout, nullptr) <= 0) return false;
  if ((fds[0].revents & POLLIN) != 0) {
    signal->drain();
    interrupted_.store(false);
    return true;
  }
  if ((fds[1].revents & POLLIN) != 0 && watch_->appeared()) {
    // A new server: looked for at once, and again soon if it is still starting.
    retry_at_ = now_();
    retry_after_ = RETRY_FIRST;
  }
  return false;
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
    if (idle_wait(std::min(until, retry_at_))) return 0;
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

bool FallbackOutput::can_rewrite() const {
  const RetryableOutput* out = current();
  return out != nullptr && out->can_rewrite();
}

// Both are told, as for a rest: the one chosen next asks for the buffer the thread wants.
void FallbackOutput::set_ahead(bool ahead) {
  server_.set_ahead(ahead);
  device_.set_ahead(ahead);
}

std::chrono::nanoseconds FallbackOutput::committed() {
  RetryableOutput* out = current();
  return out != nullptr ? out->committed() : std::chrono::nanoseconds{};
}

void FallbackOutput::rewrite(std::int64_t frames) {
  if (RetryableOutput* out = current()) out->rewrite(frames);
}

void FallbackOutput::drain(Clock::time_point until) {
  if (SoundOutput* out = current()) out->drain(until);
}

void FallbackOutput::interrupt() {
  server_.interrupt();
  device_.interrupt();
  {
    std::lock_guard lock(idle_mutex_);
    interrupted_.store(true);
  }
  idle_.notify_all();
  if (WakeSignal* signal = idle_signal_.load()) signal->notify();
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
