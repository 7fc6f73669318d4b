// The tutor on a real sound server (a private PulseAudio server with a null sink): it keeps the
// output through the title and the welcome in both sink configurations; a server killed in the
// middle of the lesson is told on row 25 while the lesson keeps its time, and a server that
// comes back takes the notice away. Under a tight limit on open files the sound library gets no
// chance to abort or to print over the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pulse_server.hpp"
#include "support/pty_session.hpp"

namespace intervals::audio_test {

using test::TempDir;
using test::eventually;
namespace {

using namespace std::chrono_literals;
using test::PtyOptions;
using test::PtySession;
using test::ScreenShot;

constexpr const char* NOTICE = "No sound device";

bool has_notice(const ScreenShot& shot) { return shot.find(NOTICE).has_value(); }
bool at_title(const ScreenShot& shot) { return shot.text_at(10, 32, "AURIVELLO"); }
bool at_welcome(const ScreenShot& shot) { return shot.find("WELCOME TO THE WORLD").has_value(); }

class TutorSound : public ::testing::TestWithParam<PulseServer::Sink> {
 protected:
  void SetUp() override {
    INTERVALS_REQUIRE_PRIVATE_SERVER();
    server_ = std::make_unique<PulseServer>(dir_.path(), GetParam());
    std::string failure;
    ASSERT_TRUE(server_->start(failure)) << failure;
  }
  bool stream_listed() { return !server_->pactl({"list", "short", "sink-inputs"}).empty(); }

  TempDir dir_;
  std::unique_ptr<PulseServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Sinks, TutorSound, ::testing::Values(PulseServer::Sink::Rewinds, PulseServer::Sink::NoRewinds),
                         [](const auto& info) {
                           return std::string(info.param == PulseServer::Sink::Rewinds ? "Rewinds" : "NoRewinds");
                         });

TEST_P(TutorSound, TheOutputStaysInUseThroughTheTitleAndTheWelcome) {
  // No recorder: it would change how the sink asks for audio.
  PtyOptions options;
  options.environment = server_->env();
  PtySession s(INTERVALS_BINARY, {}, options);
  ASSERT_TRUE(s.wait_for(at_title, 10s)) << s.screen().dump();
  ASSERT_TRUE(eventually([&] { return stream_listed(); }, 10s)) << server_->log();
  // The welcome comes about five seconds after the title; then it waits for a key. Thirty
  // seconds in all, and the notice never shows.
  const auto until = std::chrono::steady_clock::now() + 30s;
  bool welcomed = false;
  while (std::chrono::steady_clock::now() < until) {
    const ScreenShot shot = s.screen();
    ASSERT_FALSE(has_notice(shot)) << "the output was taken for lost\n" << shot.dump();
    welcomed = welcomed || at_welcome(shot);
    s.wait_for(has_notice, 500ms);
  }
  EXPECT_TRUE(welcomed) << s.screen().dump();
  EXPECT_TRUE(stream_listed());
}

TEST_P(TutorSound, AServerLostMidLessonIsToldOnRow25AndItsReturnTakesTheNoticeAway) {
  PtyOptions options;
  options.environment = server_->env();
  PtySession s(INTERVALS_BINARY, {}, options);
  ASSERT_TRUE(s.wait_for(at_title, 10s)) << s.screen().dump();
  // The opening tune plays on the server: it is listed as a stream, and no notice is shown.
  ASSERT_TRUE(eventually([&] { return stream_listed(); }, 10s)) << server_->log();
  EXPECT_EQ(s.screen().row_trimmed(25), "") << s.screen().dump();

  server_->kill_now();
  EXPECT_TRUE(s.wait_for(has_notice, 10s)) << "the learner is told that the sound has gone\n" << s.screen().dump();
  // The title's timer still brings the welcome about five seconds after the title.
  EXPECT_TRUE(s.wait_for(at_welcome, 15s)) << s.screen().dump();
  EXPECT_TRUE(s.screen().row_text(25).find(NOTICE) != std::string::npos) << s.screen().dump();

  std::string failure;
  ASSERT_TRUE(server_->restart(failure)) << failure;
  EXPECT_TRUE(eventually([&] { return stream_listed(); }, 30s)) << "the tutor did not find the server again";
  EXPECT_TRUE(s.wait_for([](const ScreenShot& shot) { return !has_notice(shot); }, 10s))
      << "the notice stays after the sound came back\n" << s.screen().dump();
}

using TutorSoundLimits = PrivateServerTest;

TEST_F(TutorSoundLimits, WithFewFileDescriptorsTheLessonGoesOnAndNothingAborts) {
  // Limits on open files from what the terminal itself needs upwards: somewhere in between the
  // sound library finds none left. Whatever happens there, the lesson goes on (with sound, or
  // silent with the notice) and nothing but the lesson reaches the screen.
  for (int limit = 7; limit <= 12; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    PtyOptions options;
    options.environment = server_->env();
    PtySession s("/bin/sh", {"-c", "ulimit -n " + std::to_string(limit) + " && exec " + INTERVALS_BINARY}, options);
    ASSERT_TRUE(s.wait_for(at_title, 10s)) << s.screen().dump();
    EXPECT_TRUE(eventually([&] { return has_notice(s.screen()) || stream_listed(); }, 10s))
        << "neither sound nor the notice\n" << s.screen().dump();
    EXPECT_TRUE(s.wait_for(at_welcome, 15s)) << s.screen().dump();
    EXPECT_FALSE(s.screen().find("open files").has_value()) << s.screen().dump();
    EXPECT_TRUE(s.process_exists());
    EXPECT_FALSE(s.wait_exit(0ms).has_value()) << "it ended: " << test::describe(*s.wait_exit(0ms));
  }
}

}  // namespace
}  // namespace intervals::audio_test
