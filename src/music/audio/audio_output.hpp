#pragma once
// The real tone output and clock: the render thread, fed to the sound server (or ALSA's default
// PCM, or nothing) for the whole run. It starts at once: the time base runs from the start,
// whether or not (or however late) an output answers, and an output that goes away or comes
// back changes only whether the samples are heard.
//
// Use: start() once, close() at the end (idempotent; also done by the destructor). All calls
// from one thread; the queries from any.
#include <cstdint>
#include <memory>
#include <string>

#include "music/audio/sound_output.hpp"

namespace intervals::music {

class TimeBase;
class WakeSignal;

class AudioOutput {
 public:
  // `client` names the program to the sound server.
  explicit AudioOutput(const char* client);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Starts the render thread on `time_base` (built with SAMPLE_RATE; it must outlive close()).
  // Never waits for a sound server: the output is connected on the render thread. `changed`,
  // if given, is notified whenever silent() or falling_behind() changes.
  //
  // From start() to close() file descriptor 2 goes to /dev/null: the sound libraries print
  // there from their threads (a server gone, an underrun); on a full-screen terminal that
  // garbles the display. The program's own messages meanwhile go to stderr_fd().
  void start(TimeBase& time_base, WakeSignal* changed = nullptr);
  // The stderr from before start(), while started; 2 otherwise.
  int stderr_fd() const;

  // True while the output plays the time base's samples, or rests while nothing sounds.
  bool device_in_use() const;
  // True while time is kept without sound that should be there: the output lost, none found,
  // or still connecting after a grace period. (Not while just connecting.)
  bool silent() const;
  // What renders now: e.g. "PulseAudio (libpulse)", or the silent clock and why.
  std::string backend_name() const;
  // True while the output takes samples more slowly than time passes, again and again: the
  // link to the sound server is too slow and notes are cut.
  bool falling_behind() const;
  // Samples the output took; times it was lost; times it ran dry while playing.
  std::uint64_t frames_heard() const;
  std::uint64_t losses() const;
  std::uint64_t underruns() const;
  // Samples never heard because the output fell behind the clock, and the times it did.
  std::uint64_t frames_cut() const;
  std::uint64_t cuts() const;
  // Times what the output held was written over (see RenderThread::rewrites).
  std::uint64_t rewrites() const;
  // libpulse's words for the sound server's last refusal or loss ("Connection refused"); empty
  // when none came since a stream last played there. After close().
  std::string server_error() const;

  // Lets the output play what it holds (bounded), ends the render thread (no render happens
  // after this returns, so the time base may go), closes the output. Restores stderr.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// For --version: the output a program would use now. Connects to the server or opens the PCM
// to find out (waiting for that at most two seconds) and closes it again.
std::string audio_backend_description(const char* client);

}  // namespace intervals::music
