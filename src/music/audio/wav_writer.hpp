#pragma once
// Writes mono 32-bit float WAV files (libsndfile): the samples exactly as the time base renders
// them for the device.
#include <cstddef>
#include <cstdint>
#include <string>

namespace intervals::music {

class WavWriter {
 public:
  // Creates (or truncates) `path`. Throws std::runtime_error naming the file and the reason.
  WavWriter(const std::string& path, std::uint32_t sample_rate);
  ~WavWriter();  // close()
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends `frames` samples. Throws std::runtime_error when the file cannot take them.
  void write(const float* samples, std::size_t frames);
  // Finishes the header and closes the file. Idempotent. Throws like write().
  void close();

  std::uint64_t frames_written() const { return frames_; }
  std::uint32_t sample_rate() const { return rate_; }

 private:
  void* file_ = nullptr;      // SNDFILE*
  std::string path_;
  std::uint32_t rate_;        // samples per second
  std::uint64_t frames_ = 0;  // samples written so far
};

}  // namespace intervals::music
