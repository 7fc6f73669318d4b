#pragma once
// The real tone output and clock: one PortAudio output stream for the whole run, whose callback
// is the time base's clock; or, with no usable device, our silent paced thread that keeps the
// same time without sound. A device that stops calling back mid-run is replaced by the silent
// thread, with the time base's state intact.
//
// Use: open() once (before the time base exists: it decides the sample rate), start() once,
// close() at the end (idempotent; also done by the destructor). All calls from one thread.
#include <cstdint>
#include <memory>
#include <string>

namespace intervals::music {

class QuietStderr;

class TimeBase;

inline constexpr std::uint32_t PREFERRED_SAMPLE_RATE = 48000;  // samples per second
inline constexpr std::uint32_t FRAMES_PER_BUFFER = 512;         // samples per callback

class AudioOutput {
 public:
  AudioOutput();
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Initialises PortAudio and opens
  // the default output device: 48000 Hz (else the device's default rate), mono (stereo when the
  // device has no mono), 32-bit float, FRAMES_PER_BUFFER frames a callback. Returns the sample
  // rate the time base must use: the stream's, or PREFERRED_SAMPLE_RATE when there is no device.
  // Never fails: no device means silent timing, and so does a sound server that has not
  // answered within a few seconds (a frozen server would hold the library for ever).
  //
  // From open() to close() file descriptor 2 goes to /dev/null: PortAudio and ALSA print while
  // probing, and PortAudio's ALSA back end prints from its audio thread when the sound server
  // goes away; on a full-screen terminal that garbles the display. The program's own messages
  // meanwhile go to stderr_fd().
  std::uint32_t open();
  // The stderr from before open(), while open; 2 otherwise.
  int stderr_fd() const;

  // Starts the clock: the stream (its callback calls time_base.render) or the silent thread.
  // The time base must have been built with the rate open() returned and outlive close().
  void start(TimeBase& time_base);

  // True while the device renders; false with silent timing (none found, or lost mid-run).
  bool device_in_use() const;
  // What renders: e.g. "PortAudio ALSA: default", or "silent timing (no sound device)".
  const char* backend_name() const;

  // Stops the silent thread, takes the time base from the callback (none renders after this
  // returns, so the time base may be destroyed), stops the stream letting its buffers play out,
  // then Pa_Terminate. A stream that a frozen sound server holds is abandoned after 2 s rather
  // than waited for. Restores stderr.
  void close();

 private:
  struct Impl;
  void abandon(std::unique_ptr<QuietStderr> quiet);
  std::unique_ptr<Impl> impl_;
};

// For --version: the sound library and what it would use, without touching any device.
std::string audio_backend_description();

}  // namespace intervals::music
