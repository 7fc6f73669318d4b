#include "console/terminal/frame_renderer.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace intervals::console {

namespace {

constexpr std::string_view SYNC_BEGIN = "\x1b[?2026h";
constexpr std::string_view SYNC_END = "\x1b[?2026l";
constexpr std::string_view CURSOR_SHOW = "\x1b[?25h";
constexpr std::string_view CURSOR_HIDE = "\x1b[?25l";
constexpr std::string_view ERASE_ALL = "\x1b[0m\x1b[2J";  // in the default colours
constexpr Cell BLANK_CELL{' ', TEXT_ATTRIBUTE};

// PC colour numbers (blue 1, green 2, cyan 3, red 4, ...) to ANSI ones (red 1, green 2, ...).
constexpr std::array<int, 8> ANSI_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

bool blank(const Cell& cell) { return (cell.code == ' ' || cell.code == 0) && cell.attribute == TEXT_ATTRIBUTE; }

void put_notice(std::array<Cell, SCREEN_COLUMNS>& row, std::string_view text, int columns) {
  const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(columns));
  for (std::size_t i = 0; i < n; ++i) row[i] = Cell{static_cast<std::uint8_t>(text[i]), NOTICE_ATTRIBUTE};
}

}  // namespace

std::string cursor_move(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string attribute_sequence(std::uint8_t attribute) {
  if (attribute == TEXT_ATTRIBUTE) return "\x1b[0m";
  if (attribute == NOTICE_ATTRIBUTE) return "\x1b[0;7m";
  if (attribute == BRIGHT_TEXT_ATTRIBUTE) return "\x1b[0;1m";  // bold in the terminal's own colours
  // A black background is the terminal's own, as the plain text's is: coloured words on a light
  // terminal stand on its background, not on a black bar.
  std::string s = "\x1b[0;3" + std::to_string(ANSI_COLOUR[attribute & 7]);
  if ((attribute >> 4) & 7) s += ";4" + std::to_string(ANSI_COLOUR[(attribute >> 4) & 7]);
  if (attribute & 0x08) s += ";1";
  if (attribute & 0x80) s += ";5";
  return s + "m";
}

// Where the terminal's cursor stands and its attribute are given and updated (0 and -1 when not
// known): a cursor move only when needed, and none assumed after column 80, after the
// terminal's last column (a pending wrap) or after a non-ASCII glyph (its width is uncertain).
static void put_cell(std::string& out, int row, int column, const Cell& cell, int terminal_columns, int& cursor_row,
                     int& cursor_column, int& attribute) {
  if (cursor_row != row || cursor_column != column) out += cursor_move(row, column);
  if (attribute != cell.attribute) {
    out += attribute_sequence(cell.attribute);
    attribute = cell.attribute;
  }
  const char* glyph = cp437_to_utf8(cell.code);
  out += glyph;
  const bool ascii = static_cast<unsigned char>(glyph[0]) < 0x80;
  if (column >= terminal_columns || column == SCREEN_COLUMNS || !ascii) {
    cursor_row = cursor_column = 0;
  } else {
    cursor_row = row;
    cursor_column = column + 1;
  }
}

void FrameRenderer::invalidate() {
  for (auto& row : shown_)
    for (Shown& s : row) s.known = false;
  cursor_row_ = cursor_column_ = 0;
  attribute_ = -1;
  cursor_visibility_ = -1;
  invalidated_ = true;
}

FrameRenderer::Frame FrameRenderer::compose(const ConsoleState& state, TerminalSize size, Overlays overlays) {
  Frame f;
  f.rows = std::clamp(size.rows, 0, SCREEN_ROWS);
  f.columns = std::clamp(size.columns, 0, SCREEN_COLUMNS);
  const bool bottom_line = !overlays.last_terminal_row.empty() && f.rows > 0;
  const int content_rows = bottom_line ? f.rows - 1 : f.rows;
  // The window: model rows and columns left out above and to the left, so that the cursor's
  // cell is in view (a full-size terminal leaves out none).
  const int top = content_rows > 0 ? std::max(0, state.row - content_rows) : 0;
  const int left = f.columns > 0 ? std::max(0, state.column - f.columns) : 0;

  Grid model = state.cells;
  auto& last = model[SCREEN_ROWS - 1];
  if (!overlays.blank_row_25.empty() && std::all_of(last.begin(), last.end(), blank))
    put_notice(last, overlays.blank_row_25, SCREEN_COLUMNS);
  for (int r = 1; r <= f.rows; ++r) {
    for (int c = 1; c <= f.columns; ++c) {
      const int mr = r + top, mc = c + left;
      const bool inside = mr <= SCREEN_ROWS && mc <= SCREEN_COLUMNS;
      const auto i = static_cast<std::size_t>(r - 1), j = static_cast<std::size_t>(c - 1);
      f.under[i][j] = inside ? state.at(mr, mc) : BLANK_CELL;
      f.cells[i][j] = inside ? model[static_cast<std::size_t>(mr - 1)][static_cast<std::size_t>(mc - 1)] : BLANK_CELL;
    }
  }
  if (bottom_line) {
    auto& row = f.cells[static_cast<std::size_t>(f.rows - 1)];
    row.fill(Cell{' ', NOTICE_ATTRIBUTE});
    put_notice(row, overlays.last_terminal_row, f.columns);
  }
  f.cursor_row = state.row - top;
  f.cursor_column = state.column - left;
  f.cursor_shown = state.cursor_visible && f.cursor_row <= content_rows && f.cursor_column <= f.columns;
  return f;
}

std::string FrameRenderer::removal_of(const Frame& f) {
  std::string out;
  int cursor_row = 0, cursor_column = 0, attribute = -1;  // not known: nothing assumed
  for (int r = 1; r <= f.rows; ++r) {
    for (int c = 1; c <= f.columns; ++c) {
      const Cell& under = f.under[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      if (f.cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] == under) continue;
      put_cell(out, r, c, under, f.columns, cursor_row, cursor_column, attribute);
    }
  }
  return out;
}

// The terminal shows blanks in the default colours everywhere after the erase.
void FrameRenderer::erase_all(std::string& out, const Frame& f) {
  out += ERASE_ALL;
  attribute_ = TEXT_ATTRIBUTE;
  for (int r = 1; r <= f.rows; ++r)
    for (int c = 1; c <= f.columns; ++c)
      shown_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = Shown{BLANK_CELL, true};
}

void FrameRenderer::draw_cell(std::string& out, int row, int column, const Cell& cell, int terminal_columns) {
  put_cell(out, row, column, cell, terminal_columns, cursor_row_, cursor_column_, attribute_);
  shown_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = Shown{cell, true};
}

// A short gap of unchanged plain cells before a changed one is cheaper to write again than to
// jump over with a cursor move.
void FrameRenderer::fill_gap(std::string& out, int row, int column, const Frame& f) {
  if (cursor_row_ != row || cursor_column_ >= column || column - cursor_column_ > MAX_GAP_FILLED) return;
  for (int c = cursor_column_; c < column; ++c) {
    const Cell& cell = f.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(c - 1)];
    if (cell.attribute != attribute_ || cell.code < 32 || cell.code > 126) return;
  }
  for (int c = cursor_column_; c < column; ++c)
    out.push_back(static_cast<char>(f.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(c - 1)].code));
  cursor_column_ = column;
}

std::string FrameRenderer::render(const ConsoleState& state, TerminalSize size, Overlays overlays) {
  const Frame f = compose(state, size, overlays);
  std::string out;
  if (state.clears != clears_seen_) {
    clears_seen_ = state.clears;
    model_cleared_ = true;
    erase_all(out, f);
  } else if (invalidated_ && model_cleared_) {
    erase_all(out, f);
  }
  invalidated_ = false;
  overlay_removal_ = removal_of(f);
  for (int r = 1; r <= f.rows; ++r) {
    for (int c = 1; c <= f.columns; ++c) {
      const Cell& cell = f.cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      const Shown& shown = shown_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      if (shown.known && shown.cell == cell) continue;
      fill_gap(out, r, c, f);
      draw_cell(out, r, c, cell, size.columns);
    }
  }
  // Cells the terminal cannot show now are not known to be ours when it grows again.
  for (int r = 1; r <= SCREEN_ROWS; ++r)
    for (int c = 1; c <= SCREEN_COLUMNS; ++c)
      if (r > f.rows || c > f.columns) shown_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)].known = false;

  if (f.cursor_shown) {
    if (cursor_row_ != f.cursor_row || cursor_column_ != f.cursor_column || cursor_visibility_ != 1) {
      out += cursor_move(f.cursor_row, f.cursor_column);
      cursor_row_ = f.cursor_row;
      cursor_column_ = f.cursor_column;
    }
    if (cursor_visibility_ != 1) out += CURSOR_SHOW;
    cursor_visibility_ = 1;
  } else {
    if (cursor_visibility_ != 0) out += CURSOR_HIDE;
    cursor_visibility_ = 0;
  }
  if (out.empty()) return out;
  return std::string(SYNC_BEGIN) + out + std::string(SYNC_END);
}

}  // namespace intervals::console
