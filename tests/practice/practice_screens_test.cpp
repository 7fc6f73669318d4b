// The practice on the simulated platform: its screens at every wait, the notes it plays, the
// replies, the answers it keeps and the summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/end_of_program.hpp"
#include "program/program.hpp"
#include "lesson/lesson_support.hpp"
#include "practice/practice.hpp"
#include "support/sim_platform.hpp"

namespace intervals::practice {
namespace {

using lesson_test::ExpectedScreen;
using lesson_test::expect_screen;
using test::SimPlatform;

constexpr std::int64_t START_UNIX_SECONDS = 1797936301;  // 2026-12-22T10:45:01Z

// Time as the simulated platform counts it: fast ticks of 2048/1193182 s.
class SimTime final : public PracticeClock {
 public:
  explicit SimTime(SimPlatform& sim) : sim_(sim) {}
  std::uint64_t milliseconds() override { return sim_.now() * 2048 * 1000 / 1193182; }
  std::int64_t unix_seconds() override { return START_UNIX_SECONDS + static_cast<std::int64_t>(milliseconds() / 1000); }

 private:
  SimPlatform& sim_;
};

// Keeps lines in memory; the first `refusals` lines are refused with `refusal`.
class KeptLines final : public AnswerLog {
 public:
  std::string append(std::string_view line) override {
    if (refusals > 0) {
      --refusals;
      return refusal;
    }
    lines.emplace_back(line);
    return {};
  }
  std::vector<std::string> lines;
  int refusals = 0;
  std::string refusal;
};

struct PracticeRun {
  explicit PracticeRun(PracticeOptions o, std::uint64_t s = 1) : options(std::move(o)), seed(s), expected(series()) {}
  PracticeOptions options;
  std::uint64_t seed;
  SimPlatform sim;
  SimTime time{sim};
  KeptLines log;
  QuestionSeries expected;  // the same series, stepped by the test as the script answers

  QuestionSeries series() const { return QuestionSeries(options.intervals, options.direction, options.range, seed); }

  int run() {
    return start_program(sim, [this](System& system, Waiter& waiter) {
      struct End {
        SimPlatform& sim;
        ~End() { sim.mark_lesson_end(); }
      } end{sim};
      Practice(system, waiter, options, seed, time, log).run();
    });
  }
};

std::vector<std::uint16_t> pitches(const Question& q) {
  if (q.motion == Motion::Together) return {note_pitch(q.lower_note())};  // the first voice
  return {note_pitch(q.first_note), note_pitch(q.second_note)};
}

void append(std::vector<std::uint16_t>& to, const std::vector<std::uint16_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

ExpectedScreen question_screen(const std::string& header, const std::string& score, std::string_view direction = "Up or down") {
  ExpectedScreen screen;
  screen.put(1, 1, header).put(1, 30, direction).put(1, 60, score).table(3);
  screen.put(13, 1, "Type the half steps (1 to 12), r to hear the notes again, or q to stop.");
  return screen;
}

std::vector<test::Snapshot> line_waits(const SimPlatform& sim) { return lesson_test::waits_for(sim, WaitFor::Line); }

TEST(PracticeScreens, AQuestionShowsItsHeaderTheTableAndThePromptAfterTheNotes) {
  PracticeOptions options;
  options.count = 2;
  PracticeRun r(options);
  const Question first = r.expected.next();
  r.expected.answered(first, true);
  const Question second = r.expected.next();
  r.sim.on_line(std::to_string(first.interval) + "\r");
  r.sim.on_line(std::to_string(second.interval) + "\r");
  ASSERT_EQ(r.run(), 0);

  const auto prompts = line_waits(r.sim);
  ASSERT_EQ(prompts.size(), 2u);
  expect_screen(prompts[0].screen, question_screen("Question 1 of 2", "Score: 0 of 0").put(14, 1, "? "));
  EXPECT_EQ(prompts[0].screen.row, 14);
  EXPECT_EQ(prompts[0].screen.column, 3);
  expect_screen(prompts[1].screen, question_screen("Question 2 of 2", "Score: 1 of 1").put(14, 1, "? "));

  // While the notes sound the table is already there and no prompt yet.
  const test::Snapshot notes = lesson_test::waits_for(r.sim, WaitFor::Time).at(0);
  expect_screen(notes.screen, question_screen("Question 1 of 2", "Score: 0 of 0"));

  std::vector<std::uint16_t> heard;
  append(heard, pitches(first));
  append(heard, pitches(second));
  EXPECT_EQ(test::notes_heard(r.sim.tones()), heard);
}

TEST(PracticeScreens, RightWrongReplayEmptyUnknownAndQuit) {
  PracticeOptions options;
  options.count = 10;
  PracticeRun r(options, 7);
  std::vector<std::uint16_t> heard;

  const Question q1 = r.expected.next();  // right
  r.sim.on_line(std::to_string(q1.interval) + "\r");
  r.expected.answered(q1, true);
  append(heard, pitches(q1));

  const Question q2 = r.expected.next();  // wrong: the notes again
  const int wrong = q2.interval % 12 + 1;
  r.sim.on_line(std::to_string(wrong) + "\r");
  r.expected.answered(q2, false);
  append(heard, pitches(q2));
  append(heard, pitches(q2));

  const Question q3 = r.expected.next();  // empty, replay, unknown, then right
  for (const char* reply : {"\r", "r\r", "fifth\r", "0\r"}) r.sim.on_line(reply);
  r.sim.on_line(std::to_string(q3.interval) + "\r");
  r.expected.answered(q3, true);
  append(heard, pitches(q3));
  append(heard, pitches(q3));

  const Question q4 = r.expected.next();  // quit
  r.sim.on_line("q\r");
  append(heard, pitches(q4));
  ASSERT_EQ(r.run(), 0);

  EXPECT_EQ(test::notes_heard(r.sim.tones()), heard);
  EXPECT_EQ(r.sim.script_left(), 0u);

  const auto prompts = line_waits(r.sim);
  ASSERT_EQ(prompts.size(), 8u);  // 1 + 1 + 5 + 1
  // The praise, under the reply, while the next question's wait for the moment to read runs.
  expect_screen(prompts[1].screen, question_screen("Question 2 of 10", "Score: 1 of 1").put(14, 1, "? "));
  // Question 3's fifth prompt: every earlier reply stays on the screen, none was counted.
  expect_screen(prompts[6].screen, question_screen("Question 3 of 10", "Score: 1 of 2")
                                       .put(14, 1, "?")
                                       .put(15, 1, "? r")
                                       .put(16, 1, "? fifth")
                                       .put(17, 1, "? 0")
                                       .put(18, 1, "? "));
  expect_screen(prompts[7].screen, question_screen("Question 4 of 10", "Score: 2 of 3").put(14, 1, "? "));

  // The wrong answer's texts while the notes sound again.
  bool shown = false;
  for (const test::Snapshot& s : lesson_test::waits_for(r.sim, WaitFor::Time)) {
    if (s.screen.line(15).starts_with("That was ")) {
      EXPECT_EQ(s.screen.line(15), "That was " + numbered_interval(q2.interval) + "; you answered " +
                                       numbered_interval(wrong) + ".");
      EXPECT_EQ(s.screen.line(16), "Listen to it again.");
      shown = true;
      break;
    }
  }
  EXPECT_TRUE(shown) << "no screen showed the wrong answer's text";

  ASSERT_EQ(r.log.lines.size(), 3u);  // the quit question is not kept
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(r.log.lines[i]);
    const auto record = parse_answer_line(std::string_view(r.log.lines[i]).substr(0, r.log.lines[i].size() - 1));
    ASSERT_TRUE(record.has_value());
    const Question& q = i == 0 ? q1 : i == 1 ? q2 : q3;
    EXPECT_EQ(record->interval, q.interval);
    EXPECT_EQ(record->motion, q.motion);
    EXPECT_EQ(record->answer, i == 1 ? wrong : q.interval);
    EXPECT_GE(record->unix_seconds, START_UNIX_SECONDS);
  }
  // Question 3 was answered after one replay of its two half notes: 2 x 582 fast ticks.
  const auto third = parse_answer_line(std::string_view(r.log.lines[2]).substr(0, r.log.lines[2].size() - 1));
  EXPECT_NEAR(static_cast<double>(third->milliseconds), 1164 * 2048 * 1000.0 / 1193182, 15);
}

TEST(PracticeScreens, TheSummaryStaysWithTheScoreAndEachIntervalsFigures) {
  PracticeOptions options;
  options.count = 4;
  options.intervals = *parse_intervals("5,7");
  PracticeRun r(options, 3);
  std::vector<Question> asked;
  std::vector<int> answers;
  for (int i = 0; i < 4; ++i) {
    const Question q = r.expected.next();
    // Right, then wrong twice with 5 and 7 swapped, then right.
    const int answer = i == 1 || i == 2 ? 12 - q.interval : q.interval;
    r.sim.on_line(std::to_string(answer) + "\r");
    r.expected.answered(q, answer == q.interval);
    asked.push_back(q);
    answers.push_back(answer);
  }
  ASSERT_EQ(r.run(), 0);

  int asked_5 = 0, right_5 = 0, asked_7 = 0, right_7 = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    (asked[i].interval == 5 ? asked_5 : asked_7)++;
    if (answers[i] == asked[i].interval) (asked[i].interval == 5 ? right_5 : right_7)++;
  }
  ExpectedScreen summary;
  summary.put(1, 30, "PRACTICE SUMMARY")
      .put(3, 1, "Score: 2 of 4 right (50%)")
      .put(4, 1, "Seed: 3 (--seed 3 starts this series again)")
      .put(6, 1, "Interval")
      .put(6, 30, "Asked")
      .put(6, 40, "Right")
      .put(6, 50, "Most often answered instead");
  int row = 7;
  for (auto [n, a, right] : {std::tuple{5, asked_5, right_5}, std::tuple{7, asked_7, right_7}}) {
    if (a == 0) continue;
    summary.put(row, 1, n == 5 ? "5 = perfect fourth" : "7 = perfect fifth")
        .put(row, 30, std::to_string(a))
        .put(row, 40, std::to_string(right))
        .put(row, 50, right == a ? "-" : n == 5 ? "7 = perfect fifth" : "5 = perfect fourth");
    ++row;
  }
  expect_screen(r.sim.presented(), summary);
  EXPECT_EQ(r.sim.presented().row, row);
}

TEST(PracticeScreens, ACountOfZeroGoesOnUntilTheLearnerQuits) {
  PracticeOptions options;
  options.count = 0;
  options.direction = Direction::Up;
  PracticeRun r(options, 5);
  for (int i = 0; i < 25; ++i) {
    const Question q = r.expected.next();
    ASSERT_EQ(q.motion, Motion::Up);
    r.sim.on_line(std::to_string(q.interval) + "\r");
    r.expected.answered(q, true);
  }
  r.sim.on_line("q\r");
  ASSERT_EQ(r.run(), 0);
  const auto prompts = line_waits(r.sim);
  ASSERT_EQ(prompts.size(), 26u);
  EXPECT_EQ(prompts[0].screen.line(1), "Question 1                   Going up                      Score: 0 of 0");
  EXPECT_EQ(prompts[25].screen.line(1), "Question 26                  Going up                      Score: 25 of 25");
  EXPECT_EQ(r.sim.presented().line(3), "Score: 25 of 25 right (100%)");
}

TEST(PracticeScreens, TogetherSoundsBothNotesAsOneEntry) {
  PracticeOptions options;
  options.count = 3;
  options.direction = Direction::Together;
  PracticeRun r(options, 11);
  std::vector<std::uint16_t> heard;
  for (int i = 0; i < 3; ++i) {
    const Question q = r.expected.next();
    r.sim.on_line(std::to_string(q.interval) + "\r");
    r.expected.answered(q, true);
    append(heard, pitches(q));
  }
  ASSERT_EQ(r.run(), 0);
  EXPECT_EQ(test::notes_heard(r.sim.tones()), heard);
  EXPECT_EQ(line_waits(r.sim).at(0).screen.line(1).substr(29, 8), "Together");
  for (const std::string& line : r.log.lines) EXPECT_NE(line.find("\ttogether\t"), std::string::npos) << line;
}

TEST(PracticeScreens, AnAnswerThatCannotBeKeptShowsANoticeOnRow25AndThePracticeGoesOn) {
  PracticeOptions options;
  options.count = 4;
  PracticeRun r(options, 2);
  const std::string notice = "Answers not kept: No space left on device";
  r.log.refusal = notice;
  r.log.refusals = 2;  // questions 1 and 2; the disk has room again for question 3
  std::vector<Question> qs;
  for (int i = 0; i < 4; ++i) {
    qs.push_back(r.expected.next());
    r.expected.answered(qs.back(), true);
    r.sim.on_line(std::to_string(qs.back().interval) + "\r");
  }
  ASSERT_EQ(r.run(), 0);
  const auto prompts = line_waits(r.sim);
  ASSERT_EQ(prompts.size(), 4u);
  EXPECT_EQ(prompts[0].screen.line(25), "");
  EXPECT_EQ(prompts[1].screen.line(25), notice) << "shown again on the next question's screen";
  EXPECT_EQ(prompts[1].screen.row, 14) << "the cursor is back at the prompt";
  EXPECT_EQ(prompts[2].screen.line(25), notice);
  EXPECT_EQ(prompts[3].screen.line(25), "") << "gone once an answer is kept again";
  EXPECT_EQ(r.sim.presented().line(25), "");
  ASSERT_EQ(r.log.lines.size(), 2u);
  EXPECT_EQ(r.sim.presented().line(3), "Score: 4 of 4 right (100%)");
  // Right after the refused answer, under the praise, the notice is there while the practice waits.
  bool shown_at_once = false;
  for (const test::Snapshot& s : lesson_test::waits_for(r.sim, WaitFor::Time))
    if (s.screen.line(1).starts_with("Question 1 ") && s.screen.line(25) == notice) shown_at_once = true;
  EXPECT_TRUE(shown_at_once);
}

// The notice is about the last answer: once an answer is kept again, row 25 is blank from the
// reply on, through the notes heard again after a wrong one and the pause before the next
// question, not only on the next question's screen.
TEST(PracticeScreens, TheNoticeGoesAtTheReplyToTheFirstAnswerKeptAgain) {
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "answered right" : "answered wrong");
    PracticeOptions options;
    options.count = 2;
    PracticeRun r(options, 3);
    const std::string notice = "Answers not kept: No space left on device";
    r.log.refusal = notice;
    r.log.refusals = 1;
    const Question q1 = r.expected.next();
    r.expected.answered(q1, true);
    r.sim.on_line(std::to_string(q1.interval) + "\r");
    const Question q2 = r.expected.next();
    const int answer = right ? q2.interval : q2.interval % 12 + 1;
    r.sim.on_line(std::to_string(answer) + "\r");
    ASSERT_EQ(r.run(), 0);
    ASSERT_EQ(r.log.lines.size(), 1u);

    const std::string reply = right ? praise_text(2, q2.interval) : wrong_text(q2.interval, answer);
    int after_reply = 0, before_reply = 0;
    for (const test::Snapshot& s : r.sim.snapshots()) {
      if (!s.screen.line(1).starts_with("Question 2 ")) continue;
      if (s.screen.text().find(reply) == std::string::npos) {
        ++before_reply;
        EXPECT_EQ(s.screen.line(25), notice) << "question 2 asked while the last answer is not kept";
        continue;
      }
      ++after_reply;
      EXPECT_EQ(s.screen.line(25), "") << s.screen.text();
    }
    EXPECT_GT(before_reply, 0);
    EXPECT_GE(after_reply, right ? 1 : 2) << "the pause, and the notes again after a wrong answer";
  }
}

}  // namespace
}  // namespace intervals::practice
