#pragma once
// A sink's monitor recorded on a thread of its own, its samples placed in wall time: a second
// libpulse connection records SOURCE in 5 ms fragments; each fragment's last sample is placed at
// its arrival less the recording latency the server reports, and the median of those placements
// fixes the recording's timeline. A sound's onset (its first sample above the threshold) is
// then placed on it. Shared by the measuring programs that time what is heard.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace intervals::measure {

using Clock = std::chrono::steady_clock;

inline double ns_of(Clock::time_point t) { return double(t.time_since_epoch().count()); }

class MonitorRecording {
 public:
  static constexpr std::uint32_t RATE = 48000;
  static constexpr float THRESHOLD = 0.002f;

  ~MonitorRecording() { stop(); }

  // `server` empty: the one the environment names.
  bool start(const std::string& source, const std::string& server = {}) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, RATE, 1};
    pa_buffer_attr attr{};
    attr.maxlength = UINT32_MAX;
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &format));
    int error = 0;
    stream_ = pa_simple_new(server.empty() ? nullptr : server.c_str(), "intervals-measure", PA_STREAM_RECORD,
                            source.c_str(), "monitor", &format, nullptr, &attr, &error);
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
    if (placements_.empty()) return -1;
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

// "WHAT: min / median / max ms (N trials)", or that none was found.
inline void report_ms(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) {
    std::printf("%s: no onsets found\n", what);
    return;
  }
  std::printf("%s: min %.1f / median %.1f / max %.1f ms (%zu trials)\n", what, ms.front(), ms[ms.size() / 2],
              ms.back(), ms.size());
}

}  // namespace intervals::measure
