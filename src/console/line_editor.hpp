#pragma once
// The line input of read_line, fed one key at a time: prompt, echo, editing, and the reply.
// It never waits and never reads a queue; the caller hands it each key.
#include <array>
#include <cstddef>
#include <string_view>

#include "console/console_state.hpp"
#include "console/screen_writer.hpp"

namespace intervals::console {

enum class QuestionMark { Add, Omit };

enum class EditResult { Editing, Done };

class LineEditor {
 public:
  explicit LineEditor(ScreenWriter& writer) : writer_(writer) {}
  // An editor left before its Enter (an exception out of a wait) still gives the cursor its
  // visibility back.
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Writes the prompt character by character (no fit rule), then "? " for QuestionMark::Add, and
  // shows the cursor where typing begins.
  void begin(std::string_view prompt, QuestionMark question_mark);

  // One key. Codes 32..126 are held and echoed while fewer than LINE_MAX are held (then dropped
  // silently); Backspace and the Left arrow erase the last held character; Esc erases them all;
  // an Alt+character that came as Esc and that character is both (Esc, then the character);
  // Enter restores the cursor's visibility, does a new-line step and ends the line (Done). Every
  // other key is ignored. Keys fed after Done change nothing.
  EditResult feed(Key key);

  // The characters held, as typed.
  std::string_view line() const { return {held_.data(), count_}; }
  // The reply the line gives (see reply_from_line); a view into the held line.
  std::string_view reply() const;

 private:
  // Where a held character was echoed, kept up to date as the text area scrolls under it.
  struct Place {
    int row;
    int column;
  };
  void append(char c);
  void erase_last();
  void finish();

  ScreenWriter& writer_;
  std::array<char, LINE_MAX> held_{};
  std::array<Place, LINE_MAX> places_{};
  std::size_t count_ = 0;
  bool editing_ = false;
  bool visible_before_ = false;  // cursor_visible before begin()
};

}  // namespace intervals::console
