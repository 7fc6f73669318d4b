#include "music/audio/wav_writer.hpp"

#include <sndfile.h>

namespace intervals::music {

namespace {
SNDFILE* as_file(void* f) { return static_cast<SNDFILE*>(f); }
}  // namespace

WavContainer wav_container_for(std::uint64_t max_frames) {
  return max_frames <= RIFF_MAX_DATA_BYTES / WAV_BYTES_PER_FRAME ? WavContainer::Riff
                                                                 : WavContainer::Rf64;
}

WavWriter::WavWriter(const std::string& path, std::uint32_t sample_rate, std::uint64_t max_frames)
    : path_(path), max_frames_(max_frames) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = 1;
  info.format = (wav_container_for(max_frames) == WavContainer::Riff ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  file_ = f;
}

WavWriter::~WavWriter() {
  try {
    close();
  } catch (const std::runtime_error&) {
    // A destructor cannot report; callers that care call close() themselves.
  }
}

void WavWriter::write(const float* samples, std::size_t frames) {
  if (file_ == nullptr) throw std::runtime_error(path_ + ": already closed");
  const std::uint64_t room = max_frames_ - frames_;
  if (frames <= room) {
    write_frames(samples, frames);
    return;
  }
  write_frames(samples, static_cast<std::size_t>(room));
  throw WavLimitReached(path_ + ": stopped at its limit of " + std::to_string(max_frames_) +
                        " samples");
}

void WavWriter::write_frames(const float* samples, std::size_t frames) {
  if (frames == 0) return;
  sf_count_t n = sf_writef_float(as_file(file_), samples, static_cast<sf_count_t>(frames));
  if (n != static_cast<sf_count_t>(frames))
    throw std::runtime_error(path_ + ": " + sf_strerror(as_file(file_)));
  frames_ += frames;
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  SNDFILE* f = as_file(file_);
  file_ = nullptr;
  if (sf_close(f) != 0) throw std::runtime_error(path_ + ": could not be completed");
}

}  // namespace intervals::music
