#include "practice/practice.hpp"

#include <array>

#include "control/end_of_program.hpp"
#include "lesson/lesson.hpp"
#include "practice/answer_line.hpp"

namespace intervals::practice {

namespace {

constexpr std::string_view TYPING_HELP = "Type the half steps (1 to 12), r to hear the notes again, or q to stop.";
constexpr std::string_view AGAIN_INTRO = "Listen to it again.";
constexpr std::string_view BEFORE_NOTES = "p4";    // a moment of silence as a question begins
constexpr std::string_view READING_PAUSE = "p2";   // time to read the reply before the next question
constexpr std::int16_t DIRECTION_COLUMN = 30;
constexpr std::int16_t SCORE_COLUMN = 60;
constexpr std::int16_t NOTICE_ROW = 25;
constexpr std::size_t NOTICE_WIDTH = 79;  // writing column 80 would move the cursor off row 25
constexpr std::int16_t SUMMARY_TITLE_COLUMN = 30;
constexpr std::int16_t ASKED_COLUMN = 30, RIGHT_COLUMN = 40, INSTEAD_COLUMN = 50;

}  // namespace

std::string question_header(int number, int count) {
  std::string text = "Question " + std::to_string(number);
  if (count > 0) text += " of " + std::to_string(count);
  return text;
}

std::string_view direction_hint(Direction direction) {
  switch (direction) {
    case Direction::Up: return "Going up";
    case Direction::Down: return "Going down";
    case Direction::Both: return "Up or down";
    case Direction::Together: return "Together";
  }
  return "";
}

std::string score_text(const Score& score) {
  return "Score: " + std::to_string(score.right()) + " of " + std::to_string(score.answered());
}

std::string praise_text(int number, int interval) {
  const std::string name = interval_with_article(interval);
  switch (number % 3) {
    case 1: return "Right: " + name + ".";
    case 2: return "Yes, that was " + name + ".";
    default: return "Well heard: " + name + ".";
  }
}

std::string wrong_text(int interval, int answer) {
  return "That was " + numbered_interval(interval) + "; you answered " + numbered_interval(answer) + ".";
}

Practice::Practice(System& system, Waiter& waiter, const PracticeOptions& options, std::uint64_t seed,
                   PracticeClock& clock, AnswerLog& log)
    : StepOperations(system),
      waiter_(waiter),
      options_(options),
      seed_(seed),
      clock_(clock),
      log_(log),
      series_(options.intervals, options.direction, options.range, seed) {}

void Practice::run() {
  hide_key_line();
  run_series();
  show_summary();
  end_program();
}

void Practice::run_series() {
  for (int number = 1; options_.count == 0 || number <= options_.count; ++number)
    if (!ask_question(number)) return;
}

bool Practice::ask_question(int number) {
  const Question question = series_.next();
  show_question_screen(number);
  play(BEFORE_NOTES);
  sound(question);
  const std::uint64_t asked_at = clock_.milliseconds();
  for (;;) {
    const Reply reply = read_reply(ask());
    switch (reply.kind) {
      case ReplyKind::Again: break;
      case ReplyKind::Replay: sound(question); break;
      case ReplyKind::Quit: return false;
      case ReplyKind::Answer:
        take_answer(question, reply.half_steps, clock_.milliseconds() - asked_at, number);
        return true;
    }
  }
}

void Practice::take_answer(const Question& question, int answer, std::uint64_t milliseconds, int number) {
  const bool right = answer == question.interval;
  score_.record(question.interval, answer);
  series_.answered(question, right);
  const auto kept_ms = static_cast<std::uint32_t>(milliseconds < MAX_ANSWER_MILLISECONDS ? milliseconds : MAX_ANSWER_MILLISECONDS);
  keep(AnswerRecord{clock_.unix_seconds(), question.motion, question.interval, answer, kept_ms});
  if (right) {
    say(praise_text(number, question.interval));
  } else {
    say(wrong_text(question.interval, answer));
    say(AGAIN_INTRO);
    sound(question);
  }
  play(READING_PAUSE);
}

void Practice::show_question_screen(int number) {
  clear();
  print(question_header(number, options_.count));
  tab(DIRECTION_COLUMN);
  print(direction_hint(options_.direction));
  tab(SCORE_COLUMN);
  print(score_text(score_));
  newline();
  newline();
  lesson::Lesson(system_, waiter_).show_interval_table();
  say(TYPING_HELP);
  show_notice();
}

void Practice::sound(const Question& question, Where where) {
  step(where);
  if (question.motion == Motion::Together)
    system_.music.play_chord(std::array{note_pitch(question.lower_note()), note_pitch(question.upper_note())}, NOTE_LENGTH);
  else
    system_.music.play_music(melodic_music(question));
}

void Practice::keep(const AnswerRecord& record) {
  const bool shown = !notice_.empty();
  notice_ = log_.append(answer_line(record));
  if (!notice_.empty() || shown) show_notice();
}

// Draws (or, once answers are kept again, blanks) row 25 and puts the cursor back.
void Practice::show_notice() {
  if (notice_.empty() && system_.console.state().row_text(NOTICE_ROW) == std::string(80, ' ')) return;
  std::string line = notice_.substr(0, NOTICE_WIDTH);
  line.resize(NOTICE_WIDTH, ' ');
  const auto row = static_cast<std::int16_t>(system_.console.state().row);
  const auto column = static_cast<std::int16_t>(system_.console.state().column);
  locate(NOTICE_ROW, 1);
  print(line);
  locate(row, column);
}

void Practice::show_summary() {
  clear();
  tab(SUMMARY_TITLE_COLUMN);
  say("PRACTICE SUMMARY");
  newline();
  const int answered = score_.answered();
  if (answered == 0) {
    say("No question was answered.");
  } else {
    say("Score: " + std::to_string(score_.right()) + " of " + std::to_string(answered) + " right (" +
        std::to_string(percentage(score_.right(), answered)) + "%)");
  }
  say("Seed: " + std::to_string(seed_) + " (--seed " + std::to_string(seed_) + " starts this series again)");
  if (answered > 0) {
    newline();
    print("Interval");
    tab(ASKED_COLUMN);
    print("Asked");
    tab(RIGHT_COLUMN);
    print("Right");
    tab(INSTEAD_COLUMN);
    say("Most often answered instead");
    for (int n : score_.intervals_asked()) {
      const IntervalFigures& f = score_.figures(n);
      print(table_entry(n));
      tab(ASKED_COLUMN);
      print(std::to_string(f.asked));
      tab(RIGHT_COLUMN);
      print(std::to_string(f.right));
      tab(INSTEAD_COLUMN);
      say(f.most_often_instead() == 0 ? std::string("-") : table_entry(f.most_often_instead()));
    }
  }
  show_notice();
}

}  // namespace intervals::practice
