// The example drill: examples 2 to 30, each replayed until the right reply.
#include <string>

#include "lesson/lesson.hpp"

namespace intervals::lesson {

DrillOutcome Lesson::run_drill() {
  for (const ExampleSpec& example : EXAMPLE_CATALOGUE) {
    run_example(example);
    if (&example == &EXAMPLE_CATALOGUE.back()) return DrillOutcome::Completed;
    for (;;) {
      std::string reply = ask_yes_no();
      if (equals(reply, "y")) break;
      if (equals(reply, "n")) return DrillOutcome::Stopped;
      if (example.reprint_praise) say(example.praise);
    }
  }
  return DrillOutcome::Completed;  // not reached: the last row returns above
}

void Lesson::run_example(const ExampleSpec& example) {
  clear();
  say_at(HEADER_COLUMN, example.header);
  for (;;) {
    // Replay point: the screen is not cleared, so a replay shows the table, the question, the
    // wrong reply and the retry text while it sounds.
    pause();
    play(example.music);  // foreground: returns when the pause and both notes have sounded
    clear();
    show_interval_table();
    say(example.question);
    std::string reply = ask();
    if (example.blank_after_reply) newline();
    if (equals(reply, example.answer)) {
      say(example.praise);
      return;
    }
    if (!example.retry_intro.empty()) say(example.retry_intro);
    if (!example.retry_tune.empty()) play(example.retry_tune);
    say(example.retry_text);
  }
}

void Lesson::show_interval_table() { show_table(INTERVAL_TABLE, TABLE_SECOND_COLUMN, TABLE_THIRD_COLUMN, 2); }

std::string Lesson::ask_yes_no() {
  say("Please enter a [y] or an [n] after the prompt.");
  step(Where{});
  return system_.console.read_line("(y/n)?", console::QuestionMark::Omit);
}

}  // namespace intervals::lesson
