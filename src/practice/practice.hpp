#pragma once
// The practice beside the lesson: a series of random questions in the lesson's console with its
// player and answer table, a running score, and a summary that stays on the display. Like the
// lesson it calls nothing but console, music and program-control operations, each one step.
//
// Screen of a question: row 1 the question's number, the direction and the score; rows 3..12
// the answer table; row 13 what may be typed; "? " below. Row 25 shows why answers are not
// kept while the last one could not be.
#include <cstdint>
#include <string>
#include <string_view>

#include "lesson/system.hpp"
#include "control/waiter.hpp"
#include "lesson/step_operations.hpp"
#include "practice/answer_line.hpp"
#include "practice/answer_log.hpp"
#include "practice/options.hpp"
#include "practice/questions.hpp"
#include "practice/score.hpp"

namespace intervals::practice {

class Practice : private lesson::StepOperations {
 public:
  Practice(System& system, Waiter& waiter, const PracticeOptions& options, std::uint64_t seed,
           PracticeClock& clock, AnswerLog& log);

  // The series, then the summary; ends the program.
  [[noreturn]] void run();
  // The questions until the count is reached or the learner quits.
  void run_series();
  void show_summary();
  const Score& score() const { return score_; }

 private:
  // One question, asked until it is answered: false when the learner quit.
  bool ask_question(int number);
  void take_answer(const Question& question, int answer, std::uint64_t milliseconds, int number);
  void show_question_screen(int number);
  void sound(const Question& question, Where where = {});
  void keep(const AnswerRecord& record);
  void show_notice();

  Waiter& waiter_;
  PracticeOptions options_;
  std::uint64_t seed_;
  PracticeClock& clock_;
  AnswerLog& log_;
  QuestionSeries series_;
  Score score_;
  std::string notice_;  // why the last answer was not kept; "" when it was
};

// The texts of the practice screens.
std::string question_header(int number, int count);  // "Question 3 of 20", "Question 3"
std::string_view direction_hint(Direction direction);
std::string score_text(const Score& score);           // "Score: 2 of 3"
std::string praise_text(int number, int interval);    // a short praise naming the interval
std::string wrong_text(int interval, int answer);

}  // namespace intervals::practice
