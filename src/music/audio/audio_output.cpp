#include "music/audio/audio_output.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "music/audio/alsa_output.hpp"
#include "music/audio/fallback_output.hpp"
#include "music/audio/pulse_output.hpp"
#include "music/audio/quiet_stderr.hpp"
#include "music/audio/render_thread.hpp"
#include "music/audio/wake_signal.hpp"

namespace intervals::music {

namespace {
constexpr auto DESCRIBE_LIMIT = std::chrono::seconds(2);
}

struct AudioOutput::Impl {
  explicit Impl(const char* client) : server(client), output(server, device) {}
  PulseOutput server;
  AlsaOutput device;
  FallbackOutput output;  // chooses between the two above
  std::optional<RenderThread> thread;
  std::unique_ptr<QuietStderr> quiet;  // from start() to close()
};

AudioOutput::AudioOutput(const char* client) : impl_(std::make_unique<Impl>(client)) {}

AudioOutput::~AudioOutput() { close(); }

void AudioOutput::start(TimeBase& time_base, WakeSignal* changed) {
  Impl& m = *impl_;
  if (m.thread) return;
  m.quiet = std::make_unique<QuietStderr>();
  // Without a descriptor to spare for that, the sound libraries would print over the screen
  // (and find none for themselves either): time is kept silently instead.
  if (!m.quiet->redirected()) m.output.disable();
  // An absent server is looked for when its socket appears, not by polling.
  m.output.watch_for_servers([](const char* name) -> const char* { return std::getenv(name); });
  RenderSettings settings;
  settings.realtime = true;
  const char* ahead = std::getenv("INTERVALS_WRITE_AHEAD");
  settings.write_ahead = ahead != nullptr && std::string_view(ahead) == "1";
  m.thread.emplace(time_base, m.output, settings);
  if (changed != nullptr) m.thread->set_change_hook(&WakeSignal::hook, changed);
  m.thread->start();
}

int AudioOutput::stderr_fd() const { return impl_->quiet ? impl_->quiet->original() : 2; }

bool AudioOutput::device_in_use() const {
  return impl_->thread && (impl_->thread->sounding() || impl_->thread->resting());
}

bool AudioOutput::silent() const { return impl_->thread && impl_->thread->silent(); }

std::string AudioOutput::backend_name() const {
  if (device_in_use()) return impl_->output.name();
  if (impl_->thread && impl_->thread->lost()) return "silent clock (the sound output stopped)";
  return "silent clock (no sound output)";
}

std::uint64_t AudioOutput::frames_heard() const { return impl_->thread ? impl_->thread->frames_heard() : 0; }

std::uint64_t AudioOutput::losses() const { return impl_->thread ? impl_->thread->losses() : 0; }

bool AudioOutput::falling_behind() const { return impl_->thread && impl_->thread->falling_behind(); }

std::uint64_t AudioOutput::frames_cut() const { return impl_->thread ? impl_->thread->frames_cut() : 0; }

std::uint64_t AudioOutput::cuts() const { return impl_->thread ? impl_->thread->cuts() : 0; }
std::uint64_t AudioOutput::rewrites() const { return impl_->thread ? impl_->thread->rewrites() : 0; }

std::uint64_t AudioOutput::underruns() const { return impl_->output.underruns(); }

std::string AudioOutput::server_error() const { return impl_->server.error(); }

void AudioOutput::close() {
  Impl& m = *impl_;
  if (m.thread) m.thread->stop();
  m.quiet.reset();
}

std::string audio_backend_description(const char* client) {
  QuietStderr quiet;
  return describe_output(client, DESCRIBE_LIMIT);
}

}  // namespace intervals::music
