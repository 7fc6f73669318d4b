/*
 * Runs program output through libvterm and turns the resulting screen into plain copies that tests
 * can search. Bytes fed in may trigger callbacks, which collect the emulator's answers and track
 * cursor visibility in the object passed as user data. A shot then combines libvterm's cells and
 * cursor position with that tracked flag, moving from its 0-based positions to 1-based ones.
 */
#include "support/vterm_screen.hpp"

#include <stdexcept>

#include "support/screen_text.hpp"
#include "support/utf8.hpp"

namespace intervals::test {

std::string ScreenShot::row_text(int row) const {
  std::string s;
  // A row outside the shot makes at() throw; row 0 wraps to a huge index and throws too.
  for (const ShownCell& cell : cells.at(static_cast<std::size_t>(row - 1))) s += utf8_of(cell.code_point);
  return s;
}

std::string ScreenShot::row_trimmed(int row) const { return trimmed(row_text(row)); }

bool ScreenShot::text_at(int row, int column, std::string_view text) const {
  if (row < 1 || row > rows || column < 1) return false;
  std::string shown;
  const auto& line = cells[static_cast<std::size_t>(row - 1)];
  for (std::size_t c = static_cast<std::size_t>(column - 1); c < line.size(); ++c) shown += utf8_of(line[c].code_point);
  // Compares UTF-8 bytes. Text running past the last column finds fewer bytes shown and does not
  // match.
  return shown.compare(0, text.size(), text) == 0;
}

std::optional<int> ScreenShot::find(std::string_view text) const {
  // Rows are searched one by one, so text wrapped over two rows is not found.
  for (int r = 1; r <= rows; ++r)
    if (row_text(r).find(text) != std::string::npos) return r;
  return std::nullopt;
}

std::string ScreenShot::dump() const {
  std::vector<std::string> texts;
  for (int r = 1; r <= rows; ++r) texts.push_back(row_text(r));
  return numbered_screen(texts, cursor_row, cursor_column, cursor_visible);
}

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermScreen::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer, not a copy, so the table must outlive every terminal.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &VtermScreen::on_termprop;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Comes after the callbacks are set, so the properties the reset sets are reported to this
  // object.
  vterm_screen_reset(screen_, 1);
}

// This frees the screen layer as well, so screen_ needs no release of its own.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::on_output(const char* bytes, std::size_t length, void* self) {
  static_cast<VtermScreen*>(self)->answers_.append(bytes, length);
}

int VtermScreen::on_termprop(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermScreen*>(self)->cursor_visible_ = value->boolean != 0;
  return 1;
}

void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string VtermScreen::take_answers() {
  std::string a;
  // The swap leaves the store empty, so each answer is handed out once.
  a.swap(answers_);
  return a;
}

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

ScreenShot VtermScreen::shot() const {
  ScreenShot s;
  s.rows = rows_;
  s.columns = columns_;
  s.cells.resize(static_cast<std::size_t>(rows_));
  for (int r = 0; r < rows_; ++r) {
    auto& line = s.cells[static_cast<std::size_t>(r)];
    line.resize(static_cast<std::size_t>(columns_));
    for (int c = 0; c < columns_; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      ShownCell& shown = line[static_cast<std::size_t>(c)];
      // Zero marks an empty cell and 0xFFFFFFFF the right half of a double-width character. Both
      // become blanks, keeping one code point per column so that string positions and columns
      // agree.
      shown.code_point = (cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFFu) ? U' ' : static_cast<char32_t>(cell.chars[0]);
      shown.default_colours = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
      shown.plain = !cell.attrs.bold && !cell.attrs.underline && !cell.attrs.italic && !cell.attrs.blink &&
                    !cell.attrs.reverse && !cell.attrs.strike;
      shown.reverse = cell.attrs.reverse;
    }
  }
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  s.cursor_row = pos.row + 1;
  s.cursor_column = pos.col + 1;
  s.cursor_visible = cursor_visible_;
  return s;
}

}  // namespace intervals::test
