// How soon the first sample of a tone is heard after the lesson queues it: with the stream
// running (the player just idle, the stream still fed) and with the stream at rest (corked, the
// thread's clock pacing), measured on the sound server's monitor of the sink.
//
//   intervals_measure_wake --monitor=SOURCE [--trials=N]
//
// The player, the time base and the render thread run in this process on the sound server the
// environment names (PULSE_SERVER and the like); a second connection records SOURCE (the
// sink's monitor), placed in wall time (measure/monitor_recording.hpp). Prints min / median /
// max over the trials, in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "measure/monitor_recording.hpp"
#include "music/audio/alsa_output.hpp"
#include "music/audio/fallback_output.hpp"
#include "music/audio/pulse_output.hpp"
#include "music/audio/render_thread.hpp"
#include "threads/audio_rig.hpp"

namespace {

using intervals::measure::Clock;
using intervals::measure::MonitorRecording;
using intervals::measure::ns_of;
using namespace std::chrono_literals;

void report(const char* what, std::vector<double> ms) { intervals::measure::report_ms(what, std::move(ms)); }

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
  std::printf("rests %llu, losses %llu, underruns %llu, rewrites %llu\n", static_cast<unsigned long long>(thread.rests()),
              static_cast<unsigned long long>(thread.losses()), static_cast<unsigned long long>(output.underruns()),
              static_cast<unsigned long long>(thread.rewrites()));
  return 0;
}
