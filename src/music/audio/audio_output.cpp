#include "music/audio/audio_output.hpp"

#include <portaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "music/audio/paced_clock.hpp"
#include "music/audio/quiet_stderr.hpp"
#include "music/audio/render_owner.hpp"
#include "music/time_base.hpp"

namespace intervals::music {

namespace {

constexpr const char* SILENT_NAME = "silent timing (no sound device)";
constexpr const char* LOST_NAME = "silent timing (the sound device stopped)";
// Output latency asked of the device, in seconds: enough for a sound server's scheduling, short
// enough that a tone starts with the screen that announces it.
constexpr double MIN_LATENCY_SECONDS = 0.04;
// Samples the silent thread renders a wake-up when there never was a device: 21 ms, so that a
// waiting lesson hears of a change at most that late, at half the wake-ups (and CPU) of the
// device's buffer size; nobody hears the difference. After a device is lost the thread keeps
// the device's buffer size.
constexpr std::uint32_t SILENT_FRAMES_PER_BLOCK = 1024;
// Stopping and closing a stream waits for its sound server, for ever if the server is frozen
// (stopped, or hung): close() waits this long, then abandons the stream.
constexpr auto CLOSE_LIMIT = std::chrono::seconds(2);
// How long opening the device may take before the program goes on without one. Opening a
// stream on a busy sound server can take a second or two; longer means it does not answer.
constexpr auto OPEN_LIMIT = std::chrono::seconds(4);

struct StreamFormat {
  PaStreamParameters parameters;
  double rate;  // samples per second
};

// The first format the device takes: 48000 Hz, then its default rate; mono, then stereo.
std::optional<StreamFormat> choose_format(PaDeviceIndex device) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (info == nullptr || info->maxOutputChannels < 1) return std::nullopt;
  for (int channels : {1, 2}) {
    if (channels > info->maxOutputChannels) break;
    for (double rate : {double(PREFERRED_SAMPLE_RATE), info->defaultSampleRate}) {
      if (rate < 8000 || rate > 384000) continue;
      PaStreamParameters p{};
      p.device = device;
      p.channelCount = channels;
      p.sampleFormat = paFloat32;
      p.suggestedLatency = std::max(info->defaultLowOutputLatency, MIN_LATENCY_SECONDS);
      p.hostApiSpecificStreamInfo = nullptr;
      if (Pa_IsFormatSupported(nullptr, &p, rate) == paFormatIsSupported) return StreamFormat{p, rate};
    }
  }
  return std::nullopt;
}

// Runs `work` on a thread of its own and waits at most `limit` for it: a sound server that is
// frozen (stopped, or hung) makes the sound library wait for ever. False when the work is still
// running then; its thread is left to finish or hang on its own. With no thread to spare (a
// tight address-space limit) the work runs here, however long it takes.
bool run_within(const std::function<void()>& work, std::chrono::seconds limit) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  std::thread worker;
  try {
    worker = std::thread([work, finished] {
      work();
      finished->set_value();
    });
  } catch (const std::system_error&) {
    work();
    return true;
  }
  if (done.wait_for(limit) == std::future_status::ready) {
    worker.join();
    return true;
  }
  worker.detach();
  return false;
}

}  // namespace

struct AudioOutput::Impl {
  bool initialised = false;  // Pa_Initialize succeeded; Pa_Terminate owed
  bool abandoned = false;    // a stream was left to a frozen server: PortAudio is not reused
  PaStream* stream = nullptr;
  bool stream_started = false;
  int channels = 1;
  std::uint32_t rate = PREFERRED_SAMPLE_RATE;  // samples per second
  std::string name = SILENT_NAME;

  // Shared with the callback: written before the stream starts, read by the callback.
  TimeBase* time_base = nullptr;
  RenderOwner owner{RenderContext::Silent};
  std::array<float, FRAMES_PER_BUFFER> mono{};  // callback only: mono samples for a stereo device

  std::optional<PacedClock> clock;     // owning thread only
  std::unique_ptr<QuietStderr> quiet;  // from open() to close()

  static int callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self);
  static void finished(void* self);
  void open_device();
  void render(float* out, unsigned long frames);
  void shut_down(bool lost);
};

// Runs on the audio thread: no lock, no allocation, no logging, no blocking.
int AudioOutput::Impl::callback(const void*, void* output, unsigned long frames,
                                const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
  auto* impl = static_cast<Impl*>(self);
  auto* out = static_cast<float*>(output);
  if (!impl->owner.begin_device_render()) {
    std::fill(out, out + frames * impl->channels, 0.0f);
    return paContinue;
  }
  impl->render(out, frames);
  impl->owner.end_device_render();
  return paContinue;
}

void AudioOutput::Impl::render(float* out, unsigned long frames) {
  if (channels == 1) {
    time_base->render(out, frames);
    return;
  }
  while (frames > 0) {
    unsigned long n = std::min<unsigned long>(frames, mono.size());
    time_base->render(mono.data(), n);
    for (unsigned long i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) *out++ = mono[i];
    frames -= n;
  }
}

// The stream ended by itself (an error in the host API) or by close(): either way the device no
// longer renders. close() stops the silent thread before the stream, so this never restarts it.
void AudioOutput::Impl::finished(void* self) { static_cast<Impl*>(self)->owner.report_device_failure(); }

AudioOutput::AudioOutput() : impl_(std::make_unique<Impl>()) {}

AudioOutput::~AudioOutput() { close(); }

std::uint32_t AudioOutput::open() {
  Impl& m = *impl_;
  if (m.initialised || m.quiet || m.abandoned) return m.rate;
  m.quiet = std::make_unique<QuietStderr>();
  // A sound server that accepts the connection but never answers must not hold up the start:
  // after OPEN_LIMIT the program goes on without a device.
  if (!run_within([impl = &m] { impl->open_device(); }, OPEN_LIMIT)) abandon(std::move(m.quiet));
  return impl_->rate;
}

// Library start, device choice and stream opening; may block on the sound server.
void AudioOutput::Impl::open_device() {
  if (Pa_Initialize() != paNoError) return;
  initialised = true;
  silence_alsa_errors();
  PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  if (device == paNoDevice) return;
  auto format = choose_format(device);
  if (!format) return;
  PaStream* opened = nullptr;
  PaError e = Pa_OpenStream(&opened, nullptr, &format->parameters, format->rate, FRAMES_PER_BUFFER,
                            paClipOff | paDitherOff, &Impl::callback, this);
  if (e != paNoError) return;
  stream = opened;
  channels = format->parameters.channelCount;
  rate = static_cast<std::uint32_t>(format->rate);
  Pa_SetStreamFinishedCallback(opened, &Impl::finished);
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
  name = std::string("PortAudio ") + (host ? host->name : "?") + ": " + info->name;
  owner.reset(RenderContext::DeviceIdle);
}

void AudioOutput::start(TimeBase& time_base) {
  Impl& m = *impl_;
  if (m.clock) return;
  m.time_base = &time_base;
  if (m.stream != nullptr) {
    if (Pa_StartStream(m.stream) == paNoError) {
      m.stream_started = true;
    } else {
      m.owner.take_over_for_silent();
      m.name = SILENT_NAME;
    }
  }
  PacedClockSettings settings;
  settings.sample_rate = m.rate;
  settings.frames_per_block = m.owner.silent() ? SILENT_FRAMES_PER_BLOCK : FRAMES_PER_BUFFER;
  m.clock.emplace(time_base, m.owner, settings);
  m.clock->start();
}

bool AudioOutput::device_in_use() const { return impl_->stream_started && !impl_->owner.silent(); }

const char* AudioOutput::backend_name() const {
  if (impl_->stream_started && impl_->owner.silent()) return LOST_NAME;
  if (impl_->abandoned) return LOST_NAME;
  return impl_->name.c_str();
}

// Stream and library shut-down; may block on the sound server.
void AudioOutput::Impl::shut_down(bool lost) {
  if (stream != nullptr) {
    if (stream_started) {
      // A working stream plays out what it has buffered (the end of the last note); a lost one
      // may never drain.
      if (lost) Pa_AbortStream(stream);
      else Pa_StopStream(stream);
    }
    Pa_CloseStream(stream);
    stream = nullptr;
  }
  stream_started = false;
  Pa_Terminate();
  initialised = false;
}

void AudioOutput::close() {
  Impl& m = *impl_;
  if (m.clock) {
    m.clock->stop();
    m.clock.reset();
  }
  std::unique_ptr<QuietStderr> quiet = std::move(m.quiet);
  if (!m.initialised) return;
  // From here on no callback renders: the time base may go as soon as close() returns, even if
  // the stream cannot be shut down. The callback holds the token for a fraction of a buffer.
  const bool lost = m.owner.silent();
  while (!m.owner.take_over_for_silent()) std::this_thread::yield();
  // A frozen server must not hold the program's end.
  if (!run_within([impl = &m, lost] { impl->shut_down(lost); }, CLOSE_LIMIT)) abandon(nullptr);
}

// The sound library is stuck in a call that still uses the current state, so that state is
// deliberately never freed; from here on the output behaves as if no device had been found.
// `quiet` keeps stderr silenced for whatever the library prints later (null: restored).
void AudioOutput::abandon(std::unique_ptr<QuietStderr> quiet) {
  static_cast<void>(impl_.release());
  impl_ = std::make_unique<Impl>();
  impl_->abandoned = true;
  impl_->quiet = std::move(quiet);
}

int AudioOutput::stderr_fd() const { return impl_->quiet ? impl_->quiet->original() : 2; }

std::string audio_backend_description() {
  std::string text = Pa_GetVersionText();
  text += "; sound: the default output device, ";
  text += std::to_string(PREFERRED_SAMPLE_RATE);
  text += " Hz mono float, ";
  text += std::to_string(FRAMES_PER_BUFFER);
  text += "-frame buffers; silent timing when no device";
  return text;
}

}  // namespace intervals::music
