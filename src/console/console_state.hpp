#pragma once
// The 80x25 character screen and the keys, as plain data shared by the console operations, the
// line editor, the terminal adapter (which renders it) and the tests (which read it as text).
#include <array>
#include <climits>
#include <cstdint>
#include <string>

// The C library's <limits.h> defines LINE_MAX (a POSIX utility limit) as a macro, which would
// replace our constant below wherever the two meet. Its include guard is set by the include above,
// so once undefined here the macro cannot come back.
#undef LINE_MAX

namespace intervals::console {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCROLL_ROWS = 24;  // rows 1..24 scroll; row 25 never does
inline constexpr std::uint8_t TEXT_ATTRIBUTE = 7;  // light grey on black
inline constexpr std::uint8_t BRIGHT_TEXT_ATTRIBUTE = 0x0F;  // white on black: text 7, intensified
inline constexpr std::size_t LINE_MAX = 255;       // characters a read_line holds

struct Cell {
  std::uint8_t code = ' ';  // code page 437
  std::uint8_t attribute = TEXT_ATTRIBUTE;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct ConsoleState {
  std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> cells{};  // cells[row - 1][column - 1]
  int row = 1;     // 1..25, the cell that receives the next character
  int column = 1;  // 1..80; never 81: writing column 80 moves on at once
  std::uint8_t attribute = TEXT_ATTRIBUTE;
  bool cursor_visible = false;        // true only while read_line waits for keys
  bool legend_shown = false;          // row 25 carries the function-key legend (never, here)
  bool cursor_visible_at_start = true;  // recorded by open_console for close_console
  std::uint32_t clears = 0;           // whole-screen clears so far; the terminal is cleared too

  Cell& at(int r, int c) { return cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]; }
  const Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]; }
  // Row r (1..25) as 80 characters, trailing blanks included.
  std::string row_text(int r) const {
    std::string s;
    for (const Cell& cell : cells[static_cast<std::size_t>(r - 1)]) s.push_back(static_cast<char>(cell.code));
    return s;
  }
};

// One keystroke as the PC keyboard delivers it: a character key with a code 1..255, or a special
// key identified by its scan code (code 0). Ctrl+Break is the special key with scan code 0.
struct Key {
  std::uint8_t code = 0;  // character code; 0 for a special key
  std::uint8_t scan = 0;  // scan code of a special key
  // An Alt+character that arrived as Esc followed by that printable character (32..126), as a
  // terminal sends both Alt+character and an Esc typed just before the character: the
  // character, so that line input can take it as the two keys; 0 otherwise.
  std::uint8_t after_esc = 0;
  bool special() const { return code == 0; }
  static constexpr Key character(std::uint8_t c) { return Key{c, 0, 0}; }
  static constexpr Key special_key(std::uint8_t scan_code) { return Key{0, scan_code, 0}; }
  friend bool operator==(const Key&, const Key&) = default;
};

namespace scan {
inline constexpr std::uint8_t BREAK = 0, F1 = 59, F10 = 68, HOME = 71, UP = 72, PAGE_UP = 73, LEFT = 75,
                              RIGHT = 77, END = 79, DOWN = 80, PAGE_DOWN = 81, INSERT = 82, DELETE = 83;
// A key the PC keyboard has no code for: a character outside code page 437 (the euro sign, an
// emoji, CJK), or an Alt+character with no Alt code. Still a key ("Press any key" ends on it);
// no PC scan code is 255.
inline constexpr std::uint8_t NO_CODE = 255;
}

}  // namespace intervals::console
