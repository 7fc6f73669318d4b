// The tutor's screen at the terminal's edges: a terminal larger than 80x25 holds nothing but the
// lesson once the lesson has cleared it; every way out leaves the lesson's screen without our
// notices; a terminal one row short keeps the row being typed on in view. No sound device.
#include <signal.h>

#include <string>
#include <vector>

#include "app/notices.hpp"
#include "e2e/e2e_common.hpp"

namespace intervals::test {
namespace {

constexpr auto LESSON_DEADLINE = 60s;
const std::string NO_SOUND = std::string(NO_SOUND_NOTICE);
const std::string TOO_SMALL = std::string(SMALL_TERMINAL_NOTICE);

// Everything outside rows 1..25 and columns 1..80 is blank.
bool outside_blank(const ScreenShot& shot) {
  for (int r = 1; r <= shot.rows; ++r) {
    const std::string row = shot.row_text(r);
    const std::size_t from = r <= 25 ? 80 : 0;
    if (row.size() > from && row.find_first_not_of(' ', from) != std::string::npos) return false;
  }
  return true;
}

TEST(TutorScreen, ALargerTerminalShowsTheLessonAloneFromTheTitleOn) {
  PtyOptions options = quiet();
  options.rows = 30;
  options.columns = 100;
  // A shell's text all over the terminal, inside the lesson's area and outside it.
  for (int r = 1; r <= 30; ++r) options.before_start += "\x1b[" + std::to_string(r) + ";1H" + std::string(100, 'x');
  PtySession s(TUTOR, {}, options);
  ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
    return shot.text_at(10, 32, "AURIVELLO") && shot.text_at(12, 33, "THE INTERVALS") && outside_blank(shot) &&
           !shot.find("xxx");
  }, SCREEN_DEADLINE), "the title alone, the old text gone everywhere");
  EXPECT_TRUE(s.screen().row_trimmed(1).empty());

  // Text that another program writes, then a resize: the redraw erases it again.
  s.scribble("\x1b[28;1Hleft behind\x1b[3;85Hbeside\x1b[5;5Hover");
  s.resize(32, 110);
  ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
    return shot.rows == 32 && outside_blank(shot) && !shot.find("left behind") && !shot.find("beside") &&
           !shot.find("over") && shot.text_at(10, 32, "AURIVELLO");
  }, SCREEN_DEADLINE), "the redraw at the new size");
}

// The welcome waits for a key with the no-sound notice on row 25; an ending signal then leaves
// the welcome as the lesson has it, with row 25 blank.
TEST(TutorScreen, AnEndingSignalTakesTheNoticeAwayAndLeavesTheLessonsScreen) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    PtySession s(TUTOR, {}, quiet());
    ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
      return shot.find("Press any key to continue") && shot.text_at(25, 2, NO_SOUND.substr(1));
    }, LESSON_DEADLINE), "the welcome with the notice");
    const ScreenShot welcome = s.screen();
    EXPECT_TRUE(welcome.at(25, 2).reverse) << "the notice in reverse video";
    s.send_signal(signal);
    ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), killed_by(signal));
    const ScreenShot end = s.screen();
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(end.row_text(r), welcome.row_text(r)) << "row " << r;
    EXPECT_EQ(end.row_trimmed(25), "") << "no notice left for the shell's prompt to land on";
    EXPECT_TRUE(end.at(25, 2).plain);
  }
}

// One row short: the guided example's prompt, pushed down to row 24 by two wrong replies, stays
// in view with what is typed after it, above the notice; SIGTERM leaves the lesson's rows.
TEST(TutorScreen, OneRowShortKeepsThePromptAndTheTypedTextInView) {
  PtyOptions options = quiet();
  options.rows = 24;
  PtySession s(TUTOR, {}, options);
  ASSERT_SCREEN(s, s.wait_for_anywhere("Press any key to continue", LESSON_DEADLINE), "the welcome");
  ASSERT_TRUE(s.send(" "));
  ASSERT_SCREEN(s, s.wait_for_anywhere("The numbers correspond", LESSON_DEADLINE), "the instructions");
  ASSERT_TRUE(s.send(" "));
  ASSERT_SCREEN(s, s.wait_for_anywhere("Let's do an example together", LESSON_DEADLINE), "the table's introduction");
  ASSERT_TRUE(s.send(" "));
  ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) { return shot.cursor_visible && shot.find("Try pushing 2"); },
                              LESSON_DEADLINE), "the guided example's question");
  ASSERT_TRUE(s.send("3\r"));
  ASSERT_TRUE(s.send("3\r"));
  ASSERT_TRUE(s.send("2"));
  // The lesson's prompt is on its row 24 now: in view as the terminal's row 23.
  ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
    return shot.cursor_visible && shot.cursor_row == 23 && shot.row_trimmed(23) == "? 2" && shot.cursor_column == 4 &&
           shot.text_at(24, 1, TOO_SMALL);
  }, SCREEN_DEADLINE), "the prompt and the typed 2 above the notice");
  EXPECT_TRUE(s.screen().at(24, 1).reverse);
  s.send_signal(SIGTERM);
  ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), killed_by(SIGTERM));
  const ScreenShot end = s.screen();
  EXPECT_EQ(end.row_trimmed(23), "? 2");
  EXPECT_EQ(end.find(TOO_SMALL.substr(1, 20)), std::nullopt) << end.dump();
}

}  // namespace
}  // namespace intervals::test
