// The audio output's own start and end with no sound output: the silent clock keeps the time,
// the waiting thread hears of it, and close() ends it all, once or twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_rig.hpp"
#include "music/audio/alsa_output.hpp"
#include "music/audio/audio_output.hpp"

namespace intervals::audio_test {
namespace {

// Points the sound server nowhere and ALSA at a configuration whose only device is on a card
// that does not exist, so that the test never sounds on a developer's speakers (and a machine
// without sound behaves alike).
class NoSoundOutput {
 public:
  explicit NoSoundOutput(const std::string& alsa_config = "pcm.!default { type hw card 99 }\n") {
    path_ = (std::filesystem::temp_directory_path() / ("intervals-nodevice-" + std::to_string(::getpid()) + ".conf")).string();
    std::ofstream(path_) << alsa_config;
    keep("ALSA_CONFIG_PATH", path_.c_str());
    keep("PULSE_SERVER", "unix:/nonexistent");
  }
  ~NoSoundOutput() {
    for (const auto& [name, value] : saved_) {
      if (value.second) ::setenv(name.c_str(), value.first.c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::filesystem::remove(path_);
  }

 private:
  void keep(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, std::make_pair(std::string(old ? old : ""), old != nullptr));
    ::setenv(name, value, 1);
  }
  std::string path_;
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

TEST(AudioOutput, WithoutAnOutputTheSilentClockKeepsTimeUntilClosed) {
  NoSoundOutput none;
  music::AudioOutput output("intervals-test");
  AudioRig rig;
  output.start(rig.time_base, &rig.wake);
  rig.music.play_music("l32 o4 c d");  // foreground: returns only as time passes
  rig.music.music_shutdown();
  EXPECT_GE(rig.time_base.fast_ticks(), 2u * 36u);
  EXPECT_FALSE(output.device_in_use());
  EXPECT_EQ(output.frames_heard(), 0u);
  // Told without waiting for a grace period: nothing answered at all.
  EXPECT_TRUE(eventually([&] { return output.silent(); }, std::chrono::seconds(1)));
  EXPECT_NE(output.backend_name().find("silent"), std::string::npos);
  output.close();
  output.close();  // idempotent
  EXPECT_FALSE(output.device_in_use());
}

// A PCM whose opening never ends: its file is a pipe nobody reads, which open(2) waits on. An
// interrupt() meanwhile shares the wake signal with the opener's end and must still end the
// wait (the render thread's sleeps and stop() rely on it); the deadline is far off.
TEST(AlsaOutput, AnInterruptWhileThePcmOpensEndsTheWait) {
  const std::string fifo =
      (std::filesystem::temp_directory_path() / ("intervals-pcm-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The opener writes nothing, but once released it must not die of a pipe closed under it.
  ::signal(SIGPIPE, SIG_IGN);
  {
    NoSoundOutput none("pcm.!default { type file slave.pcm { type null } file \"" + fifo + "\" format raw }\n");
    music::AlsaOutput alsa;
    alsa.begin();
    ASSERT_TRUE(alsa.connecting());
    alsa.interrupt();
    const auto deadline = music::SoundOutput::Clock::now() + std::chrono::seconds(30);
    EXPECT_EQ(alsa.wait(deadline), 0u);
    EXPECT_LT(music::SoundOutput::Clock::now(), deadline) << "the interrupt was taken for the opener's end";
    EXPECT_TRUE(alsa.connecting()) << "the opening was to be still under way";
  }
  // Releases the abandoned opener, which closes what it opened.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(reader, 0);
  if (reader >= 0) ::close(reader);
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace intervals::audio_test
