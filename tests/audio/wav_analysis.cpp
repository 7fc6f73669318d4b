#include "wav_analysis.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace intervals::audio_test {

Recording read_sound_file(const std::string& path) {
  Recording r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return r;
  std::vector<float> frames(static_cast<std::size_t>(info.frames) * info.channels);
  sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  r.sample_rate = static_cast<std::uint32_t>(info.samplerate);
  r.samples.reserve(static_cast<std::size_t>(got));
  for (sf_count_t i = 0; i < got; ++i) r.samples.push_back(frames[static_cast<std::size_t>(i) * info.channels]);
  return r;
}

std::vector<Segment> sound_segments(const std::vector<float>& samples, float threshold,
                                    std::size_t bridge) {
  std::vector<Segment> out;
  bool open = false;
  Segment current;
  std::size_t last_loud = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) <= threshold) continue;
    if (open && i - last_loud > bridge) {
      current.end = last_loud + 1;
      out.push_back(current);
      open = false;
    }
    if (!open) {
      current.begin = i;
      open = true;
    }
    last_loud = i;
  }
  if (open) {
    current.end = last_loud + 1;
    out.push_back(current);
  }
  return out;
}

double frequency_from_crossings(const std::vector<float>& samples, Segment segment,
                                std::uint32_t sample_rate) {
  double first = -1, last = -1;
  std::size_t crossings = 0;
  for (std::size_t i = segment.begin + 1; i < segment.end; ++i) {
    float a = samples[i - 1], b = samples[i];
    if (!(a < 0.0f && b >= 0.0f)) continue;
    double at = static_cast<double>(i - 1) + static_cast<double>(-a) / static_cast<double>(b - a);
    if (crossings == 0) first = at;
    last = at;
    ++crossings;
  }
  if (crossings < 2) return 0.0;
  double periods = static_cast<double>(crossings - 1);
  return periods * sample_rate / (last - first);
}

double median_frequency(const std::vector<float>& samples, Segment segment, std::uint32_t sample_rate,
                        std::size_t window) {
  std::vector<double> found;
  for (std::size_t b = segment.begin; window > 0 && b + window <= segment.end; b += window)
    found.push_back(frequency_from_crossings(samples, Segment{b, b + window}, sample_rate));
  if (found.empty()) return frequency_from_crossings(samples, segment, sample_rate);
  const auto middle = found.begin() + static_cast<std::ptrdiff_t>(found.size() / 2);
  std::nth_element(found.begin(), middle, found.end());
  return *middle;
}

std::string describe_segments(const std::vector<float>& samples, const std::vector<Segment>& segments,
                              std::uint32_t sample_rate) {
  std::string out;
  char line[96];
  for (const Segment& s : segments) {
    std::snprintf(line, sizeof line, "%.3f..%.3f s: %.3f Hz\n", double(s.begin) / sample_rate,
                  double(s.end) / sample_rate, frequency_from_crossings(samples, s, sample_rate));
    out += line;
  }
  return out;
}

float peak(const std::vector<float>& samples, Segment segment) {
  float p = 0.0f;
  for (std::size_t i = segment.begin; i < segment.end; ++i) p = std::max(p, std::fabs(samples[i]));
  return p;
}

}  // namespace intervals::audio_test
