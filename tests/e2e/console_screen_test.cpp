// The console demo in a pseudo-terminal: what the model holds is what the terminal shows, with
// the cursor where the model has it, shown only while a line is read.
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "app/notices.hpp"
#include "e2e/e2e_common.hpp"
#include "support/utf8.hpp"

namespace intervals::test {
namespace {

const std::string ROW_OF_80 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&()*+-/:;<=>@[";


TEST(ConsoleScreen, TheTerminalShowsTheModelRowByRow) {
  ASSERT_EQ(ROW_OF_80.size(), 80u);
  auto s = start_tour();
  const ScreenShot shot = s->screen();
  struct Row {
    int row;
    std::string text;  // the whole row, trailing blanks removed
  };
  const std::vector<Row> rows = {
      {1, "START"}, {2, ""},        {3, "Line three"}, {4, ""},  {5, ROW_OF_80},
      {6, "after80"}, {7, ""},      {12, ""},          {13, ""}, {14, std::string(32, ' ') + "THE DEMO"},
      {15, ""},     {16, ""},       {24, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(r.row));
    EXPECT_EQ(shot.row_trimmed(r.row), r.text) << shot.dump();
  }
  // Attribute 7 everywhere the model wrote: the terminal's default colours, no emphasis.
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
      ASSERT_TRUE(shot.at(row, column).default_colours && shot.at(row, column).plain);
    }
  EXPECT_FALSE(shot.cursor_visible) << "the cursor stays hidden outside read_line";
}

TEST(ConsoleScreen, EveryCodeShowsItsPcGlyph) {
  auto s = start_tour();
  const ScreenShot shot = s->screen();
  // The demo stored code k in row 8 + k / 80, column 1 + k % 80.
  auto shown = [&](int code) { return shot.at(8 + code / 80, 1 + code % 80).code_point; };
  struct Glyph {
    int code;
    char32_t expected;
  };
  const std::vector<Glyph> known = {
      {0, U' '},      {1, U'\u263A'},  {2, U'\u263B'},  {3, U'\u2665'},  {7, U'\u2022'},  {8, U'\u25D8'},
      {9, U'\u25CB'}, {10, U'\u25D9'}, {13, U'\u266A'}, {27, U'\u2190'}, {31, U'\u25BC'}, {32, U' '},
      {65, U'A'},     {126, U'~'},     {127, U'\u2302'}, {128, U'\u00C7'}, {176, U'\u2591'}, {219, U'\u2588'},
      {224, U'\u03B1'}, {254, U'\u25A0'},
  };
  for (const Glyph& g : known) {
    SCOPED_TRACE("code " + std::to_string(g.code));
    EXPECT_EQ(shown(g.code), g.expected);
  }
  // Every one of the 256 codes in its own cell, none shifted by a glyph of unexpected width.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(shown(code), single_code_point(console::cp437_to_utf8(static_cast<std::uint8_t>(code))));
  }
}

TEST(ConsoleScreen, NoControlByteReachesTheTerminalFromACell) {
  auto s = start_tour();
  tour_to_prompt(*s);
  tour_to_keys(*s, "x");
  ASSERT_TRUE(s->send("q"));
  ASSERT_TRUE(s->wait_exit(EXIT_DEADLINE));
  // Below 0x20 only ESC (sequences) and CAN (the restore string's guard) are sent; never DEL.
  const std::string out = s->output();
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte < 0x20 || byte == 0x7F) {
      SCOPED_TRACE("byte " + std::to_string(byte) + " at offset " + std::to_string(i));
      EXPECT_TRUE(byte == 0x1B || byte == 0x18);
    }
  }
}

TEST(ConsoleScreen, CursorIsShownOnlyWhileALineIsRead) {
  auto s = start_tour();
  EXPECT_FALSE(s->screen().cursor_visible);
  tour_to_prompt(*s);
  struct Step {
    std::string keys;
    std::string row_text;  // row 16 after the keys
    int cursor_column;
  };
  const std::vector<Step> steps = {
      {"abc", "Name? abc", 10},
      {"\x7f", "Name? ab", 9},  // Backspace erases the last character
      {"\x1b[D", "Name? a", 8},   // so does the Left arrow
      {"zz", "Name? azz", 10},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("keys " + step.keys);
    ASSERT_TRUE(s->send(step.keys));
    EXPECT_SCREEN(*s, s->wait_for([&](const ScreenShot& shot) {
      return shot.row_trimmed(PROMPT_ROW) == step.row_text && shot.cursor_visible &&
             shot.cursor_row == PROMPT_ROW && shot.cursor_column == step.cursor_column;
    }), "the echo with the cursor after it");
  }
  ASSERT_TRUE(s->send("\r"));
  EXPECT_SCREEN(*s, s->wait_for([](const ScreenShot& shot) {
    return shot.text_at(PROMPT_ROW + 1, 1, "You typed: [azz]") && shot.text_at(KEYS_ROW, 1, "KEYS:") &&
           !shot.cursor_visible;
  }), "the reply shown and the cursor hidden again");
}

TEST(ConsoleScreen, StartsAtTheCursorTheTerminalReports) {
  PtyOptions options = quiet();
  options.before_start = "\x1b[7;20H";  // where an earlier program left the cursor
  auto s = start_tour(options);
  const ScreenShot shot = s->screen();
  EXPECT_TRUE(shot.text_at(7, 20, "START")) << shot.dump();
}

TEST(ConsoleScreen, KeysTypedBeforeTheLineIsReadAreTakenInOrder) {
  PtySession s(CONSOLE_DEMO, {"tour"}, quiet());
  // Typed at once: perhaps even before the terminal is in raw mode, surely before read_line.
  ASSERT_TRUE(s.send("gxy"));
  ASSERT_SCREEN(s, s.wait_for_text(PROMPT_ROW, 1, "Name? xy", SCREEN_DEADLINE), "the typed-ahead keys echoed");
  ASSERT_TRUE(s.send("\r"));
  EXPECT_SCREEN(s, s.wait_for_text(PROMPT_ROW + 1, 1, "You typed: [xy]", SCREEN_DEADLINE), "the reply");
}

TEST(ConsoleScreen, NoSoundNoticeCoversOnlyABlankRow25) {
  if (has_sound_hardware()) GTEST_SKIP() << "this machine has sound hardware: a device may be in use";
  auto s = start_tour();
  EXPECT_SCREEN(*s, s->wait_for_text(25, 1, std::string(NO_SOUND_NOTICE)),
                "the notice over the model's blank row 25");
  tour_to_prompt(*s);
  tour_to_keys(*s);
  // The demo has written "bottom row" into row 25: the model wins.
  EXPECT_SCREEN(*s, s->wait_for([](const ScreenShot& shot) { return shot.row_trimmed(25) == "bottom row"; }),
                "the model's own row 25");
}

}  // namespace
}  // namespace intervals::test
