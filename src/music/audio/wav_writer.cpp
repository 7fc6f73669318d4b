#include "music/audio/wav_writer.hpp"

#include <sndfile.h>

#include <stdexcept>

namespace intervals::music {

namespace {
SNDFILE* as_file(void* f) { return static_cast<SNDFILE*>(f); }
}  // namespace

WavWriter::WavWriter(const std::string& path, std::uint32_t sample_rate)
    : path_(path), rate_(sample_rate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sample_rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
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
