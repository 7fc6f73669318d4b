#pragma once
// What the program's start and end need from the outside world, besides waiting. Implemented by
// the real platform (terminal, audio device, wall-clock time) and by the tests' simulated one.
#include <cstddef>
#include <string_view>

#include "console/console.hpp"
#include "lesson/system.hpp"
#include "control/waiter.hpp"

namespace intervals {

// Thrown by a platform wait when the keyboard and screen are gone (hang-up, end of input). The
// program's start ends at once: music is cut off rather than awaited, nothing is drawn.
struct TerminalLost {};

class Platform : public Waiter {
 public:
  // Bytes of memory the run needs beyond what is already mapped: the refusal "Program too big
  // to fit in memory" is shown when the platform cannot provide them.
  virtual bool can_allocate(std::size_t bytes) = 0;
  // Shows a start-up refusal where the cursor stands, without line breaks; changes nothing else.
  virtual void show_refusal(std::string_view message) = 0;
  // The value of an environment variable, or nullptr.
  virtual const char* environment(const char* name) = 0;
  // Takes over keyboard, screen and clock: raw keyboard, the time base running (it steps
  // system.music and system.timer from now on), keystrokes flowing into system.console.keys().
  // Returns what open_console needs to know of the terminal.
  virtual console::TerminalStart take_over(System& system) = 0;
  // Whether the terminal showed its cursor when the run began. take_over may return before the
  // terminal has said (the answer can come during the run); then it is awaited here, for at most
  // the terminal's start-up timeout since take_over. Called at the end, before the console closes.
  virtual bool cursor_visible_at_start() = 0;
  // Draws the console model on the display now (the end of the run; waits draw by themselves).
  virtual void present() = 0;
  // Hands keyboard, screen and audio back as they were found. Safe to call more than once.
  virtual void hand_back() = 0;
};

}  // namespace intervals
