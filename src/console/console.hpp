#pragma once
// The console operations the lesson and program control call. Pure: the screen is the model in
// ConsoleState; keys come from the KeyQueue, which the platform fills; waiting for a key goes
// through the Waiter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_state.hpp"
#include "console/key_queue.hpp"
#include "console/line_editor.hpp"
#include "console/screen_writer.hpp"
#include "control/waiter.hpp"
#include "music/bell.hpp"

namespace intervals::console {

// What open_console finds on the terminal at start-up.
struct TerminalStart {
  int row = 1;     // the terminal's cursor position, clamped to 1..25 / 1..80
  int column = 1;
  bool cursor_visible = true;
};

// QuestionMark (Add, Omit) is declared with the line editor.

class Console {
 public:
  Console(Waiter& waiter, music::Bell& bell);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Takes the terminal as found (cells untouched, cursor from `start`, clamped), records the
  // cursor's visibility for close_console and hides the cursor; attribute 7, legend off.
  void open_console(TerminalStart start);
  // Cursor visibility back to what open_console recorded; the screen keeps its contents.
  void close_console();
  // What close_console gives back, when the terminal says it only after open_console.
  void set_cursor_visible_at_start(bool visible) { state_.cursor_visible_at_start = visible; }
  void clear_screen();
  // Error 5 (the cursor unmoved) for a row outside 1..25 (25 only while the legend is off) or a
  // column outside 1..80; an omitted argument keeps the cursor's row or column.
  void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column);
  // To column ((k - 1) mod 80) + 1 for k in 1..256, else 1, by blanks; a new line first when
  // that column lies left of the cursor.
  void tab_to(std::int16_t column);
  // A new line first when the text would run past column 80; then the teletype.
  void print_text(std::string_view text);
  void print_newline();
  // Waits for keys (WaitFor::Line) until Enter; error 14 when the reply cannot be stored.
  std::string read_line(std::string_view prompt, QuestionMark question_mark);
  // Never waits: "" with no key; one character for a character key; NUL and the scan code for a
  // special key. Error 14 when the result cannot be stored.
  std::string poll_key();
  void hide_key_line();
  // Text printed and blanks written from now on take `attribute` (a PC text attribute:
  // foreground in bits 0..3, background in 4..6); open_console sets TEXT_ATTRIBUTE.
  void set_attribute(std::uint8_t attribute) { state_.attribute = attribute; }

  // True when a key waits in the type-ahead queue (after taking keys that have arrived).
  bool key_waiting();

  ConsoleState& state() { return state_; }
  const ConsoleState& state() const { return state_; }
  KeyQueue& keys() { return keys_; }

 private:
  Waiter& waiter_;
  music::Bell& bell_;
  ConsoleState state_;
  KeyQueue keys_;
  ScreenWriter writer_{state_, bell_};
};

}  // namespace intervals::console
