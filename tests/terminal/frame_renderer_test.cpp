// The frame renderer's bytes fed straight into the terminal emulator: after every frame the
// emulator shows exactly the model, whatever changed and in whatever order, at any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/terminal/frame_renderer.hpp"
#include "support/utf8.hpp"
#include "support/vterm_screen.hpp"

namespace intervals::test {
namespace {

using console::ConsoleState;
using console::FrameRenderer;
using console::Overlays;
using console::TerminalSize;

char32_t glyph_of(std::uint8_t code) { return single_code_point(console::cp437_to_utf8(code)).value_or(0); }

// The first mismatch between the emulator and the model's rows 1..rows, columns 1..columns.
std::string mismatch(const ScreenShot& shot, const ConsoleState& model, int rows, int columns) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c)
      if (shot.at(r, c).code_point != glyph_of(model.at(r, c).code))
        return "cell " + std::to_string(r) + "," + std::to_string(c) + " shows U+" +
               std::to_string(static_cast<unsigned>(shot.at(r, c).code_point)) + " for code " +
               std::to_string(model.at(r, c).code);
  return "";
}

Overlays no_notices() { return Overlays{}; }
// The renderer draws whatever lines it is given; these stand for the platform's notices.
constexpr std::string_view ROW_25_LINE = " a notice over a blank row 25 ";
constexpr std::string_view BOTTOM_LINE = " a notice on the terminal's last row, longer than forty columns ";
Overlays row_25_line() { return Overlays{ROW_25_LINE, ""}; }
Overlays bottom_line() { return Overlays{"", BOTTOM_LINE}; }

TEST(FrameRenderer, EveryFrameLeavesTheTerminalShowingTheModel) {
  std::mt19937 random(20240601);
  VtermScreen terminal(25, 80);
  FrameRenderer renderer;
  ConsoleState model;
  for (int frame = 0; frame < 300; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // A few changes a frame, sometimes many: runs along a row (often to column 80), single
    // cells, whole rows, any code 0..255.
    const int changes = frame % 25 == 0 ? 400 : static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) {
      const int row = 1 + static_cast<int>(random() % 25);
      int column = 1 + static_cast<int>(random() % 80);
      const int run = random() % 3 == 0 ? 81 - column : 1 + static_cast<int>(random() % 5);
      for (int k = 0; k < run && column <= 80; ++k, ++column)
        model.at(row, column).code = static_cast<std::uint8_t>(random() % 256);
    }
    model.row = 1 + static_cast<int>(random() % 25);
    model.column = 1 + static_cast<int>(random() % 80);
    model.cursor_visible = random() % 2 == 0;
    if (frame % 9 == 4) ++model.clears;  // the terminal erased, then the model's cells drawn
    terminal.feed(renderer.render(model, TerminalSize{}, no_notices()));
    const ScreenShot shot = terminal.shot();
    ASSERT_EQ(mismatch(shot, model, 25, 80), "");
    ASSERT_EQ(shot.cursor_visible, model.cursor_visible);
    if (model.cursor_visible) {
      ASSERT_EQ(shot.cursor_row, model.row);
      ASSERT_EQ(shot.cursor_column, model.column);
    }
  }
}

TEST(FrameRenderer, OnlyWhatChangedIsSent) {
  VtermScreen terminal(25, 80);
  FrameRenderer renderer;
  ConsoleState model;
  for (int c = 1; c <= 80; ++c) model.at(3, c).code = static_cast<std::uint8_t>('a' + c % 26);
  terminal.feed(renderer.render(model, TerminalSize{}, no_notices()));
  EXPECT_EQ(renderer.render(model, TerminalSize{}, no_notices()), "") << "an unchanged model sends nothing";
  model.at(20, 40).code = 'Z';
  const std::string bytes = renderer.render(model, TerminalSize{}, no_notices());
  EXPECT_EQ(bytes, "\x1b[?2026h\x1b[20;40HZ\x1b[?2026l");
  terminal.feed(bytes);
  EXPECT_EQ(mismatch(terminal.shot(), model, 25, 80), "");
  renderer.invalidate();
  EXPECT_GT(renderer.render(model, TerminalSize{}, no_notices()).size(), 2000u) << "after invalidate: every cell";
}

// A short run of unchanged cells between two changed ones is written again rather than jumped
// over, but only when it holds plain printable characters: a control code, or DEL (code 127,
// drawn as a house), would be acted on by the terminal instead of shown.
TEST(FrameRenderer, AGapWrittenAgainHoldsOnlyPlainCharacters) {
  for (const std::uint8_t code : {std::uint8_t{'m'}, std::uint8_t{32}, std::uint8_t{126}, std::uint8_t{127},
                                  std::uint8_t{31}, std::uint8_t{176}}) {
    SCOPED_TRACE(static_cast<int>(code));
    VtermScreen terminal(25, 80);
    FrameRenderer renderer;
    ConsoleState model;
    model.at(5, 10).code = 'a';
    model.at(5, 11).code = code;
    model.at(5, 12).code = 'b';
    terminal.feed(renderer.render(model, TerminalSize{}, no_notices()));
    model.at(5, 10).code = 'A';
    model.at(5, 12).code = 'B';
    const std::string bytes = renderer.render(model, TerminalSize{}, no_notices());
    terminal.feed(bytes);
    EXPECT_EQ(mismatch(terminal.shot(), model, 25, 80), "");
    EXPECT_EQ(bytes.find('\x7f'), std::string::npos) << "DEL sent";
  }
}

TEST(FrameRenderer, TheRow25OverlayCoversOnlyABlankRow25) {
  struct Case {
    const char* name;
    int column_written;  // 0: row 25 left blank
    bool notice;
  };
  const std::vector<Case> cases = {{"blank row 25", 0, true}, {"text at column 80", 80, false}, {"text at column 1", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermScreen terminal(25, 80);
    FrameRenderer renderer;
    ConsoleState model;
    if (c.column_written) model.at(25, c.column_written).code = '#';
    terminal.feed(renderer.render(model, TerminalSize{}, row_25_line()));
    const ScreenShot shot = terminal.shot();
    EXPECT_EQ(shot.text_at(25, 1, std::string(ROW_25_LINE)), c.notice) << shot.dump();
    if (!c.notice) {
      EXPECT_EQ(mismatch(shot, model, 25, 80), "");
    }
    if (c.notice) {
      EXPECT_TRUE(shot.at(25, 2).reverse && shot.at(25, 2).default_colours)
          << "the notice stands out in reverse video of the terminal's own colours";
    }
  }
}

TEST(FrameRenderer, ASmallTerminalShowsWhatFitsAndANotice) {
  struct Case {
    int rows, columns;
  };
  for (const Case& size : std::vector<Case>{{20, 60}, {25, 40}, {10, 80}, {1, 10}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    VtermScreen terminal(size.rows, size.columns);
    FrameRenderer renderer;
    ConsoleState model;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) model.at(r, c).code = static_cast<std::uint8_t>('A' + (r + c) % 26);
    model.row = 2;
    model.column = 3;
    model.cursor_visible = true;
    terminal.feed(renderer.render(model, TerminalSize{size.rows, size.columns}, bottom_line()));
    const ScreenShot shot = terminal.shot();
    EXPECT_EQ(mismatch(shot, model, size.rows - 1, size.columns), "");
    EXPECT_TRUE(shot.text_at(size.rows, 1, std::string(BOTTOM_LINE).substr(0, static_cast<std::size_t>(size.columns))))
        << shot.dump();
    EXPECT_EQ(shot.cursor_visible, size.rows > 2) << "shown only where it is drawn";
  }
}

TEST(FrameRenderer, AttributeSevenIsTheDefaultColours) {
  struct Case {
    std::uint8_t attribute;
    std::string sequence;
  };
  const std::vector<Case> cases = {
      {0x07, "\x1b[0m"}, {0x70, "\x1b[0;7m"}, {0x1F, "\x1b[0;37;44;1m"}, {0x84, "\x1b[0;31;5m"}, {0x0E, "\x1b[0;33;1m"},
      {0x07 | 0x80, "\x1b[0;37;5m"}, {0x30, "\x1b[0;30;46m"}, {0x0F, "\x1b[0;1m"}, {0x0A, "\x1b[0;32;1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    EXPECT_EQ(console::attribute_sequence(c.attribute), c.sequence);
  }
  VtermScreen terminal(25, 80);
  FrameRenderer renderer;
  ConsoleState model;
  model.at(1, 1) = console::Cell{'x', 0x70};
  model.at(1, 2) = console::Cell{'y', 0x07};
  model.at(1, 3) = console::Cell{'z', 0x1F};
  terminal.feed(renderer.render(model, TerminalSize{}, no_notices()));
  EXPECT_TRUE(terminal.shot().at(1, 1).reverse && terminal.shot().at(1, 1).default_colours);
  EXPECT_TRUE(terminal.shot().at(1, 2).default_colours && terminal.shot().at(1, 2).plain);
  EXPECT_FALSE(terminal.shot().at(1, 3).default_colours || terminal.shot().at(1, 3).reverse);
}

// What the terminal showed before the program stays until the lesson clears the screen; from
// then on the whole terminal is the lesson's, beyond column 80 and row 25 too, also after a
// full redraw (a resize, a continue) that finds other text there.
TEST(FrameRenderer, ALargerTerminalIsErasedWholeFromTheFirstClearOn) {
  VtermScreen terminal(30, 100);
  const std::string old_text = "\x1b[1;85Hright of 80\x1b[28;1Hbelow 25\x1b[5;10Hinside";
  terminal.feed(old_text);
  FrameRenderer renderer;
  ConsoleState model;
  model.at(2, 2).code = 'a';
  terminal.feed(renderer.render(model, TerminalSize{30, 100}, no_notices()));
  ScreenShot shot = terminal.shot();
  EXPECT_TRUE(shot.text_at(1, 85, "right of 80") && shot.text_at(28, 1, "below 25")) << "before the first clear\n"
                                                                                     << shot.dump();
  model = ConsoleState{};  // the lesson's clear
  ++model.clears;
  model.at(3, 5).code = 'b';
  terminal.feed(renderer.render(model, TerminalSize{30, 100}, no_notices()));
  shot = terminal.shot();
  EXPECT_EQ(mismatch(shot, model, 25, 80), "");
  for (int r = 1; r <= 30; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(shot.row_trimmed(r), r == 3 ? "    b" : "");
  }
  terminal.feed(old_text);  // someone else wrote meanwhile (the process was stopped, say)
  renderer.invalidate();
  terminal.feed(renderer.render(model, TerminalSize{30, 100}, no_notices()));
  shot = terminal.shot();
  for (int r = 1; r <= 30; ++r) EXPECT_EQ(shot.row_trimmed(r), r == 3 ? "    b" : "") << "row " << r;
  EXPECT_EQ(renderer.render(model, TerminalSize{30, 100}, no_notices()), "") << "no erase without a clear";
}

// The bytes that take the notices away again show the lesson's own cells where they were.
TEST(FrameRenderer, TheOverlayRemovalPutsTheLessonsCellsBack) {
  struct Case {
    const char* name;
    TerminalSize size;
    Overlays overlays;
  };
  const std::vector<Case> cases = {
      {"row 25, 80x25", {25, 80}, row_25_line()},
      {"last row, 80x24", {24, 80}, bottom_line()},
      {"both, 60x25", {25, 60}, Overlays{ROW_25_LINE, BOTTOM_LINE}},
      {"none", {25, 80}, no_notices()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermScreen terminal(c.size.rows, c.size.columns);
    FrameRenderer renderer;
    ConsoleState model;
    for (int r = 1; r <= 24; ++r)
      for (int col = 1; col <= 80; ++col) model.at(r, col).code = static_cast<std::uint8_t>(r % 2 ? 'A' + col % 26 : 0xB0 + col % 3);
    terminal.feed(renderer.render(model, c.size, c.overlays));
    terminal.feed(renderer.overlay_removal());
    EXPECT_EQ(mismatch(terminal.shot(), model, c.size.rows, c.size.columns), "") << terminal.shot().dump();
    EXPECT_EQ(renderer.overlay_removal().empty(), c.overlays.blank_row_25.empty() && c.overlays.last_terminal_row.empty());
  }
}

// In a terminal too small for the lesson, the row being typed on and what was just typed stay in
// view above the notice, however far down and right the cursor is.
TEST(FrameRenderer, ATooSmallTerminalKeepsTheCursorsRowAndTheTypedTextInView) {
  struct Case {
    int rows, columns;
    int cursor_row, cursor_column;
  };
  const std::vector<Case> cases = {{24, 80, 24, 5}, {24, 80, 25, 5}, {20, 80, 12, 3}, {10, 60, 24, 70}, {25, 40, 16, 41}, {3, 20, 22, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + " cursor " + std::to_string(c.cursor_row) + "," +
                 std::to_string(c.cursor_column));
    VtermScreen terminal(c.rows, c.columns);
    FrameRenderer renderer;
    ConsoleState model;
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) model.at(r, col).code = static_cast<std::uint8_t>('A' + (r * 3 + col) % 26);
    model.row = c.cursor_row;
    model.column = c.cursor_column;
    model.cursor_visible = true;
    terminal.feed(renderer.render(model, TerminalSize{c.rows, c.columns}, bottom_line()));
    const ScreenShot shot = terminal.shot();
    ASSERT_TRUE(shot.cursor_visible) << shot.dump();
    EXPECT_LT(shot.cursor_row, c.rows) << "above the notice";
    EXPECT_TRUE(shot.text_at(c.rows, 1, std::string(BOTTOM_LINE).substr(0, static_cast<std::size_t>(c.columns))));
    // The cursor's cell and the cells before it on its row are the model's.
    const int top = c.cursor_row - shot.cursor_row, left = c.cursor_column - shot.cursor_column;
    EXPECT_GE(top, 0);
    EXPECT_GE(left, 0);
    EXPECT_EQ(top, std::max(0, c.cursor_row - (c.rows - 1)));
    for (int col = std::max(1, shot.cursor_column - 10); col <= shot.cursor_column && col <= c.columns; ++col)
      EXPECT_EQ(shot.at(shot.cursor_row, col).code_point, glyph_of(model.at(c.cursor_row, col + left).code)) << "column " << col;
  }
}

}  // namespace
}  // namespace intervals::test
