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
#include "control/waiter.hpp"
#include "music/bell.hpp"

namespace intervals::console {

// What open_console finds on the terminal at start-up.
struct TerminalStart {
  int row = 1;     // the terminal's cursor position, clamped to 1..25 / 1..80
  int column = 1;
  bool cursor_visible = true;
};

enum class QuestionMark { Add, Omit };

class Console {
 public:
  Console(Waiter& waiter, music::Bell& bell);

  void open_console(TerminalStart start);
  void close_console();
  void clear_screen();
  void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column);  // error 5
  void tab_to(std::int16_t column);
  void print_text(std::string_view text);
  void print_newline();
  std::string read_line(std::string_view prompt, QuestionMark question_mark);
  std::string poll_key();
  void hide_key_line();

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
};

}  // namespace intervals::console
