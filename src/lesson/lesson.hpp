#pragma once
// The lesson: the title screen, the screens around the drill, and the drill itself. It calls
// nothing but console, music and program-control operations, and it waits only through the
// Waiter; every output, input, tone and test is one lesson step that begins with the step's
// bookkeeping (its place as the error location, then poll_events).
#include <cstdint>
#include <string>
#include <string_view>

#include "lesson/system.hpp"
#include "control/waiter.hpp"
#include "lesson/catalogue.hpp"
#include "lesson/step_operations.hpp"
#include "lesson/step_place.hpp"

namespace intervals::lesson {

class Lesson : private StepOperations {
 public:
  Lesson(System& system, Waiter& waiter);

  // The lesson's entry: the title screen with the opening tune in the background, then, from a
  // timer event five seconds after timer_on, run_lesson_script. The program ends inside it, so
  // this never returns normally.
  void run_lesson();
  // Reduced entries that run parts of the same lesson: the drill alone on a cleared screen
  // (returns how the drill ended), and one example until the right reply (returns after the
  // praise line).
  DrillOutcome run_drill_only();
  void run_example(const ExampleSpec& example);
  // The answer table from the cursor on: ten screen lines.
  void show_interval_table();

 private:
  // The screens from the welcome to the farewell; ends the program in show_closing.
  [[noreturn]] void run_lesson_script();
  // Queues the four phrases of the opening tune in the background mode; returns at once.
  void play_opening_tune();
  void show_welcome();
  void show_instructions();
  void show_table_intro();
  void run_guided_example();
  void show_finale();
  [[noreturn]] void show_closing();
  // Returns when a key has been taken from the type-ahead queue (the key is dropped).
  void wait_any_key();
  // Examples 2 to 30 in order.
  DrillOutcome run_drill();
  // The continuation question; the learner's reply.
  std::string ask_yes_no();

  // Steps of the lesson's own, beside the common ones of StepOperations.
  // say at a column: tab_to first.
  void say_at(std::int16_t column, std::string_view text, Where where = {});
  void empty_lines(int count, Where where = {});
  // The silent pause before an example's notes; returns at once.
  void pause(Where where = {});
  // The test "the reply equals the expected text": same length, same bytes.
  bool equals(std::string_view reply, std::string_view expected, Where where = {});

  Waiter& waiter_;
};

}  // namespace intervals::lesson
