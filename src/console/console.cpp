#include "console/console.hpp"

#include <algorithm>
#include <new>

#include "control/run_time_error.hpp"

namespace intervals::console {

namespace {

inline constexpr int TAB_TO_LIMIT = 256;  // tab_to arguments above this (or below 1) go to column 1

// The string a key-reading operation returns. Error 14 stands for the string space running out.
// Practically unreachable: poll_key's results fit in the string's own small buffer, and a reply
// is at most LINE_MAX bytes, so allocating it fails only when the whole process is out of memory
// (and with Linux overcommit rarely even then).
std::string returned_string(std::string_view text) {
  try {
    return std::string(text);
  } catch (const std::bad_alloc&) {
    fail(ERROR_OUT_OF_STRING_SPACE, "no room is left for a string");
  }
}

}  // namespace

Console::Console(Waiter& waiter, music::Bell& bell) : waiter_(waiter), bell_(bell) {}

void Console::open_console(TerminalStart start) {
  state_.row = std::clamp(start.row, 1, SCREEN_ROWS);
  state_.column = std::clamp(start.column, 1, SCREEN_COLUMNS);
  state_.attribute = TEXT_ATTRIBUTE;
  state_.legend_shown = false;
  state_.cursor_visible_at_start = start.cursor_visible;
  state_.cursor_visible = false;
}

void Console::close_console() {
  if (state_.legend_shown) writer_.blank_row(SCREEN_ROWS);
  state_.legend_shown = false;
  state_.cursor_visible = state_.cursor_visible_at_start;
}

void Console::clear_screen() { writer_.clear(); }

void Console::locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column) {
  const int last_row = state_.legend_shown ? SCROLL_ROWS : SCREEN_ROWS;
  if (row && (*row < 1 || *row > last_row)) fail(ERROR_ILLEGAL_FUNCTION_CALL, "locate: row off the screen");
  if (column && (*column < 1 || *column > SCREEN_COLUMNS))
    fail(ERROR_ILLEGAL_FUNCTION_CALL, "locate: column off the screen");
  if (row) state_.row = *row;
  if (column) state_.column = *column;
}

void Console::tab_to(std::int16_t column) {
  const int k = column;
  const int target = (k >= 1 && k <= TAB_TO_LIMIT) ? (k - 1) % SCREEN_COLUMNS + 1 : 1;
  if (target < state_.column) writer_.new_line();
  while (state_.column < target) writer_.write(code::BLANK);
}

void Console::print_text(std::string_view text) {
  // Compared without forming column + length, which a huge text could overflow.
  const auto room = static_cast<std::size_t>(SCREEN_COLUMNS - (state_.column - 1));
  if (text.size() > room) writer_.new_line();
  writer_.write_text(text);
}

void Console::print_newline() { writer_.write(code::ENTER); }

std::string Console::read_line(std::string_view prompt, QuestionMark question_mark) {
  LineEditor editor(writer_);
  editor.begin(prompt, question_mark);
  auto result = EditResult::Editing;
  while (result == EditResult::Editing) {
    waiter_.wait_until(
        [this] {
          waiter_.take_arrived_keys();
          return !keys_.empty();
        },
        WaitFor::Line);
    if (auto key = keys_.pop()) result = editor.feed(*key);
  }
  return returned_string(editor.reply());
}

std::string Console::poll_key() {
  waiter_.take_arrived_keys();
  const auto key = keys_.pop();
  if (!key) return returned_string({});
  if (key->special()) {
    const char pair[2] = {'\0', static_cast<char>(key->scan)};
    return returned_string({pair, 2});
  }
  const char character = static_cast<char>(key->code);
  return returned_string({&character, 1});
}

void Console::hide_key_line() {
  if (state_.legend_shown) writer_.blank_row(SCREEN_ROWS);
  state_.legend_shown = false;
}

bool Console::key_waiting() {
  waiter_.take_arrived_keys();
  return !keys_.empty();
}

}  // namespace intervals::console
