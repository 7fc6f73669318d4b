// The frame renderer's bytes fed straight into the terminal emulator: after every frame the
// emulator shows exactly the model, whatever changed and in whatever order, at any size.
#include <gtest/gtest.h>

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
using console::SizeNotice;
using console::SoundNotice;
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

Overlays no_notices() { return Overlays{SoundNotice::Hidden, SizeNotice::Hidden}; }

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

TEST(FrameRenderer, TheNoSoundNoticeCoversOnlyABlankRow25) {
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
    terminal.feed(renderer.render(model, TerminalSize{}, Overlays{SoundNotice::Shown, SizeNotice::Shown}));
    const ScreenShot shot = terminal.shot();
    EXPECT_EQ(shot.text_at(25, 1, std::string(console::NO_SOUND_NOTICE)), c.notice) << shot.dump();
    if (!c.notice) {
      EXPECT_EQ(mismatch(shot, model, 25, 80), "");
    }
    if (c.notice) {
      EXPECT_FALSE(shot.at(25, 2).default_colours) << "the notice stands out";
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
    terminal.feed(renderer.render(model, TerminalSize{size.rows, size.columns}, Overlays{}));
    const ScreenShot shot = terminal.shot();
    EXPECT_EQ(mismatch(shot, model, size.rows - 1, size.columns), "");
    EXPECT_TRUE(shot.text_at(size.rows, 1, std::string(console::SMALL_TERMINAL_NOTICE).substr(0, static_cast<std::size_t>(size.columns))))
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
      {0x07, "\x1b[0m"}, {0x70, "\x1b[0;30;47m"}, {0x1F, "\x1b[0;37;44;1m"}, {0x84, "\x1b[0;31;40;5m"}, {0x0E, "\x1b[0;33;40;1m"},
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
  terminal.feed(renderer.render(model, TerminalSize{}, no_notices()));
  EXPECT_FALSE(terminal.shot().at(1, 1).default_colours);
  EXPECT_TRUE(terminal.shot().at(1, 2).default_colours && terminal.shot().at(1, 2).plain);
}

}  // namespace
}  // namespace intervals::test
