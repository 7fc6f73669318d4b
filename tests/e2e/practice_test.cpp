// `intervals practice` in an 80x25 pseudo-terminal: a seeded series of three questions to its
// summary, answered right, wrong, and right after a replay, and `intervals stats` on the answers
// file it wrote. No sound device: the silent clock keeps the notes' time.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_common.hpp"
#include "practice/answer_line.hpp"
#include "practice/interval_names.hpp"
#include "practice/practice.hpp"
#include "practice/questions.hpp"

namespace intervals::test {
namespace {

namespace fs = std::filesystem;
using practice::Question;

constexpr auto PRACTICE_DEADLINE = 60s;  // each question's notes take about three seconds

struct StateFolder {
  StateFolder() {
    std::string pattern = (fs::temp_directory_path() / "intervals-state-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~StateFolder() { fs::remove_all(path); }
  PtyOptions options() const {
    PtyOptions o = quiet();
    o.environment.push_back("XDG_STATE_HOME=" + path.string());
    return o;
  }
  fs::path path;
};

bool wait_for_prompt(PtySession& s, int number) {
  const std::string header = "Question " + std::to_string(number) + " of 3";
  return s.wait_for([&](const ScreenShot& shot) {
    return shot.text_at(1, 1, header) && shot.cursor_visible && shot.row_trimmed(shot.cursor_row) == "?";
  }, PRACTICE_DEADLINE);
}

TEST(Practice, ASeededSeriesOfThreeToItsSummaryAndTheStatisticsOfWhatItKept) {
  StateFolder state;
  // The series the program will ask: the same seed, the same answers.
  practice::QuestionSeries series(practice::IntervalSet::all(), practice::Direction::Both, practice::OctaveRange{}, 1);
  const Question q1 = series.next();
  series.answered(q1, true);
  const Question q2 = series.next();
  const int wrong = q2.interval % 12 + 1;
  series.answered(q2, false);
  const Question q3 = series.next();

  PtySession s(TUTOR, {"practice", "--count", "3", "--seed", "1"}, state.options());
  ASSERT_SCREEN(s, wait_for_prompt(s, 1), "question 1's prompt");
  EXPECT_TRUE(s.screen().text_at(3, 1, "1 = half step")) << "the answer table";
  EXPECT_TRUE(s.screen().text_at(1, 60, "Score: 0 of 0"));
  ASSERT_TRUE(s.send(std::to_string(q1.interval) + "\r"));
  ASSERT_SCREEN(s, s.wait_for_anywhere(practice::praise_text(1, q1.interval), SCREEN_DEADLINE), "the praise");

  ASSERT_SCREEN(s, wait_for_prompt(s, 2), "question 2's prompt");
  EXPECT_TRUE(s.screen().text_at(1, 60, "Score: 1 of 1"));
  ASSERT_TRUE(s.send(std::to_string(wrong) + "\r"));
  ASSERT_SCREEN(s, s.wait_for_anywhere("That was " + practice::numbered_interval(q2.interval) + "; you answered " +
                                           practice::numbered_interval(wrong) + ".", SCREEN_DEADLINE),
                "what it was and what was answered");

  ASSERT_SCREEN(s, wait_for_prompt(s, 3), "question 3's prompt");
  ASSERT_TRUE(s.send("r\r"));
  ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
    return shot.text_at(14, 1, "? r") && shot.cursor_visible && shot.cursor_row == 15;
  }, PRACTICE_DEADLINE), "asked again after the replay");
  ASSERT_TRUE(s.send(std::to_string(q3.interval) + "\r"));

  ASSERT_EQ(s.wait_exit(PRACTICE_DEADLINE), exited(0));
  const ScreenShot summary = s.screen();
  EXPECT_TRUE(summary.text_at(1, 30, "PRACTICE SUMMARY")) << summary.dump();
  EXPECT_TRUE(summary.text_at(3, 1, "Score: 2 of 3 right (67%)")) << summary.dump();
  EXPECT_TRUE(summary.text_at(4, 1, "Seed: 1 (--seed 1 starts this series again)")) << summary.dump();
  EXPECT_TRUE(summary.text_at(6, 50, "Most often answered instead")) << summary.dump();
  EXPECT_TRUE(summary.find(practice::table_entry(q2.interval))) << summary.dump();

  // The answers file: three lines, private.
  const fs::path file = state.path / "intervals" / "answers.tsv";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(file);
  std::vector<practice::AnswerRecord> kept;
  for (std::string line; std::getline(in, line);) {
    const auto record = practice::parse_answer_line(line);
    ASSERT_TRUE(record.has_value()) << line;
    kept.push_back(*record);
  }
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].interval, q1.interval);
  EXPECT_EQ(kept[1].interval, q2.interval);
  EXPECT_EQ(kept[1].answer, wrong);
  EXPECT_EQ(kept[2].interval, q3.interval);
  EXPECT_GE(kept[2].milliseconds, 1500u) << "question 3 was answered after its notes were played again";

  PtySession stats(TUTOR, {"stats"}, state.options());
  ASSERT_EQ(stats.wait_exit(EXIT_DEADLINE), exited(0));
  const ScreenShot table = stats.screen();
  EXPECT_TRUE(table.text_at(1, 1, "Interval")) << table.dump();
  const auto row = table.find(practice::table_entry(q2.interval) + " ");
  ASSERT_TRUE(row.has_value()) << table.dump();
  EXPECT_NE(table.row_trimmed(*row).find(practice::table_entry(wrong) + " (1)"), std::string::npos) << table.dump();
  EXPECT_FALSE(table.find("could not be read")) << table.dump();
}

}  // namespace
}  // namespace intervals::test
