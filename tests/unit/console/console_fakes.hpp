#pragma once
// Stand-ins for the console's neighbours: a bell that counts, a waiter that types scripted keys
// when the console waits for a line, and screens as text.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/key_queue.hpp"
#include "control/waiter.hpp"
#include "music/bell.hpp"
#include "support/screen_text.hpp"
#include "support/sim_clock.hpp"
#include "support/typed_keys.hpp"

namespace intervals::console::testing {

class RecordingBell : public music::Bell {
 public:
  void sound_bell() override { ++rings; }
  int rings = 0;
};

using test::ScriptExhausted;
using test::keys_from;
using test::trimmed;

class ScriptedWaiter : public Waiter {
 public:
  void attach(KeyQueue& keys) { keys_ = &keys; }

  // Keys the learner will type, one each time a read_line waits.
  void script(const std::vector<Key>& keys) { script_.insert(script_.end(), keys.begin(), keys.end()); }
  // Keys that have reached the platform but not yet the queue: take_arrived_keys moves them.
  void arrive(const std::vector<Key>& keys) { arrived_.insert(arrived_.end(), keys.begin(), keys.end()); }

  void wait_until(const std::function<bool()>& ready, WaitFor what) override {
    ++waits;
    while (!ready()) {
      if (observe) observe(what);
      if (what != WaitFor::Line || script_.empty()) {
        ADD_FAILURE() << "the console waits for a key that nobody types";
        throw ScriptExhausted("the console waits for a key that nobody types");
      }
      keys_->push(script_.front());
      script_.pop_front();
    }
  }

  void take_arrived_keys() override {
    ++takes;
    while (!arrived_.empty() && keys_->push(arrived_.front())) arrived_.pop_front();
  }

  std::size_t scripted_left() const { return script_.size(); }

  int waits = 0;  // wait_until calls
  int takes = 0;  // take_arrived_keys calls
  // Called each time a wait really blocks (its condition false), before a key is typed.
  std::function<void(WaitFor)> observe;

 private:
  KeyQueue* keys_ = nullptr;
  std::deque<Key> script_;
  std::deque<Key> arrived_;
};

// The screen as text (see support/screen_text.hpp).
inline std::string screen_text(const ConsoleState& state) {
  std::vector<std::string> rows;
  for (int r = 1; r <= SCREEN_ROWS; ++r) rows.push_back(state.row_text(r));
  return test::screen_text(rows);
}

// The same form from the non-blank rows only: {row, text}.
inline std::string screen_of(const std::vector<std::pair<int, std::string>>& rows) {
  ConsoleState state;
  for (const auto& [r, text] : rows) {
    for (std::size_t i = 0; i < text.size(); ++i) state.at(r, static_cast<int>(i) + 1).code = static_cast<std::uint8_t>(text[i]);
  }
  return screen_text(state);
}

// Labels every row: "row 1" .. "row 25", each cell with `attribute`.
inline void label_rows(ConsoleState& state, std::uint8_t attribute = TEXT_ATTRIBUTE) {
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    const std::string label = "row " + std::to_string(r);
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      state.at(r, c) = Cell{static_cast<std::uint8_t>(i < label.size() ? label[i] : ' '), attribute};
    }
  }
}

// Characters "0123456789" repeated to `n`.
inline std::string digits(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + i % 10));
  return s;
}

struct Cursor {
  int row;
  int column;
  friend bool operator==(const Cursor&, const Cursor&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "(" << c.row << ", " << c.column << ")";
  }
};
inline Cursor cursor_of(const ConsoleState& state) { return {state.row, state.column}; }

// A console opened on a blank screen with the cursor at the top left.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() {
    waiter.attach(console.keys());
    console.open_console(TerminalStart{1, 1, true});
  }
  ConsoleState& state() { return console.state(); }
  void put_cursor(int row, int column) {
    state().row = row;
    state().column = column;
  }

  RecordingBell bell;
  ScriptedWaiter waiter;
  Console console{waiter, bell};
};

}  // namespace intervals::console::testing
