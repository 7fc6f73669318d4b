// Real sound: intervals-play into a private PulseAudio server's null sink, recorded from the
// sink's monitor, in both sink configurations (rewinds on, as desktops have it, and off) and
// both ways in (libpulse itself, and ALSA's default PCM through its pulse plugin). The pitches
// and the lengths in samples must survive the whole chain; the start is later by the chain's
// latency. A server killed, frozen or gone for a while leaves the player keeping time, and it is
// heard again once the server is back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "pulse_server.hpp"
#include "audio_common.hpp"
#include "wav_analysis.hpp"

namespace intervals::audio_test {

using test::Outcome;
using test::TempDir;
using test::eventually;
using test::run_to_end;
using test::exited;
namespace {

using namespace std::chrono_literals;

struct Setup {
  PulseServer::Sink sink;
  PulseServer::Client client;
};

std::string setup_name(const ::testing::TestParamInfo<Setup>& info) {
  return std::string(info.param.sink == PulseServer::Sink::Rewinds ? "Rewinds" : "NoRewinds") +
         (info.param.client == PulseServer::Client::Pulse ? "Libpulse" : "AlsaPlugin");
}

class RealSound : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    INTERVALS_REQUIRE_PRIVATE_SERVER();
    server_ = std::make_unique<PulseServer>(dir_.path(), GetParam().sink);
    std::string failure;
    ASSERT_TRUE(server_->start(failure)) << failure;
  }

  // Runs intervals-play on the private server while recording; returns the recording.
  Recording play_and_record(const std::vector<std::string>& music, Outcome& outcome,
                            const std::function<void(Recorder&)>& meanwhile = nullptr, bool write_ahead = false) {
    const std::string path = dir_.path() + "/recorded.wav";
    Recorder recorder(*server_, path);
    EXPECT_TRUE(recorder.connected(*server_)) << server_->log();
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY};
    argv.insert(argv.end(), music.begin(), music.end());
    std::thread during;
    if (meanwhile) during = std::thread([&] { meanwhile(recorder); });
    Environment env = client_env();
    if (write_ahead) env.push_back("INTERVALS_WRITE_AHEAD=1");
    outcome = run_to_end(argv, env, 60s);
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

  Environment client_env() const { return server_->env(GetParam().client); }

  // Waits until the player's stream is listed and a second of it has been recorded.
  void wait_for_a_second_of_sound(Recorder& recorder) {
    std::uintmax_t start = recorder.bytes();
    bool heard = eventually([&] { return !server_->pactl({"list", "short", "sink-inputs"}).empty(); }, 20s);
    if (heard) eventually([&] { return recorder.bytes() >= start + BYTES_PER_SECOND; }, 20s);
  }

  TempDir dir_;
  std::unique_ptr<PulseServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Setups, RealSound,
                         ::testing::Values(Setup{PulseServer::Sink::Rewinds, PulseServer::Client::Pulse},
                                           Setup{PulseServer::Sink::NoRewinds, PulseServer::Client::Pulse},
                                           Setup{PulseServer::Sink::Rewinds, PulseServer::Client::Alsa},
                                           Setup{PulseServer::Sink::NoRewinds, PulseServer::Client::Alsa}),
                         setup_name);

constexpr const char* KEPT_TIME_FOR_A_WHILE = "the sound output stopped for a while";
constexpr const char* NOTHING_HEARD = "no sound output answered";

TEST_P(RealSound, TwoWholeNotesKeepTheirPitchesAndLengthsInSamples) {
  Outcome o;
  Recording r = play_and_record({"l1o3co3e"}, o);
  ASSERT_FALSE(o.timed_out);
  ASSERT_EQ(o.status, exited(0)) << o.err;
  EXPECT_EQ(o.err, "") << "the output was not used throughout";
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

TEST_P(RealSound, TheOpeningTunesFirstPhraseKeepsItsPitchesAndLengthsInSamples) {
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
  EXPECT_EQ(o.err, "") << "the output was not used throughout";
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

TEST_P(RealSound, TheFirstNoteIsHeardFromItsFirstSampleAsTheOfflineRenderHasIt) {
  // The stream's first request carries the time base's samples behind a little silence: a sink
  // that mixed the new stream in from after its start, or slept after its first audio, would
  // lose or part the first note's opening half-cycles. The recording from its first sound on
  // is the offline render's from its first sound on, sample by sample (the sink keeps 16 bits).
  const std::string music = "mb l2o2dl4o2al8o2ao2al4o2go3cl2o2a";  // the title's first phrase
  const std::string wav = dir_.path() + "/offline.wav";
  const Outcome rendered = run_to_end({INTERVALS_PLAY_BINARY, "--wav", wav, music}, {}, 60s);
  ASSERT_EQ(rendered.status, exited(0)) << rendered.err;
  const Recording offline = read_sound_file(wav);
  Outcome o;
  const Recording heard = play_and_record({music}, o);
  ASSERT_EQ(o.status, exited(0)) << o.err;
  const auto want = sound_segments(offline.samples, THRESHOLD, BRIDGE);
  const auto got = sound_segments(heard.samples, THRESHOLD, BRIDGE);
  ASSERT_FALSE(want.empty());
  ASSERT_FALSE(got.empty()) << server_->log();
  const std::size_t first_note = want[0].length();
  ASSERT_GE(heard.samples.size(), got[0].begin + first_note);
  std::size_t differ = 0, first_differ = first_note;
  for (std::size_t i = 0; i < first_note; ++i) {
    if (std::fabs(heard.samples[got[0].begin + i] - offline.samples[want[0].begin + i]) > 1e-4f) {
      ++differ;
      first_differ = std::min(first_differ, i);
    }
  }
  EXPECT_EQ(differ, 0u) << "of the first note's " << first_note << " samples, from sample " << first_differ << "\n"
                        << describe_segments(heard.samples, got, RATE);
}

TEST_P(RealSound, MusicQueuedAsTheTuneBeforeEndsFollowsItOnItsSample) {
  // Three strings, each queued once the one before reaches its tail (foreground): what was
  // written ahead of each had found no more music, so libpulse's stream is written over from
  // where the time base stands. The notes follow one another as if queued at once: half notes
  // at tempo 120, normal articulation, 510 fast ticks sounding and 72 apart.
  Outcome o;
  Recording r = play_and_record({"--report", "l2o3c", "l2o3e", "l2o3g"}, o, nullptr, true);
  ASSERT_FALSE(o.timed_out);
  ASSERT_EQ(o.status, exited(0)) << o.err;
  ASSERT_EQ(r.sample_rate, RATE);
  auto segments = sound_segments(r.samples, THRESHOLD, BRIDGE);
  ASSERT_EQ(segments.size(), 3u) << server_->log();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    const std::uint64_t at = 1 + 582 * i;
    EXPECT_NEAR(double(segments[i].length()), double(sample_of_tick(at + 510) - sample_of_tick(at)),
                double(EDGE_SAMPLES));
    if (i + 1 < segments.size()) {
      EXPECT_NEAR(double(segments[i + 1].begin - segments[i].end),
                  double(sample_of_tick(at + 582) - sample_of_tick(at + 510)), double(EDGE_SAMPLES));
    }
  }
  // Through libpulse the stream was written ahead and over; ALSA's plugin keeps the short path.
  const auto rewritten = o.err.find("rewritten ");
  ASSERT_NE(rewritten, std::string::npos) << o.err;
  const long times = std::strtol(o.err.c_str() + rewritten + 10, nullptr, 10);
  if (GetParam().client == PulseServer::Client::Pulse)
    EXPECT_GE(times, 2) << o.err;
  else
    EXPECT_EQ(times, 0) << o.err;
}

TEST_P(RealSound, ASoundServerThatDiesMidTuneLeavesThePlayerKeepingTime) {
  Outcome o;
  // Three whole notes, about 6 s. The server is killed once a second of the first has been
  // recorded; the player must notice, keep the time silently and end normally, saying so.
  play_and_record({"l1o3co3eo3g"}, o, [this](Recorder& recorder) {
    wait_for_a_second_of_sound(recorder);
    server_->kill_now();
  });
  ASSERT_FALSE(o.timed_out) << "the player hung when its sound server died";
  EXPECT_EQ(o.status, exited(0)) << o.err;
  // Nothing from the sound libraries reaches the terminal; the player's own line does.
  EXPECT_EQ(o.err, std::string("intervals-play: ") + KEPT_TIME_FOR_A_WHILE +
                       "; the music kept its time silently meanwhile\n");
}

TEST_P(RealSound, ASoundServerFrozenForAWhileIsHeardAgainWhenItThaws) {
  // Four whole notes, about 8 s. The server stops answering a second in (its connections stay
  // open) for longer than the player waits for it; the player keeps time silently meanwhile and
  // is heard again after the thaw, with the tune's end on time.
  Outcome o;
  Recording r = play_and_record({"l1o3co3eo3go3c"}, o, [this](Recorder& recorder) {
    wait_for_a_second_of_sound(recorder);
    server_->freeze();
    std::this_thread::sleep_for(4500ms);  // the outage itself: what the test is about
    server_->thaw();
  });
  ASSERT_FALSE(o.timed_out) << "the player hung on its frozen sound server";
  EXPECT_EQ(o.status, exited(0)) << o.err;
  EXPECT_NE(o.err.find(KEPT_TIME_FOR_A_WHILE), std::string::npos) << o.err;
  // Sound before the freeze and after the thaw: the last note (G then C: 1807, then 2259 at
  // octave 3) is heard at its own pitch.
  auto segments = sound_segments(r.samples, THRESHOLD, BRIDGE);
  const std::string heard = describe_segments(r.samples, segments, RATE);
  ASSERT_GE(segments.size(), 2u) << heard << server_->log();
  // The pitch from 100 ms stretches: after the thaw a loaded machine can let the stream run dry
  // for a moment inside the note (the lengths are the other tests' business).
  const double want = hz_of_divisor(2259);
  EXPECT_NEAR(median_frequency(r.samples, segments.back(), RATE, RATE / 10), want, want * PITCH_TOLERANCE) << heard;
}

TEST_P(RealSound, ASoundServerFrozenBeforeTheStartDelaysItOnlyBriefly) {
  // The server accepts connections but never answers: the player must not wait for it.
  server_->freeze();
  const auto started = std::chrono::steady_clock::now();
  Outcome o = run_to_end({INTERVALS_PLAY_BINARY, "l1o3co3e"}, client_env(), 60s);
  server_->thaw();
  ASSERT_FALSE(o.timed_out) << "the player hung on a sound server frozen at its start";
  EXPECT_EQ(o.status, exited(1)) << "nothing was heard: " << o.err;
  EXPECT_NE(o.err.find(NOTHING_HEARD), std::string::npos) << o.err;
  RecordProperty("seconds", std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
}

// With an output that answers, "nothing heard" is said only of music that was queued to be
// heard: a first string in error, or strings that queue nothing, leave nothing to hear.
TEST_P(RealSound, NothingQueuedIsNotReportedAsNothingHeard) {
  struct Row {
    std::vector<std::string> music;
    int status;
    std::string err;  // the whole of stderr
  };
  const std::vector<Row> rows = {
      {{"h"}, 1, "intervals-play: string 1 (\"h\"), character 1: not a music command\n"},
      {{"l8 o3", "t200 mn"}, 0, ""},
      {{"l8", "x"}, 1, "intervals-play: string 2 (\"x\"), character 1: X needs a type byte and a 4-byte id\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.music.front());
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY};
    argv.insert(argv.end(), r.music.begin(), r.music.end());
    Outcome o = run_to_end(argv, client_env(), 60s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, exited(r.status));
    EXPECT_EQ(o.err, r.err);
  }
}

// Only through libpulse: ALSA's pulse plugin is not looked for again once its server has gone.
using RealSoundComeBack = PrivateServerTest;

TEST_F(RealSoundComeBack, ASoundServerRestartedMidTuneIsFoundAgain) {
  PulseServer& server = *server_;
  // Eight whole notes, about 16 s; the server is killed a second in and started again.
  Background player({INTERVALS_PLAY_BINARY, "l1o3co3eo3go3co3eo3go3co3e"}, server.env(), dir_.path() + "/player.log");
  ASSERT_TRUE(eventually([&] { return stream_listed(); }, 20s)) << server.log();
  server.kill_now();
  std::string failure;
  ASSERT_TRUE(server.restart(failure)) << failure;
  EXPECT_TRUE(eventually([&] { return stream_listed(); }, 20s))
      << "the player did not connect to the server that came back";
  EXPECT_EQ(player.stop(0, 60s), 0) << "the player did not end normally";
}

TEST_F(RealSoundComeBack, ASoundServerGoneForFiveSecondsIsHeardAgainSoonAfterItsReturn) {
  PulseServer& server = *server_;
  // Eight whole notes of one pitch, about 16 s. The player looks for a server gone 1, 3, 7, 15 s
  // after the loss (intervals doubling from 1 s up to 64 s): one back 5 s after is found about
  // 2 s after its return, at the first look after it. The return is timed, since a loaded machine
  // may take seconds to start the server again, and the player must be found by the first look
  // after it, with a second and a half for the machine; a longer interval after the first look
  // (8 s, say: looks at 1, 9 s) would be found nearly 2 s too late.
  constexpr std::chrono::milliseconds OUTAGE = 5s, SLACK = 1500ms;
  Background player({INTERVALS_PLAY_BINARY, "l1o3cccccccc"}, server.env(), dir_.path() + "/player.log");
  ASSERT_TRUE(eventually([&] { return stream_listed(); }, 20s)) << server.log();
  server.kill_now();
  const auto killed = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(OUTAGE);  // the outage itself: what the test is about
  std::string failure;
  ASSERT_TRUE(server.restart(failure)) << failure;
  const auto returned = std::chrono::steady_clock::now();
  // The looks: 1 s after the loss, then each interval doubled, up to 64 s.
  std::chrono::milliseconds first_look = 1s, interval = 1s;
  while (killed + first_look < returned) {
    interval = std::min<std::chrono::milliseconds>(interval * 2, 64s);
    first_look += interval;
  }
  const std::string path = dir_.path() + "/after.wav";
  Recorder recorder(server, path);
  ASSERT_TRUE(eventually([&] { return stream_listed(); }, 30s))
      << "the player did not connect to the server that came back";
  const auto found = std::chrono::steady_clock::now() - killed;
  const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
  RecordProperty("seconds to reconnect", std::to_string(seconds(found - (returned - killed))));
  EXPECT_LE(found, first_look + SLACK) << "back " << seconds(returned - killed) << " s after the loss, found "
                                       << seconds(found) << " s after it; the first look after the return is due at "
                                       << seconds(first_look) << " s";
  ASSERT_TRUE(recorder.connected(server)) << server.log();
  const std::uintmax_t start = recorder.bytes();
  EXPECT_TRUE(eventually([&] { return recorder.bytes() >= start + BYTES_PER_SECOND; }, 20s));
  recorder.finish();
  EXPECT_EQ(player.stop(0, 60s), 0) << "the player did not end normally";
  // Heard, at its pitch, after the return.
  Recording r = read_sound_file(path);
  auto segments = sound_segments(r.samples, THRESHOLD, BRIDGE);
  const std::string heard = describe_segments(r.samples, segments, RATE);
  ASSERT_FALSE(segments.empty()) << "nothing heard after the server's return\n" << server.log();
  // The longest stretch heard: the recording may end on a blip as the recorder stops.
  const Segment longest = *std::max_element(segments.begin(), segments.end(),
                                             [](const Segment& a, const Segment& b) { return a.length() < b.length(); });
  const double want = hz_of_divisor(2259);
  EXPECT_NEAR(median_frequency(r.samples, longest, RATE, RATE / 10), want, want * PITCH_TOLERANCE) << heard;
}

class RealSoundOverTcp : public PrivateServerTest {
 protected:
  RealSoundOverTcp() { tcp_port_ = free_local_port(); }
};

TEST_F(RealSoundOverTcp, AServerReachedOnALocalTcpSocketIsHeard) {
  // As a learner forwarding their own server's socket over ssh: PULSE_SERVER names a TCP address.
  ASSERT_NE(tcp_port_, 0);
  const PulseServer& server = *server_;
  const std::string path = dir_.path() + "/recorded.wav";
  Recorder recorder(server, path);
  ASSERT_TRUE(recorder.connected(server)) << server.log();
  Environment env = server.env();
  env.push_back("PULSE_SERVER=tcp:127.0.0.1:" + std::to_string(tcp_port_));
  Outcome o = run_to_end({INTERVALS_PLAY_BINARY, "l4o3co3e"}, env, 60s);
  ASSERT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, exited(0)) << o.err;
  EXPECT_EQ(o.err, "");
  const std::uintmax_t at_exit = recorder.bytes();
  EXPECT_TRUE(eventually([&] { return recorder.bytes() >= at_exit + BYTES_PER_SECOND / 2; }, 20s));
  recorder.finish();
  Recording r = read_sound_file(path);
  // Heard at its pitch (the lengths are the other tests' business: a loaded machine may make a
  // TCP stream run dry for a moment).
  auto segments = sound_segments(r.samples, THRESHOLD, BRIDGE);
  ASSERT_GE(segments.size(), 2u) << server.log();
  const double want = hz_of_divisor(2259);
  EXPECT_NEAR(frequency_from_crossings(r.samples, segments[0], RATE), want, want * PITCH_TOLERANCE);
}

using RealSoundLimits = PrivateServerTest;

TEST_F(RealSoundLimits, WithFewFileDescriptorsThePlayerEndsInItsOwnWords) {
  // From no descriptor to spare to enough for the sound library: never an abort, and nothing on
  // stderr but the player's own lines (heard, or kept its time silently, or its own failure).
  // Below six the dynamic loader itself may find no descriptor for the libraries.
  for (int limit = 6; limit <= 14; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    Outcome o = run_to_end({"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" l16o3c",
                            INTERVALS_PLAY_BINARY},
                           server_->env(), 60s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_TRUE(o.status == exited(0) || o.status == exited(1)) << test::describe(o.status) << "\n" << o.err;
    std::size_t line = 0;
    while (line < o.err.size()) {
      EXPECT_EQ(o.err.compare(line, 16, "intervals-play: "), 0) << o.err;
      const std::size_t end = o.err.find('\n', line);
      line = end == std::string::npos ? o.err.size() : end + 1;
    }
  }
}

// The piano through the whole path once: FluidSynth inside the render thread, our stream, the
// server's sink, recorded from its monitor; in the desktop's setup.
class RealPiano : public RealSound {};
INSTANTIATE_TEST_SUITE_P(Default, RealPiano,
                         ::testing::Values(Setup{PulseServer::Sink::Rewinds, PulseServer::Client::Pulse}),
                         setup_name);

TEST_P(RealPiano, AHeldNoteIsHeardAtItsPitch) {
  constexpr const char* SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";  // timgm6mb-soundfont
  if (access(SOUNDFONT, R_OK) != 0) GTEST_SKIP() << SOUNDFONT << " is not installed (timgm6mb-soundfont)";
  Outcome o;
  Recording r = play_and_record({"--voice", "piano", "--soundfont", SOUNDFONT, "l1o3c"}, o);
  ASSERT_FALSE(o.timed_out);
  ASSERT_EQ(o.status, exited(0)) << o.err;
  ASSERT_EQ(r.sample_rate, RATE);
  const std::size_t onset = first_above(r.samples, THRESHOLD);
  ASSERT_LT(onset, r.samples.size()) << "nothing heard\n" << server_->log();
  // Past the attack, half a second of the held note (it sounds 1.75 s).
  const double hz = fundamental_hz(r.samples, {onset + RATE / 10, onset + RATE / 10 + RATE / 2}, RATE);
  RecordProperty("piano Hz", std::to_string(hz));
  const double want = hz_of_divisor(2259);
  EXPECT_NEAR(hz, want, want * 0.01);
}

}  // namespace
}  // namespace intervals::audio_test
