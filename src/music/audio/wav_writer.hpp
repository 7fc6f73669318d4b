#pragma once
// Writes mono 32-bit float WAV files (libsndfile): the samples exactly as the time base renders
// them for the device.
//
// A RIFF WAV file cannot pass 4 GiB: its sizes are 32-bit. A writer is given the most samples it
// may take; when those could pass the RIFF limit it writes RF64 (the same file with 64-bit
// sizes), otherwise plain WAV. A write past the most samples writes what still fits and throws
// WavLimitReached; the file is then complete and correct up to there.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace intervals::music {

enum class WavContainer { Riff, Rf64 };

// Bytes of one sample in the file (32-bit float, one channel).
inline constexpr std::uint64_t WAV_BYTES_PER_FRAME = 4;
// The most sample data a RIFF file can hold: its size field (the file's length less 8) is
// 32-bit, and the header before the data (format, fact and peak chunks: under 100 bytes here)
// is given a generous allowance.
inline constexpr std::uint64_t RIFF_HEADER_ALLOWANCE = 4096;
inline constexpr std::uint64_t RIFF_MAX_DATA_BYTES = 0xFFFFFFFFull - RIFF_HEADER_ALLOWANCE;

// The container for a file of at most `max_frames` samples.
WavContainer wav_container_for(std::uint64_t max_frames);

class WavLimitReached : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WavWriter {
 public:
  // Creates (or truncates) `path` for at most `max_frames` samples. Throws std::runtime_error
  // naming the file and the reason.
  WavWriter(const std::string& path, std::uint32_t sample_rate,
            std::uint64_t max_frames = RIFF_MAX_DATA_BYTES / WAV_BYTES_PER_FRAME);
  ~WavWriter();  // close()
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends `frames` samples. Throws std::runtime_error when the file cannot take them, and
  // WavLimitReached (after writing the samples up to the limit) when they would pass it.
  void write(const float* samples, std::size_t frames);
  // Finishes the header and closes the file. Idempotent. Throws like write().
  void close();

  std::uint64_t frames_written() const { return frames_; }

 private:
  void write_frames(const float* samples, std::size_t frames);

  void* file_ = nullptr;      // SNDFILE*
  std::string path_;
  std::uint64_t max_frames_;  // samples the file may take
  std::uint64_t frames_ = 0;  // samples written so far
};

}  // namespace intervals::music
