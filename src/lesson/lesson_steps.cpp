// The lesson's steps: each begins with the step's bookkeeping, then runs one operation.
#include <string>

#include "lesson/lesson.hpp"

namespace intervals::lesson {

Lesson::Lesson(System& system, Waiter& waiter) : system_(system), waiter_(waiter) {}

void Lesson::step(Where where) { system_.steps.begin(where.number); }

void Lesson::clear(Where where) {
  step(where);
  system_.console.clear_screen();
}

void Lesson::hide_key_line(Where where) {
  step(where);
  system_.console.hide_key_line();
}

void Lesson::locate(std::int16_t row, std::int16_t column, Where where) {
  step(where);
  system_.console.locate(row, column);
}

void Lesson::tab(std::int16_t column, Where where) {
  step(where);
  system_.console.tab_to(column);
}

void Lesson::print(std::string_view text, Where where) {
  step(where);
  system_.console.print_text(text);
}

void Lesson::newline(Where where) {
  step(where);
  system_.console.print_newline();
}

void Lesson::say(std::string_view text, Where where) {
  print(text, where);
  newline(where);
}

void Lesson::say_at(std::int16_t column, std::string_view text, Where where) {
  tab(column, where);
  say(text, where);
}

void Lesson::empty_lines(int count, Where where) {
  for (int i = 0; i < count; ++i) newline(where);
}

void Lesson::play(std::string_view music, Where where) {
  step(where);
  system_.music.play_music(music);
}

void Lesson::pause(Where where) {
  step(where);
  system_.music.sound_tone(PAUSE_FREQUENCY, PAUSE_TICKS);
  system_.faults.check_arithmetic();  // the duration is a real number
}

std::string Lesson::ask(Where where) {
  step(where);
  return system_.console.read_line("", console::QuestionMark::Add);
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
