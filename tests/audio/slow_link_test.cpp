// A far sound server: the private server reached on TCP through the test's own relay, which holds
// each direction for a set time. Time never follows the link: a tune recorded from the sink's
// monitor lasts its musical length whatever the delay, and at a moderate delay (a server across
// a city) its notes are heard whole. A link too slow even for the largest buffer is told on
// row 25 while it lasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_common.hpp"
#include "pulse_server.hpp"
#include "support/delay_relay.hpp"
#include "support/pty_session.hpp"
#include "wav_analysis.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;
using test::DelayRelay;
using test::Outcome;
using test::eventually;
using test::exited;
using test::run_to_end;

class SlowLink : public PrivateServerTest {
 protected:
  SlowLink() { tcp_port_ = free_local_port(); }

  // The environment of a client that reaches the server only through `relay` (its one
  // PULSE_SERVER: a second entry would lose to the first in a pseudo-terminal's environment).
  Environment through(const DelayRelay& relay) const {
    Environment env = server_->env();
    std::erase_if(env, [](const std::string& e) { return e.starts_with("PULSE_SERVER="); });
    env.push_back("PULSE_SERVER=tcp:127.0.0.1:" + std::to_string(relay.port()));
    return env;
  }
};

// Four quarter notes at tempo 120, normal articulation: 255 fast ticks of sound and 36 of rest
// each, from fast tick 1.
constexpr const char* TUNE = "t120 l4 o3 c e g o4 c";
constexpr std::uint64_t NOTES = 4, SOUND_TICKS = 255, QUARTER_TICKS = 291;
constexpr std::uint64_t BLOCK = 1024;  // samples: the render thread's clock block

TEST_F(SlowLink, ATuneLastsItsMusicalLengthWhateverTheDelayAndAModerateOneCutsNoNote) {
  ASSERT_NE(tcp_port_, 0);
  struct Row {
    std::chrono::milliseconds one_way;
    bool notes_whole;  // checked note by note, to the sample
  };
  const std::vector<Row> rows = {{0ms, false}, {15ms, true}, {50ms, true}};
  const std::uint64_t first = sample_of_tick(1);
  const std::uint64_t span = sample_of_tick(1 + (NOTES - 1) * QUARTER_TICKS + SOUND_TICKS) - first;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.one_way.count()) + " ms each way");
    DelayRelay relay(tcp_port_, row.one_way);
    ASSERT_TRUE(relay.listening());
    const std::string path = dir_.path() + "/link-" + std::to_string(row.one_way.count()) + ".wav";
    Recorder recorder(*server_, path);
    ASSERT_TRUE(recorder.connected(*server_)) << server_->log();
    const Outcome o = run_to_end({INTERVALS_PLAY_BINARY, "--report", TUNE}, through(relay), 60s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, exited(0)) << o.err;
    EXPECT_GT(relay.bytes_relayed(), 0u) << "the player did not go through the relay";
    const std::uintmax_t at_exit = recorder.bytes();
    EXPECT_TRUE(eventually([&] { return recorder.bytes() >= at_exit + BYTES_PER_SECOND / 2; }, 20s));
    recorder.finish();
    const Recording r = read_sound_file(path);
    const auto segments = sound_segments(r.samples, THRESHOLD, BRIDGE);
    const std::string heard = describe_segments(r.samples, segments, RATE) + o.err;
    ASSERT_EQ(segments.size(), NOTES) << heard;
    // The recording is in the sink's time, which is the wall clock's: a link that slowed time
    // would stretch the tune by its underruns; one whose start was cut would shorten it.
    EXPECT_NEAR(double(segments.back().end - segments.front().begin), double(span), double(BLOCK)) << heard;
    if (!row.notes_whole) continue;
    for (std::size_t i = 0; i < NOTES; ++i) {
      SCOPED_TRACE("note " + std::to_string(i + 1));
      const std::uint64_t tick = 1 + i * QUARTER_TICKS;
      EXPECT_NEAR(double(segments[i].length()), double(sample_of_tick(tick + SOUND_TICKS) - sample_of_tick(tick)),
                  double(EDGE_SAMPLES)) << heard;
      if (i + 1 < NOTES) {
        EXPECT_NEAR(double(segments[i + 1].begin - segments[i].end),
                    double(sample_of_tick(tick + QUARTER_TICKS) - sample_of_tick(tick + SOUND_TICKS)),
                    double(EDGE_SAMPLES)) << heard;
      }
    }
    const double want = hz_of_divisor(2259);
    EXPECT_NEAR(frequency_from_crossings(r.samples, segments[0], RATE), want, want * PITCH_TOLERANCE) << heard;
  }
}

using test::PtyOptions;
using test::PtySession;
using test::ScreenShot;

constexpr const char* SLOW_NOTICE = "The sound link is too slow: some notes are cut.";

TEST_F(SlowLink, ALinkTooSlowForAnyBufferIsToldOnRow25UntilItKeepsUpAgain) {
  ASSERT_NE(tcp_port_, 0);
  // 400 ms each way: a round trip of 800 ms, beyond the largest buffer the stream asks for, so
  // the server runs dry before each answer arrives, however much it asked for.
  DelayRelay relay(tcp_port_, 400ms);
  ASSERT_TRUE(relay.listening());
  PtyOptions options;
  options.environment = through(relay);
  PtySession s(INTERVALS_BINARY, {}, options);
  const auto told = [](const ScreenShot& shot) { return shot.row_text(25).find(SLOW_NOTICE) != std::string::npos; };
  // Connecting takes a few round trips; the opening tune plays meanwhile and after.
  ASSERT_TRUE(s.wait_for(told, 40s)) << "the learner is not told\n" << s.screen().dump();
  EXPECT_GT(relay.bytes_relayed(), 0u);

  relay.set_one_way(0ms);
  EXPECT_TRUE(s.wait_for([&](const ScreenShot& shot) { return !told(shot); }, 40s))
      << "the notice stays while the link keeps up\n" << s.screen().dump();
  EXPECT_TRUE(s.process_exists());
}

}  // namespace
}  // namespace intervals::audio_test
