#pragma once
// A private PulseAudio server for the real-sound tests: its own runtime and state directories and
// socket inside a temporary directory, one null sink (48000 Hz mono; rewinds on, as desktops
// have it, or off), no other modules, no autospawn. Programs reach it (and nothing else) through
// env(): directly through libpulse, or through ALSA's pulse plugin with an ALSA configuration of
// the test's own while libpulse finds no server. The user's own sound server and the system's
// files are never touched.
#include <gtest/gtest.h>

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

  enum class Sink { Rewinds, NoRewinds };  // the null sink's default, or norewinds=1
  enum class Client { Pulse, Alsa };        // how the program under test reaches the server

  // `tcp_port` other than 0: the server also listens on 127.0.0.1 at that port.
  PulseServer(const std::string& dir, Sink sink = Sink::NoRewinds, int tcp_port = 0);
  ~PulseServer();

  // Starts the daemon and waits until it answers. False (with the log in `why`) if it does not.
  bool start(std::string& why);
  void kill_now();  // SIGKILL, as if the server had crashed
  void freeze();    // SIGSTOP: the server hangs, its connections stay open
  void thaw();      // SIGCONT
  bool running();

  // The environment for clients: its socket, runtime directory, ALSA configuration. With
  // Client::Alsa libpulse itself is pointed nowhere, so only ALSA's pulse plugin reaches it.
  const Environment& env() const { return env_; }
  Environment env(Client client) const;
  // Starts it again on the same socket after kill_now().
  bool restart(std::string& why) { return start(why); }
  std::string log() const;
  // Runs pactl against this server; its stdout, or empty on failure.
  std::string pactl(const std::vector<std::string>& args) const;

 private:
  std::string dir_;
  Sink sink_;
  int tcp_port_;
  Environment env_;
  std::unique_ptr<Background> daemon_;
};

// parecord on the sink's monitor, into a 32-bit float WAV file.
// A free TCP port on 127.0.0.1 at the time of asking.
int free_local_port();

// A test with a private server of its own in a fresh directory, started before the test (which
// is skipped, saying why, where none can run). Set `tcp_port_` in the constructor to have it
// listen there too.
class PrivateServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = PulseServer::unavailable_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    server_ = std::make_unique<PulseServer>(dir_.path(), PulseServer::Sink::NoRewinds, tcp_port_);
    std::string failure;
    ASSERT_TRUE(server_->start(failure)) << failure;
  }
  bool stream_listed() const { return !server_->pactl({"list", "short", "sink-inputs"}).empty(); }

  int tcp_port_ = 0;
  test::TempDir dir_;
  std::unique_ptr<PulseServer> server_;
};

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
