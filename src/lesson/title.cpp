// The title screen and the lesson's entry.
#include "lesson/lesson.hpp"

namespace intervals::lesson {

void Lesson::play_opening_tune() {
  for (std::string_view phrase : OPENING_TUNE) play(phrase);
}

void Lesson::run_lesson() {
  hide_key_line();
  clear();
  play_opening_tune();
  for (const PlacedText& line : {TITLE_COURSE, TITLE_SUBJECT}) {
    locate(line.row, line.column);
    print(line.text);
    newline();
  }
  step(Where{});
  system_.timer.on_timer(TITLE_SECONDS, [this] { run_lesson_script(); });
  system_.faults.check_arithmetic();  // the interval is a real number of seconds
  step(Where{});
  system_.timer.timer_on();
  // Idle loop: steps that do nothing but poll. The first delivery of the timer event runs the
  // lesson script, which ends the program; the loop is never resumed. Between two polls the
  // lesson thread blocks until the event falls due.
  for (;;) {
    step(Where{});
    waiter_.wait_until([this] { return system_.timer.event_due(); }, WaitFor::Time);
  }
}

DrillOutcome Lesson::run_drill_only() {
  hide_key_line();
  clear();
  return run_drill();
}

}  // namespace intervals::lesson
