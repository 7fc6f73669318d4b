#pragma once
// The teletype that every console output goes through: one character at a time into the cursor's
// cell, wrapping at column 80 and scrolling rows 1..24; row 25 never scrolls and output never
// wraps into it. Pure: it changes ConsoleState and, for the bell, queues a tone.
#include <cstdint>
#include <string_view>

#include "console/console_state.hpp"
#include "music/bell.hpp"

namespace intervals::console {

// Character codes with a meaning of their own when written.
namespace code {
inline constexpr std::uint8_t BELL = 7, BACKSPACE = 8, TAB = 9, LINE_FEED = 10, HOME = 11,
                              FORM_FEED = 12, ENTER = 13, ESCAPE = 27, CURSOR_RIGHT = 28,
                              CURSOR_LEFT = 29, CURSOR_UP = 30, CURSOR_DOWN = 31, BLANK = ' ';
}

inline constexpr int TAB_WIDTH = 8;  // code 9 advances to the next column 8k + 1

class ScreenWriter {
 public:
  ScreenWriter(ConsoleState& state, music::Bell& bell) : state_(state), bell_(bell) {}

  // Writes one character at the cursor. Codes 7, 9..13 and 28..31 act as control codes; every
  // other code 0..255 is stored in the cell (the renderer shows codes below 32 as PC symbols)
  // and the cursor moves on, with a new-line step once column 80 has been written.
  //
  // The cursor codes 28..31 move one cell right, left, up or down without writing. They never
  // scroll and never take the cursor into row 25: right from column 80 and left from column 1
  // cross to the next or previous row within rows 1..24, and a move that would leave that area
  // (right at row 24 column 80, left at row 1 column 1, up at row 1, down at row 24) does
  // nothing. On row 25 (reached by locate or at start-up) right and left stop at the row's
  // ends, down does nothing and up goes to row 24.
  void write(std::uint8_t code);
  // Every character by write(); no fit rule.
  void write_text(std::string_view text);
  // Stores a blank at the cursor without moving it (the line editor's erase).
  void blank_at_cursor();

  // Column 1; the next row on rows 1..23; on row 24 the text area scrolls; from row 25 the cursor
  // goes to row 24 and the text area scrolls, row 25 keeping its contents.
  void new_line();
  // Rows 1..24 blank, row 25 too while the legend is off; cursor at row 1, column 1.
  void clear();
  void blank_row(int row);

  // Times rows 1..24 have scrolled through this writer: lets the line editor follow where its
  // echoed characters moved.
  std::uint64_t scroll_count() const { return scrolls_; }

  ConsoleState& state() { return state_; }
  const ConsoleState& state() const { return state_; }

 private:
  void store(std::uint8_t code);
  void scroll_text_area();
  void tab();
  void cursor_right();
  void cursor_left();
  void cursor_up();
  void cursor_down();

  ConsoleState& state_;
  music::Bell& bell_;
  std::uint64_t scrolls_ = 0;
};

}  // namespace intervals::console
