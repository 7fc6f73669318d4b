// How soon the first sample of a tone is heard after the lesson queues it: with the stream
// running (the player just idle, the stream still fed) and with the stream at rest (corked, the
// thread's clock pacing), measured on the sound server's monitor of the sink.
//
//   intervals_measure_wake --monitor=SOURCE [--trials=N]
//
// The player, the time base and the render thread run in this process on the sound server the
// environment names (PULSE_SERVER and the like); a second libpulse connection records SOURCE
// (the sink's monitor) in 5 ms fragments on a thread of its own. Each fragment's last sample is
// placed in wall time at its arrival less the recording latency the server reports; the median
// of those placements fixes the recording's timeline, and a tone's onset (its first sample
// above the threshold) is placed on it. Prints min / median / max over the trials, in ms.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music/audio/alsa_output.hpp"
#include "music/audio/fallback_output.hpp"
#include "music/audio/pulse_output.hpp"
#include "music/audio/render_thread.hpp"
#include "threads/audio_rig.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr std::uint32_t RATE = 48000;
constexpr float THRESHOLD = 0.002f;

double ns_of(Clock::time_point t) { return double(t.time_since_epoch().count()); }

// The monitor's samples and, per fragment, where its last sample lies in wall time.
class MonitorRecording {
 public:
  bool start(const std::string& source) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, RATE, 1};
    pa_buffer_attr attr{};
    attr.maxlength = UINT32_MAX;
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &format));
    int error = 0;
    stream_ = pa_simple_new(nullptr, "intervals-measure", PA_STREAM_RECORD, source.c_str(), "monitor", &format,
                            nullptr, &attr, &error);
    if (stream_ == nullptr) {
      std::fprintf(stderr, "cannot record %s: %s\n", source.c_str(), pa_strerror(error));
      return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_ != nullptr) pa_simple_free(stream_);
    stream_ = nullptr;
  }
  // The wall time (ns) of the first sample above the threshold at or after wall time `from`.
  double onset_after(double from) {
    std::lock_guard lock(mutex_);
    const double zero = timeline();
    const auto first = static_cast<std::size_t>(std::max(0.0, (from - zero) * RATE / 1e9));
    for (std::size_t i = first; i < samples_.size(); ++i)
      if (std::fabs(samples_[i]) > THRESHOLD) return zero + double(i) * 1e9 / RATE;
    return -1;
  }

 private:
  void run() {
    std::vector<float> chunk(240);
    while (!stopping_) {
      int error = 0;
      if (pa_simple_read(stream_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) return;
      const double arrived = ns_of(Clock::now());
      const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
      std::lock_guard lock(mutex_);
      samples_.insert(samples_.end(), chunk.begin(), chunk.end());
      // Wall time of sample 0, as this fragment places it.
      placements_.push_back(arrived - double(latency) * 1e3 - double(samples_.size() - 1) * 1e9 / RATE);
    }
  }
  double timeline() {
    std::vector<double> p = placements_;
    std::nth_element(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(p.size() / 2), p.end());
    return p[p.size() / 2];
  }

  pa_simple* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<float> samples_;      // guarded by mutex_
  std::vector<double> placements_;  // guarded by mutex_
};

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) {
    std::printf("%s: no onsets found\n", what);
    return;
  }
  std::printf("%s: min %.1f / median %.1f / max %.1f ms (%zu trials)\n", what, ms.front(), ms[ms.size() / 2],
              ms.back(), ms.size());
}

bool wait_for(const std::function<bool()>& ready, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string monitor;
  int trials = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--monitor=", 0) == 0) monitor = a.substr(10);
    else if (a.rfind("--trials=", 0) == 0) trials = std::max(1, std::atoi(a.c_str() + 9));
    else {
      std::fprintf(stderr, "usage: intervals_measure_wake --monitor=SOURCE [--trials=N]\n");
      return 2;
    }
  }
  if (monitor.empty()) {
    std::fprintf(stderr, "usage: intervals_measure_wake --monitor=SOURCE [--trials=N]\n");
    return 2;
  }
  MonitorRecording recording;
  if (!recording.start(monitor)) return 1;
  intervals::audio_test::AudioRig rig;
  intervals::music::PulseOutput server("intervals-measure");
  intervals::music::AlsaOutput device;
  intervals::music::FallbackOutput output(server, device);
  intervals::music::RenderSettings settings;
  settings.realtime = true;
  intervals::music::RenderThread thread(rig.time_base, output, settings);
  thread.start();
  if (!wait_for([&] { return thread.sounding(); }, 20s)) {
    std::fprintf(stderr, "the output never played\n");
    return 1;
  }
  std::vector<double> running, resting;
  for (int t = 0; t < trials; ++t) {
    // A short note, then (the player idle, the stream still fed) a tone queued on a running stream.
    rig.music.play_music("mf t120 l16 o3c");
    std::this_thread::sleep_for(60ms);
    if (thread.resting() || !thread.sounding()) std::fprintf(stderr, "trial %d: the stream was not running\n", t);
    double queued = ns_of(Clock::now());
    rig.music.play_music("mf l16 o3e");
    rig.music.music_shutdown();
    std::this_thread::sleep_for(400ms);  // heard and recorded
    if (const double at = recording.onset_after(queued - 5e6); at > 0) running.push_back((at - queued) / 1e6);
    // At rest, a while after the stream corked.
    if (!wait_for([&] { return thread.resting(); }, 10s)) std::fprintf(stderr, "trial %d: no rest\n", t);
    std::this_thread::sleep_for(500ms);
    queued = ns_of(Clock::now());
    rig.music.play_music("mf l16 o3g");
    rig.music.music_shutdown();
    std::this_thread::sleep_for(400ms);
    if (const double at = recording.onset_after(queued - 5e6); at > 0) resting.push_back((at - queued) / 1e6);
    wait_for([&] { return thread.resting(); }, 10s);
    std::this_thread::sleep_for(300ms);
  }
  thread.stop();
  recording.stop();
  report("first sample heard after the queueing, stream running", running);
  report("first sample heard after the queueing, stream at rest", resting);
  std::printf("rests %llu, losses %llu, underruns %llu\n", static_cast<unsigned long long>(thread.rests()),
              static_cast<unsigned long long>(thread.losses()), static_cast<unsigned long long>(output.underruns()));
  return 0;
}
