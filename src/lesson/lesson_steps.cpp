// The lesson's own steps beside the common ones: each begins with the step's bookkeeping, then
// runs one operation.
#include <string>

#include "lesson/lesson.hpp"

namespace intervals::lesson {

Lesson::Lesson(System& system, Waiter& waiter) : StepOperations(system), waiter_(waiter) {}

void Lesson::say_at(std::int16_t column, std::string_view text, Where where) {
  tab(column, where);
  say(text, where);
}

void Lesson::empty_lines(int count, Where where) {
  for (int i = 0; i < count; ++i) newline(where);
}

void Lesson::pause(Where where) {
  step(where);
  system_.music.sound_tone(PAUSE_FREQUENCY, PAUSE_TICKS);
  system_.faults.check_arithmetic();  // the duration is a real number
}

bool Lesson::equals(std::string_view reply, std::string_view expected, Where where) {
  step(where);
  return reply == expected;
}

void Lesson::wait_any_key() {
  for (;;) {
    step(Where{});
    if (!system_.console.poll_key().empty()) return;
    // Nothing typed yet: block until a key arrives (or an event falls due, which the next
    // step's poll would deliver), instead of polling in a busy loop.
    waiter_.wait_until([this] { return system_.console.key_waiting() || system_.timer.event_due(); },
                       WaitFor::Key);
  }
}

}  // namespace intervals::lesson
