#include "console/line_editor.hpp"

#include "console/reply.hpp"

namespace intervals::console {

// A full line, begun anywhere, spans fewer rows than the text area holds, so no held character
// can scroll off the top while its line is being typed: every recorded place stays on screen.
static_assert((LINE_MAX + SCREEN_COLUMNS - 1) / SCREEN_COLUMNS + 1 < SCROLL_ROWS);

LineEditor::~LineEditor() {
  if (editing_) writer_.state().cursor_visible = visible_before_;
}

void LineEditor::begin(std::string_view prompt, QuestionMark question_mark) {
  writer_.write_text(prompt);
  if (question_mark == QuestionMark::Add) writer_.write_text("? ");
  ConsoleState& state = writer_.state();
  visible_before_ = state.cursor_visible;
  state.cursor_visible = true;
  count_ = 0;
  editing_ = true;
}

EditResult LineEditor::feed(Key key) {
  if (!editing_) return EditResult::Done;
  if (key.special()) {
    if (key.after_esc != 0) {  // Esc, then the character: erase the line, then type it
      while (count_ > 0) erase_last();
      append(static_cast<char>(key.after_esc));
    } else if (key.scan == scan::LEFT) {
      erase_last();
    }
    return EditResult::Editing;
  }
  switch (key.code) {
    case code::ENTER: finish(); return EditResult::Done;
    case code::BACKSPACE: erase_last(); return EditResult::Editing;
    case code::ESCAPE:
      while (count_ > 0) erase_last();
      return EditResult::Editing;
    default:
      if (key.code >= 32 && key.code <= 126) append(static_cast<char>(key.code));
      return EditResult::Editing;
  }
}

std::string_view LineEditor::reply() const { return reply_from_line(line()); }

void LineEditor::append(char c) {
  if (count_ == LINE_MAX) return;
  ConsoleState& state = writer_.state();
  places_[count_] = Place{state.row, state.column};
  held_[count_] = c;
  ++count_;
  const auto scrolls_before = writer_.scroll_count();
  writer_.write(static_cast<std::uint8_t>(c));
  // The echo's wrap may have scrolled rows 1..24 (never row 25) up under the held characters,
  // this one included.
  if (writer_.scroll_count() != scrolls_before) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (places_[i].row <= SCROLL_ROWS) --places_[i].row;
    }
  }
}

// Steps the cursor back onto the last held character's cell (from column 1 that is column 80 of
// the row above, or of row 25 when the typing wrapped out of it) and blanks it; the cursor stays
// on that cell.
void LineEditor::erase_last() {
  if (count_ == 0) return;
  --count_;
  ConsoleState& state = writer_.state();
  state.row = places_[count_].row;
  state.column = places_[count_].column;
  writer_.blank_at_cursor();
}

void LineEditor::finish() {
  editing_ = false;
  writer_.state().cursor_visible = visible_before_;
  writer_.new_line();
}

}  // namespace intervals::console
