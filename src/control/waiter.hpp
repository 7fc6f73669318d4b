#pragma once
// The one seam through which the lesson thread waits. Two implementations: the real platform
// (blocks on the terminal and on wake-ups from the audio time base) and the simulated platform of
// the tests (steps simulated fast ticks synchronously until the wait is over).
#include <functional>

namespace intervals {

// What the lesson is waiting for; besides ending the wait through `ready`, this tells the
// simulated platform when a scripted keystroke is wanted.
enum class WaitFor {
  Time,  // music (room in the queue, foreground completion, idle) or the timer event alone
  Key,   // any key, or the timer event falling due (wait_any_key)
  Line,  // the next key of a read_line
};

class Waiter {
 public:
  virtual ~Waiter() = default;

  // Blocks the lesson thread until `ready()` is true. `ready` is tested first, and again after
  // every change the time base reports (a player phase change, the foreground tail reached, the
  // timer event falling due) and after keystrokes arrive (they are put into the console's key
  // queue first). Never spins.
  virtual void wait_until(const std::function<bool()>& ready, WaitFor what) = 0;

  // Moves keystrokes that have already arrived into the key queue. Never blocks.
  virtual void take_arrived_keys() = 0;
};

}  // namespace intervals
