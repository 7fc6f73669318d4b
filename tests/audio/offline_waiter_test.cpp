// The offline waiter renders through the time base exactly what a device would have received,
// however the device had cut its buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "music/audio/offline.hpp"
#include "music/audio/wav_writer.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"
#include "audio_common.hpp"
#include "wav_analysis.hpp"

namespace intervals::audio_test {

using test::TempDir;
namespace {

// A waiter for a rig whose music never has to wait.
class NeverWaits : public Waiter {
 public:
  void wait_until(const std::function<bool()>& ready, WaitFor) override {
    if (!ready()) throw std::logic_error("unexpected wait");
  }
  void take_arrived_keys() override {}
};

// A player and its time base over a waiter, as intervals-play holds them.
struct PlayerRig {
  explicit PlayerRig(Waiter& waiter) : player(waiter, faults), time_base(player, timer, RATE) {}
  TimerEvent timer;
  ArithmeticFaults faults;
  music::Music player;
  music::TimeBase time_base;
};

// The rig rendering into a WAV file, in blocks of 512 samples, whenever its music waits.
struct OfflineRig {
  explicit OfflineRig(const std::string& path, std::uint64_t max_wait_frames = UINT64_MAX)
      : wav(path, RATE), waiter(wav, 512, max_wait_frames) {
    waiter.attach(run.time_base);
  }
  music::WavWriter wav;
  music::OfflineWaiter waiter;
  PlayerRig run{waiter};
};

TEST(OfflineWaiter, TheFileHoldsTheSamplesADeviceWouldHaveGot) {
  TempDir dir;
  const std::string path = dir.path() + "/out.wav";
  {
    OfflineRig offline(path);
    offline.run.player.play_music("l8 o3 c d ml e mn p16 f");  // foreground: waits for the tail
    offline.run.player.music_shutdown();
    offline.wav.close();
  }
  Recording offline = read_sound_file(path);
  ASSERT_GT(offline.samples.size(), sample_of_tick(145 * 4));

  // The same music on a "device" calling back in uneven buffers.
  NeverWaits never;
  PlayerRig device(never);
  device.player.play_music("mb l8 o3 c d ml e mn p16 f");
  std::vector<float> samples(offline.samples.size());
  const std::size_t sizes[] = {1, 511, 64, 1024, 3, 256, 700};
  std::size_t done = 0;
  for (std::size_t k = 0; done < samples.size(); ++k) {
    std::size_t n = std::min(sizes[k % std::size(sizes)], samples.size() - done);
    device.time_base.render(samples.data() + done, n);
    done += n;
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != offline.samples[i]) {
      ADD_FAILURE() << "first difference at sample " << i;
      break;
    }
  }
}

TEST(OfflineWaiter, AWaitNoRenderingCanEndIsRefusedAtItsLimit) {
  TempDir dir;
  OfflineRig offline(dir.path() + "/out.wav", 48000);
  EXPECT_THROW(offline.waiter.wait_until([] { return false; }, WaitFor::Key), std::runtime_error);
  EXPECT_GE(offline.wav.frames_written(), 48000u);
  EXPECT_LT(offline.wav.frames_written(), 48000u + 512u);
}

TEST(OfflineWaiter, ClosingSilenceIsRenderedToTheFrame) {
  TempDir dir;
  OfflineRig offline(dir.path() + "/out.wav");
  offline.waiter.render_frames(1000);
  EXPECT_EQ(offline.wav.frames_written(), 1000u);
  EXPECT_EQ(offline.run.time_base.fast_ticks(), test::fast_ticks_after(1000, RATE));
}

TEST(WavWriter, AFileThatCannotBeMadeIsReportedByName) {
  try {
    music::WavWriter wav("/nonexistent-directory/out.wav", RATE);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-directory/out.wav"), std::string::npos);
  }
}

// The RIFF form's sizes are 32-bit: the largest sample count whose data and header stay within
// them is RIFF, one more is RF64. (Checked at the limit here rather than by writing 4 GiB.)
TEST(WavWriter, TheContainerChangesToRf64AtTheRiffLimit) {
  const std::uint64_t largest = music::RIFF_MAX_DATA_BYTES / music::WAV_BYTES_PER_FRAME;
  EXPECT_LE(largest * music::WAV_BYTES_PER_FRAME + music::RIFF_HEADER_ALLOWANCE, 0xFFFFFFFFull);
  EXPECT_GT(largest, 22369u * RATE) << "six hours of sound fit a RIFF file";
  struct Row {
    std::uint64_t frames;
    music::WavContainer container;
  };
  for (const Row& r : {Row{0, music::WavContainer::Riff}, Row{largest, music::WavContainer::Riff},
                       Row{largest + 1, music::WavContainer::Rf64},
                       Row{UINT64_MAX, music::WavContainer::Rf64}}) {
    SCOPED_TRACE(r.frames);
    EXPECT_EQ(music::wav_container_for(r.frames), r.container);
  }
}

// A write past the limit writes what fits and throws; the file is complete up to there.
TEST(WavWriter, AWritePastTheLimitKeepsWhatFits) {
  TempDir dir;
  const std::string path = dir.path() + "/out.wav";
  std::vector<float> block(600, 0.25f);
  {
    music::WavWriter wav(path, RATE, 1000);
    wav.write(block.data(), block.size());
    EXPECT_THROW(wav.write(block.data(), block.size()), music::WavLimitReached);
    EXPECT_EQ(wav.frames_written(), 1000u);
    EXPECT_THROW(wav.write(block.data(), 1), music::WavLimitReached);
    wav.close();
  }
  Recording rec = read_sound_file(path);
  EXPECT_EQ(rec.samples, std::vector<float>(1000, 0.25f));
}

}  // namespace
}  // namespace intervals::audio_test
