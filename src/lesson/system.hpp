#pragma once
// The run's state: everything the lesson's steps call (console, music, the timer event, the
// arithmetic faults and the step bookkeeping), one instance each, alive for the whole run. The
// lesson sees the outside world only through this and the Waiter.
#include "console/console.hpp"
#include "control/arithmetic_faults.hpp"
#include "control/steps.hpp"
#include "control/timer_event.hpp"
#include "control/waiter.hpp"
#include "music/music.hpp"

namespace intervals {

struct System {
  explicit System(Waiter& waiter)
      : steps(timer), music(waiter, faults), console(waiter, music) {}
  TimerEvent timer;
  ArithmeticFaults faults;
  Steps steps;
  music::Music music;
  console::Console console;
};

}  // namespace intervals
