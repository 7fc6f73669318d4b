#include "console/screen_writer.hpp"

#include <algorithm>

namespace intervals::console {

void ScreenWriter::write(std::uint8_t c) {
  switch (c) {
    case code::BELL: bell_.sound_bell(); return;
    case code::TAB: tab(); return;
    case code::LINE_FEED:
    case code::ENTER: new_line(); return;
    case code::HOME: state_.row = 1; state_.column = 1; return;
    case code::FORM_FEED: clear(); return;
    case code::CURSOR_RIGHT: cursor_right(); return;
    case code::CURSOR_LEFT: cursor_left(); return;
    case code::CURSOR_UP: cursor_up(); return;
    case code::CURSOR_DOWN: cursor_down(); return;
    default: store(c); return;
  }
}

void ScreenWriter::write_text(std::string_view text) {
  for (char c : text) write(static_cast<std::uint8_t>(c));
}

void ScreenWriter::store(std::uint8_t c) {
  state_.at(state_.row, state_.column) = Cell{c, state_.attribute};
  if (++state_.column > SCREEN_COLUMNS) new_line();
}

void ScreenWriter::blank_at_cursor() { state_.at(state_.row, state_.column) = Cell{code::BLANK, state_.attribute}; }

void ScreenWriter::new_line() {
  state_.column = 1;
  if (state_.row < SCROLL_ROWS) {
    ++state_.row;
    return;
  }
  state_.row = SCROLL_ROWS;  // from row 25 too: output never stays below the text area
  scroll_text_area();
}

void ScreenWriter::scroll_text_area() {
  std::copy(state_.cells.begin() + 1, state_.cells.begin() + SCROLL_ROWS, state_.cells.begin());
  blank_row(SCROLL_ROWS);
  ++scrolls_;
}

void ScreenWriter::blank_row(int row) {
  state_.cells[static_cast<std::size_t>(row - 1)].fill(Cell{code::BLANK, state_.attribute});
}

void ScreenWriter::clear() {
  const int last = state_.legend_shown ? SCROLL_ROWS : SCREEN_ROWS;
  for (int r = 1; r <= last; ++r) blank_row(r);
  state_.row = 1;
  state_.column = 1;
  ++state_.clears;
}

void ScreenWriter::tab() {
  const int blanks = TAB_WIDTH - (state_.column - 1) % TAB_WIDTH;
  for (int i = 0; i < blanks; ++i) store(code::BLANK);
}

void ScreenWriter::cursor_right() {
  if (state_.column < SCREEN_COLUMNS) {
    ++state_.column;
  } else if (state_.row < SCROLL_ROWS) {
    ++state_.row;
    state_.column = 1;
  }
}

void ScreenWriter::cursor_left() {
  if (state_.column > 1) {
    --state_.column;
  } else if (state_.row > 1 && state_.row <= SCROLL_ROWS) {
    --state_.row;
    state_.column = SCREEN_COLUMNS;
  }
}

void ScreenWriter::cursor_up() {
  if (state_.row > 1) --state_.row;
}

void ScreenWriter::cursor_down() {
  if (state_.row < SCROLL_ROWS) ++state_.row;
}

}  // namespace intervals::console
