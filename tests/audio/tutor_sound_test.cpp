// The tutor on a real sound device that goes away in the middle of the lesson: a private
// PulseAudio server, killed while the opening tune plays. The lesson keeps its time silently and
// the learner is told on row 25.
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

TEST(TutorSound, ADeviceLostMidLessonIsToldOnRow25AndTheLessonGoesOn) {
  const std::string why = PulseServer::unavailable_reason();
  if (!why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  PulseServer server(dir.path());
  std::string failure;
  ASSERT_TRUE(server.start(failure)) << failure;

  PtyOptions options;
  options.environment = server.env();
  PtySession s(INTERVALS_BINARY, {}, options);
  ASSERT_TRUE(s.wait_for([](const ScreenShot& shot) { return shot.text_at(10, 32, "AURIVELLO"); }, 10s))
      << s.screen().dump();
  // The opening tune plays on the device: it is listed as a stream, and no notice is shown.
  ASSERT_TRUE(eventually([&] { return !server.pactl({"list", "short", "sink-inputs"}).empty(); }, 10s))
      << server.log();
  EXPECT_EQ(s.screen().row_trimmed(25), "") << s.screen().dump();

  server.kill_now();
  EXPECT_TRUE(s.wait_for([](const ScreenShot& shot) { return shot.find(NOTICE).has_value(); }, 10s))
      << "the learner is told that the sound has gone\n" << s.screen().dump();
  // The title's timer still brings the welcome about five seconds after the title.
  EXPECT_TRUE(s.wait_for([](const ScreenShot& shot) { return shot.find("WELCOME TO THE WORLD").has_value(); }, 15s))
      << s.screen().dump();
  EXPECT_TRUE(s.screen().row_text(25).find(NOTICE) != std::string::npos) << s.screen().dump();
}

}  // namespace
}  // namespace intervals::audio_test
