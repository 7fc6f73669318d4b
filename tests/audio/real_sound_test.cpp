// Real sound: intervals-play through PortAudio, ALSA and its pulse plugin into a private
// PulseAudio server's null sink, recorded from the sink's monitor. The pitches and the lengths
// in samples must survive the whole chain; the start is later by the chain's latency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "pulse_server.hpp"
#include "tick_samples.hpp"
#include "wav_analysis.hpp"

namespace intervals::audio_test {

using test::Outcome;
using test::TempDir;
using test::eventually;
using test::run_to_end;
using test::exited;
namespace {

using namespace std::chrono_literals;

// The sink stores 16-bit samples: a crossing's neighbours may round to 0, and an edge sample
// may fall under the threshold; a sample either way at each end.
constexpr float THRESHOLD = 0.002f;
constexpr std::size_t BRIDGE = 48;
constexpr std::uint64_t EDGE_SAMPLES = 2;
constexpr double PITCH_TOLERANCE = 0.0005;  // relative
constexpr std::uintmax_t BYTES_PER_SECOND = RATE * 4;

class RealSound : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why = PulseServer::unavailable_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    server_ = std::make_unique<PulseServer>(dir_.path());
    std::string failure;
    ASSERT_TRUE(server_->start(failure)) << failure;
  }

  // Runs intervals-play on the private server while recording; returns the recording.
  Recording play_and_record(const std::vector<std::string>& music, Outcome& outcome,
                            const std::function<void(Recorder&)>& meanwhile = nullptr) {
    const std::string path = dir_.path() + "/recorded.wav";
    Recorder recorder(*server_, path);
    EXPECT_TRUE(recorder.connected(*server_)) << server_->log();
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY};
    argv.insert(argv.end(), music.begin(), music.end());
    std::thread during;
    if (meanwhile) during = std::thread([&] { meanwhile(recorder); });
    outcome = run_to_end(argv, server_->env(), 60s);
    if (during.joinable()) during.join();
    server_->thaw();
    if (server_->running()) {
      // Everything the player sent has passed the sink once a little more has been recorded.
      std::uintmax_t at_exit = recorder.bytes();
      EXPECT_TRUE(eventually([&] { return recorder.bytes() >= at_exit + BYTES_PER_SECOND / 2; }, 20s));
    }
    recorder.finish();
    return read_sound_file(path);
  }

  TempDir dir_;
  std::unique_ptr<PulseServer> server_;
};

TEST_F(RealSound, TwoWholeNotesKeepTheirPitchesAndLengthsInSamples) {
  Outcome o;
  Recording r = play_and_record({"l1o3co3e"}, o);
  ASSERT_FALSE(o.timed_out);
  ASSERT_EQ(o.status, exited(0)) << o.err;
  EXPECT_EQ(o.err, "") << "the device was not used";
  ASSERT_EQ(r.sample_rate, RATE);
  auto segments = sound_segments(r.samples, THRESHOLD, BRIDGE);
  ASSERT_EQ(segments.size(), 2u) << server_->log();

  struct Expected {
    const char* what;
    std::uint64_t measured, wanted;
  };
  const std::vector<Expected> lengths = {
      {"first note", segments[0].length(), sample_of_tick(1021) - sample_of_tick(1)},
      {"rest between", segments[1].begin - segments[0].end, sample_of_tick(1166) - sample_of_tick(1021)},
      {"second note", segments[1].length(), sample_of_tick(2186) - sample_of_tick(1166)},
  };
  for (const auto& l : lengths) {
    SCOPED_TRACE(l.what);
    RecordProperty(std::string(l.what) + " samples", std::to_string(l.measured));
    EXPECT_NEAR(double(l.measured), double(l.wanted), double(EDGE_SAMPLES));
  }
  const std::uint16_t divisors[] = {2259, 1807};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    double want = hz_of_divisor(divisors[i]);
    double hz = frequency_from_crossings(r.samples, segments[i], RATE);
    RecordProperty("note " + std::to_string(i + 1) + " Hz", std::to_string(hz));
    EXPECT_NEAR(hz, want, want * PITCH_TOLERANCE);
  }
}

TEST_F(RealSound, TheOpeningTunesFirstPhraseKeepsItsPitchesAndLengthsInSamples) {
  // The title screen's first phrase at tempo 120, normal articulation: each note sounds 7/8 of
  // its length (whole 1165 fast ticks: half 582 = 510 + 72, quarter 291 = 255 + 36, eighth
  // 145 = 127 + 18), in octave 2 but the C of octave 3; 2327 fast ticks in all.
  struct Note {
    std::uint16_t divisor;
    std::uint64_t sound, gap;  // fast ticks
  };
  const std::vector<Note> notes = {{4017, 510, 72}, {2711, 255, 36}, {2711, 127, 18}, {2711, 127, 18},
                                   {3013, 255, 36}, {2259, 255, 36}, {2711, 510, 72}};
  Outcome o;
  Recording r = play_and_record({"mb l2o2dl4o2al8o2ao2al4o2go3cl2o2a"}, o);
  ASSERT_FALSE(o.timed_out);
  ASSERT_EQ(o.status, exited(0)) << o.err;
  EXPECT_EQ(o.err, "") << "the device was not used";
  ASSERT_EQ(r.sample_rate, RATE);
  auto segments = sound_segments(r.samples, THRESHOLD, BRIDGE);
  ASSERT_EQ(segments.size(), notes.size()) << server_->log();

  std::uint64_t tick = 1;  // the first entry begins at the first fast tick after it is queued
  for (std::size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    const Note& n = notes[i];
    EXPECT_NEAR(double(segments[i].length()), double(sample_of_tick(tick + n.sound) - sample_of_tick(tick)),
                double(EDGE_SAMPLES));
    if (i + 1 < notes.size()) {
      EXPECT_NEAR(double(segments[i + 1].begin - segments[i].end),
                  double(sample_of_tick(tick + n.sound + n.gap) - sample_of_tick(tick + n.sound)), double(EDGE_SAMPLES));
    }
    const double want = hz_of_divisor(n.divisor);
    EXPECT_NEAR(frequency_from_crossings(r.samples, segments[i], RATE), want, want * PITCH_TOLERANCE);
    tick += n.sound + n.gap;
  }
  EXPECT_EQ(tick, 1u + 2327u);
}

TEST_F(RealSound, ASoundServerThatDiesMidTuneLeavesThePlayerKeepingTime) {
  Outcome o;
  // Three whole notes, about 6 s. The server is killed once a second of the first has been
  // recorded; the player must notice, keep the time silently and end normally.
  play_and_record({"l1o3co3eo3g"}, o, [this](Recorder& recorder) {
    std::uintmax_t start = recorder.bytes();
    bool heard = eventually([&] { return !server_->pactl({"list", "short", "sink-inputs"}).empty(); }, 20s);
    if (heard) eventually([&] { return recorder.bytes() >= start + BYTES_PER_SECOND; }, 20s);
    server_->kill_now();
  });
  ASSERT_FALSE(o.timed_out) << "the player hung when its sound server died";
  EXPECT_EQ(o.status, exited(0)) << o.err;
  // Nothing from the sound libraries reaches the terminal.
  EXPECT_EQ(o.err, "");
}

TEST_F(RealSound, ASoundServerThatFreezesMidTuneHoldsUpNeitherTheMusicNorTheEnd) {
  Outcome o;
  // The server stops answering (its connections stay open) a second into three whole notes:
  // the player must keep the time silently and end without waiting for the server.
  play_and_record({"l1o3co3eo3g"}, o, [this](Recorder& recorder) {
    std::uintmax_t start = recorder.bytes();
    bool heard = eventually([&] { return !server_->pactl({"list", "short", "sink-inputs"}).empty(); }, 20s);
    if (heard) eventually([&] { return recorder.bytes() >= start + BYTES_PER_SECOND; }, 20s);
    server_->freeze();
  });
  ASSERT_FALSE(o.timed_out) << "the player hung on its frozen sound server";
  EXPECT_EQ(o.status, exited(0)) << o.err;
  EXPECT_EQ(o.err, "");
}

TEST_F(RealSound, ASoundServerFrozenBeforeTheStartDelaysItOnlyBriefly) {
  // The server accepts connections but never answers: opening the device would wait for ever.
  server_->freeze();
  const auto started = std::chrono::steady_clock::now();
  Outcome o = run_to_end({INTERVALS_PLAY_BINARY, "l1o3co3e"}, server_->env(), 60s);
  server_->thaw();
  ASSERT_FALSE(o.timed_out) << "the player hung on a sound server frozen at its start";
  EXPECT_EQ(o.status, exited(0)) << o.err;
  EXPECT_NE(o.err.find("no sound device"), std::string::npos) << o.err;
  RecordProperty("seconds", std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
}

}  // namespace
}  // namespace intervals::audio_test
