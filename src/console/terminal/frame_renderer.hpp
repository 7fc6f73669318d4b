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
//   CSI 0 m                       attribute 7 (the default colours); 0x70 as CSI 0 ; 7 m and
//                                 0x0F as CSI 0 ; 1 m (reverse and bold of them); other
//                                 attributes as CSI 0 ; 3f ; 4b [; 1] [; 5] m
//   CSI ? 25 h / CSI ? 25 l       cursor shown / hidden, only when that changes
//   CSI 0 m CSI 2 J               the whole terminal erased: at the first frame after the model
//                                 was cleared, and at every full redraw once it has been, so
//                                 that nothing of what the terminal showed before (beyond
//                                 column 80 and row 25 too) stays beside the lesson
// Cells outside the terminal's size are not drawn; the terminal's own rows beyond 25 and columns
// beyond 80 are never written, only erased. Before the model's first clear the terminal keeps
// what it showed.
//
// A terminal smaller than 80x25 shows a window of the model: from the top left, moved down and
// right just enough that the console's cursor (the row being typed on, the text just typed)
// stays in view, above the overlay on the terminal's last row when there is one.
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

// Notices stand out from the lesson's text: the PC's reverse attribute, black on light grey,
// which the terminal shows as reverse video (SGR 7) of its own colours, on light and dark
// themes alike.
inline constexpr std::uint8_t NOTICE_ATTRIBUTE = 0x70;

// Lines drawn over the model in NOTICE_ATTRIBUTE, never written into it; "" for none. Whoever
// runs the terminal words them and decides when they show; each is cut at the terminal's width.
struct Overlays {
  std::string_view blank_row_25;       // over the model's row 25, only while that row is blank
  std::string_view last_terminal_row;  // the terminal's last row, filled; the model's window
                                       // is shown in the rows above it
};

// CSI row ; column H.
std::string cursor_move(int row, int column);
// The SGR sequence for a PC attribute byte (foreground bits 0..3, background 4..6, blink 7).
// 0x07 is the terminal's default colours, 0x70 their reverse and 0x0F them in bold.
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

  // The bytes that draw the model's own cells over the overlays of the last rendered frame
  // (starting with a cursor move, leaving the attribute unknown); empty when it showed none.
  // For a way out that cannot draw a frame, such as a signal's handler.
  const std::string& overlay_removal() const { return overlay_removal_; }

 private:
  struct Shown {
    Cell cell;
    bool known = false;  // false: the terminal's content here is not ours (or not known)
  };
  using Grid = std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS>;
  // In the terminal's coordinates: cell [r - 1][c - 1] is the terminal's row r, column c.
  struct Frame {
    Grid cells{};     // what the terminal is to show, overlays included
    Grid under{};     // the model's cells alone, through the same window
    int rows = 0;     // rows drawn: min(terminal rows, 25)
    int columns = 0;  // columns drawn: min(terminal columns, 80)
    int cursor_row = 1;
    int cursor_column = 1;
    bool cursor_shown = false;
  };

  static constexpr int MAX_GAP_FILLED = 4;  // cells; a cursor move costs 6 to 8 bytes

  static Frame compose(const ConsoleState& state, TerminalSize size, Overlays overlays);
  static std::string removal_of(const Frame& f);
  void erase_all(std::string& out, const Frame& f);
  void fill_gap(std::string& out, int row, int column, const Frame& f);
  void draw_cell(std::string& out, int row, int column, const Cell& cell, int terminal_columns);

  std::array<std::array<Shown, SCREEN_COLUMNS>, SCREEN_ROWS> shown_{};
  // Where the terminal's cursor stands after the bytes sent so far; 0 when not known (after a
  // write into the last column, after a non-ASCII glyph, at start).
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  int attribute_ = -1;        // the terminal's current SGR state as a PC attribute; -1 unknown
  int cursor_visibility_ = -1;  // 1 shown, 0 hidden, -1 unknown
  std::uint32_t clears_seen_ = 0;  // the model's clears count at the last frame
  bool model_cleared_ = false;     // the model has been cleared since the first frame or before
  bool invalidated_ = true;        // the next frame is a full redraw
  std::string overlay_removal_;
};

}  // namespace intervals::console
