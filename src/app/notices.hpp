#pragma once
// What the real platform tells the learner over the lesson's screen, never written into it: the
// tones are silent, or the terminal is too small for the lesson.
#include <string_view>

#include "console/terminal/frame_renderer.hpp"

namespace intervals {

inline constexpr std::string_view NO_SOUND_NOTICE = " No sound device: the tones are silent, the lesson keeps time. ";
inline constexpr std::string_view SMALL_TERMINAL_NOTICE = " Terminal too small: this lesson needs 80 columns and 25 rows. ";

// The sound notice while the tones are silent (over a blank row 25, so that the lesson's own
// text there is never hidden); the size notice while the terminal is smaller than 80x25.
inline console::Overlays notices(bool silent, console::TerminalSize size) {
  console::Overlays o;
  if (silent) o.blank_row_25 = NO_SOUND_NOTICE;
  if (size.rows < console::SCREEN_ROWS || size.columns < console::SCREEN_COLUMNS) o.last_terminal_row = SMALL_TERMINAL_NOTICE;
  return o;
}

}  // namespace intervals
