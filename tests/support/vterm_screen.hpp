#pragma once
// A terminal emulator for the end-to-end tests: the program's output goes in, libvterm keeps the
// screen, and the answers libvterm gives to queries (cursor position, mode reports, device
// attributes) come out to be written back to the program. Not thread-safe; PtySession guards it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace intervals::test {

// One cell as the emulator shows it.
struct ShownCell {
  char32_t code_point = U' ';  // the cell's first character; a blank for an empty cell
  bool default_colours = true;  // neither foreground nor background was set by SGR
  bool plain = true;            // no bold, underline, italic, blink, reverse or strike
  bool reverse = false;         // reverse video (SGR 7)
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

// A copy of what the emulator shows, taken at one moment.
struct ScreenShot {
  int rows = 0;
  int columns = 0;
  std::vector<std::vector<ShownCell>> cells;  // cells[row - 1][column - 1]
  int cursor_row = 1;                         // 1-based
  int cursor_column = 1;
  bool cursor_visible = true;

  const ShownCell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  // Row `row` (1-based) as UTF-8, every column included (empty cells as blanks).
  std::string row_text(int row) const;
  // The same without the trailing blanks.
  std::string row_trimmed(int row) const;
  // True when row `row` holds `text` starting at `column` (1-based).
  bool text_at(int row, int column, std::string_view text) const;
  // The first row (1-based) that holds `text`, if any.
  std::optional<int> find(std::string_view text) const;
  // Every row numbered, trailing blanks removed, then the cursor: for failure messages.
  std::string dump() const;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes the program wrote to its terminal.
  void feed(std::string_view bytes);
  // What the emulator answered since the last call, in order.
  std::string take_answers();
  void resize(int rows, int columns);
  ScreenShot shot() const;

 private:
  static void on_output(const char* bytes, std::size_t length, void* self);
  static int on_termprop(VTermProp prop, VTermValue* value, void* self);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string answers_;
  bool cursor_visible_ = true;
  int rows_;
  int columns_;
};

}  // namespace intervals::test
