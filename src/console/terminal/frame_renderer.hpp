#pragma once
// Turns the console's screen model into the bytes that bring a terminal from the frame it shows
// to the model's: only changed cells are sent, as code-page-437 glyphs in UTF-8, inside one
// synchronized-output bracket. No OS calls: the terminal adapter writes the result.
//
// Sequences sent:
//   CSI ? 2026 h / CSI ? 2026 l   begin / end synchronized output, around every frame
//   CSI row ; column H            cursor moves (1-based); sent before every run of cells, and
//                                 after column 80 or after a non-ASCII glyph, so neither a
//                                 pending wrap nor a terminal's idea of a glyph's width matters
//   CSI 0 m                       attribute 7 (the default colours); other attributes as
//                                 CSI 0 ; 3f ; 4b [; 1] [; 5] m
//   CSI ? 25 h / CSI ? 25 l       cursor shown / hidden, only when that changes
// Cells outside the terminal's size are not drawn; the terminal's own rows beyond 25 and columns
// beyond 80 are never written.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console_state.hpp"

namespace intervals::console {

// The terminal's size in character cells.
struct TerminalSize {
  int rows = SCREEN_ROWS;
  int columns = SCREEN_COLUMNS;
};

// Notices drawn over the model, never written into it.
enum class SoundNotice { Hidden, Shown };  // "no sound device", over a blank row 25
enum class SizeNotice { Hidden, Shown };   // "too small", on the terminal's last row when < 80x25

inline constexpr std::string_view NO_SOUND_NOTICE = " No sound device: the tones are silent, the lesson keeps time. ";
inline constexpr std::string_view SMALL_TERMINAL_NOTICE = " Terminal too small: this lesson needs 80 columns and 25 rows. ";
// Notices stand out from the lesson's grey text: black on light grey.
inline constexpr std::uint8_t NOTICE_ATTRIBUTE = 0x70;

struct Overlays {
  SoundNotice sound = SoundNotice::Hidden;
  SizeNotice size = SizeNotice::Shown;  // shown whenever the terminal is smaller than 80x25
};

// CSI row ; column H.
std::string cursor_move(int row, int column);
// The SGR sequence for a PC attribute byte (foreground bits 0..3, background 4..6, blink 7).
std::string attribute_sequence(std::uint8_t attribute);

class FrameRenderer {
 public:
  FrameRenderer() { invalidate(); }

  // The bytes that make the terminal show `state` (with the overlays) at `size`; empty when the
  // terminal already shows exactly that.
  std::string render(const ConsoleState& state, TerminalSize size, Overlays overlays);

  // Forgets what the terminal shows: the next render draws every visible cell and sends the
  // cursor and the attribute afresh (at start-up, after a resize or a stop).
  void invalidate();

 private:
  struct Shown {
    Cell cell;
    bool known = false;  // false: the terminal's content here is not ours (or not known)
  };
  struct Frame {
    std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> cells{};
    int rows = 0;     // rows drawn: min(terminal rows, 25)
    int columns = 0;  // columns drawn: min(terminal columns, 80)
    int cursor_row = 1;
    int cursor_column = 1;
    bool cursor_shown = false;
  };

  static constexpr int MAX_GAP_FILLED = 4;  // cells; a cursor move costs 6 to 8 bytes

  static Frame compose(const ConsoleState& state, TerminalSize size, Overlays overlays);
  void fill_gap(std::string& out, int row, int column, const Frame& f);
  void draw_cell(std::string& out, int row, int column, const Cell& cell, int terminal_columns);

  std::array<std::array<Shown, SCREEN_COLUMNS>, SCREEN_ROWS> shown_{};
  // Where the terminal's cursor stands after the bytes sent so far; 0 when not known (after a
  // write into the last column, after a non-ASCII glyph, at start).
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  int attribute_ = -1;        // the terminal's current SGR state as a PC attribute; -1 unknown
  int cursor_visibility_ = -1;  // 1 shown, 0 hidden, -1 unknown
};

}  // namespace intervals::console
