#pragma once
// A private PulseAudio server for the real-sound tests: its own runtime and state directories and
// socket inside a temporary directory, one null sink (48000 Hz mono, no rewinds), no other
// modules, no autospawn. Programs reach it (and nothing else) through env(): PortAudio through
// ALSA's pulse plugin, with an ALSA configuration of the test's own. The user's own sound
// server and the system's files are never touched.
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace intervals::audio_test {

using test::Background;
using test::Environment;

class PulseServer {
 public:
  static constexpr const char* SINK = "intervals_test";

  // Why the test cannot run here, or empty: pulseaudio or its tools missing, the ALSA pulse
  // plugin missing, or PipeWire's pulse server installed (ours would replace it).
  static std::string unavailable_reason();

  explicit PulseServer(const std::string& dir);
  ~PulseServer();

  // Starts the daemon and waits until it answers. False (with the log in `why`) if it does not.
  bool start(std::string& why);
  void kill_now();  // SIGKILL, as if the server had crashed
  void freeze();    // SIGSTOP: the server hangs, its connections stay open
  void thaw();      // SIGCONT
  bool running();

  // The environment for clients: its socket, runtime directory, ALSA configuration.
  const Environment& env() const { return env_; }
  std::string log() const;
  // Runs pactl against this server; its stdout, or empty on failure.
  std::string pactl(const std::vector<std::string>& args) const;

 private:
  std::string dir_;
  Environment env_;
  std::unique_ptr<Background> daemon_;
};

// parecord on the sink's monitor, into a 32-bit float WAV file.
class Recorder {
 public:
  Recorder(const PulseServer& server, const std::string& path);
  ~Recorder();
  // Waits until the server lists the recording stream.
  bool connected(const PulseServer& server);
  // Bytes in the file so far (it grows as samples arrive).
  std::uintmax_t bytes() const;
  // Ends the recording (SIGINT, so the WAV header is completed).
  void finish();

 private:
  std::string path_;
  std::unique_ptr<Background> process_;
};

}  // namespace intervals::audio_test
