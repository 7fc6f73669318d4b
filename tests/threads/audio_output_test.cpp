// The audio output's own start and end with no device: the silent thread keeps the time, the
// waiting thread hears of it, and close() ends it all, once or twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_rig.hpp"
#include "music/audio/audio_output.hpp"

namespace intervals::audio_test {
namespace {

// Points ALSA at a configuration whose only device is on a card that does not exist, so that
// the test never sounds on a developer's speakers (and a machine without sound behaves alike).
class NoAlsaDevice {
 public:
  NoAlsaDevice() {
    path_ = (std::filesystem::temp_directory_path() / ("intervals-nodevice-" + std::to_string(::getpid()) + ".conf")).string();
    std::ofstream(path_) << "pcm.none { type hw card 99 }\n";
    const char* old = std::getenv("ALSA_CONFIG_PATH");
    if (old != nullptr) previous_ = old, had_previous_ = true;
    ::setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
  }
  ~NoAlsaDevice() {
    if (had_previous_) ::setenv("ALSA_CONFIG_PATH", previous_.c_str(), 1);
    else ::unsetenv("ALSA_CONFIG_PATH");
    std::filesystem::remove(path_);
  }

 private:
  std::string path_, previous_;
  bool had_previous_ = false;
};

TEST(AudioOutput, WithoutADeviceTheSilentThreadKeepsTimeUntilClosed) {
  NoAlsaDevice no_device;
  music::AudioOutput output;
  const std::uint32_t rate = output.open();
  ASSERT_EQ(rate, music::PREFERRED_SAMPLE_RATE);
  AudioRig rig;  // at the rate open() gave
  output.start(rig.time_base);
  if (output.device_in_use()) GTEST_SKIP() << "a device was found anyway: " << output.backend_name();
  EXPECT_NE(std::string(output.backend_name()).find("silent"), std::string::npos);
  rig.music.play_music("l32 o4 c d");  // foreground: returns only as time passes
  rig.music.music_shutdown();
  EXPECT_GE(rig.time_base.fast_ticks(), 2u * 36u);
  output.close();
  output.close();  // idempotent
  EXPECT_FALSE(output.device_in_use());
}

}  // namespace
}  // namespace intervals::audio_test
