// `intervals practice` in an 80x25 pseudo-terminal: a seeded series of three questions to its
// summary, answered right, wrong, and right after a replay, and `intervals stats` on the answers
// file it wrote. No sound device: the silent clock keeps the notes' time.
#include <stdlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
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

// A value the practice cannot use: one line naming the option and what it accepts, exit 2, and
// the terminal never touched (no escape sequence, settings as they were).
TEST(Practice, ABadValueIsRefusedBeforeTheScreenIsTouched) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::string p = "intervals practice: ";
  const std::vector<Case> cases = {
      {{"--count", "x"}, p + "--count: \"x\" is not accepted; give a whole number 0 to 10000 (0: until you quit)"},
      {{"--count=-1"}, p + "--count: \"-1\" is not accepted; give a whole number 0 to 10000 (0: until you quit)"},
      {{"--direction", "sideways"}, p + "--direction: \"sideways\" is not accepted; give up, down, both or together"},
      {{"--intervals", "P5,X9"}, p + "--intervals: \"P5,X9\" is not accepted; give " + std::string(practice::ACCEPTED_INTERVALS)},
      {{"--seed", "1e3"}, p + "--seed: \"1e3\" is not accepted; give " + std::string(practice::ACCEPTED_SEEDS)},
      {{"--range", "5-2"}, p + "--range: \"5-2\" is not accepted; give LOW-HIGH, octaves 0 to 6 with LOW not above HIGH"},
      {{"--range", "4-4"}, p + "--range: \"4-4\" holds no interval of 12 half steps; give two octaves or more, or leave 12 out of --intervals"},
      // Bytes a terminal would act on are shown, not sent.
      {{"--direction", "up\x1b[2J\x7f"}, p + "--direction: \"up\\x1B[2J\\x7F\" is not accepted; give up, down, both or together"},
      {{"--seed", "\x9b" "31m"}, p + "--seed: \"\\x9B31m\" is not accepted; give " + std::string(practice::ACCEPTED_SEEDS)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> arguments = {"practice"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    PtySession s(TUTOR, arguments, quiet());
    ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), exited(2));
    EXPECT_EQ(s.output(), c.line + "\r\n");
    const auto settings = s.settings_now();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(same_settings(*settings, s.settings_before()));
  }
}

TEST(Practice, StatsWithoutAFileSaysThereIsNothingYet) {
  StateFolder state;
  PtySession s(TUTOR, {"stats"}, state.options());
  ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), exited(0));
  EXPECT_EQ(s.output(), "No answers yet: " + (state.path / "intervals" / "answers.tsv").string() +
                            " does not exist. `intervals practice` keeps them there.\r\n");
}

// Two notes at once, and a state folder that cannot be made (a plain file stands where it
// should be): the notice on row 25 in place of the sound notice, and the series reaches its
// summary with the notice still there.
TEST(Practice, TogetherWithAnswersThatCannotBeKeptShowsTheNoticeAndGoesOn) {
  StateFolder state;
  const fs::path plain = state.path / "plain";
  std::ofstream(plain) << "not a folder";
  PtyOptions options = quiet();
  options.environment.push_back("XDG_STATE_HOME=" + plain.string());
  practice::QuestionSeries series(practice::IntervalSet::all(), practice::Direction::Together, practice::OctaveRange{}, 5);
  const Question q = series.next();

  PtySession s(TUTOR, {"practice", "--count", "1", "--seed", "5", "--direction", "together"}, options);
  ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
    return shot.text_at(1, 1, "Question 1 of 1") && shot.text_at(1, 30, "Together") && shot.cursor_visible;
  }, PRACTICE_DEADLINE), "the question's prompt");
  ASSERT_TRUE(s.send(std::to_string(q.interval) + "\r"));
  ASSERT_EQ(s.wait_exit(PRACTICE_DEADLINE), exited(0));
  const ScreenShot summary = s.screen();
  EXPECT_TRUE(summary.text_at(3, 1, "Score: 1 of 1 right (100%)")) << summary.dump();
  const std::string notice = ("Answers not kept: Not a directory (" + plain.string() + "/intervals/answers.tsv)").substr(0, 79);
  EXPECT_EQ(summary.row_trimmed(25), notice) << summary.dump();
}

// An answers file that is not a plain file of the user's, or a folder others may write: stats
// says so in one line and exits 1; a FIFO is refused, never waited on. A state folder whose
// name holds control bytes is shown with them as \xNN.
TEST(Practice, StatsRefusesWhatIsNotAPlainFileOfTheUsersAndShowsControlBytes) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& folder)> arrange;  // in the state folder's intervals/
    bool folder_refused;
  };
  const std::vector<Row> rows = {
      {"a link", [](const fs::path& f) { fs::create_symlink("/dev/null", f / "answers.tsv"); }, false},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "answers.tsv").c_str(), 0600), 0); }, false},
      {"a folder others may write", [](const fs::path& f) { fs::permissions(f, fs::perms::all); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StateFolder state;
    const fs::path folder = state.path / "intervals";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    row.arrange(folder);
    PtySession s(TUTOR, {"stats"}, state.options());
    ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), exited(1)) << s.output();
    const std::string refused = row.folder_refused ? folder.string() + " is a folder others may write"
                                                   : (folder / "answers.tsv").string() + " is not a plain file of yours";
    EXPECT_EQ(s.output(), "intervals stats: " + refused + "\r\n");
  }

  StateFolder state;
  PtyOptions options = quiet();
  options.environment.push_back("XDG_STATE_HOME=" + state.path.string() + "/e\x1b]2;x\x07");
  PtySession s(TUTOR, {"stats"}, options);
  ASSERT_EQ(s.wait_exit(EXIT_DEADLINE), exited(0));
  EXPECT_EQ(s.output(), "No answers yet: " + state.path.string() +
                            "/e\\x1B]2;x\\x07/intervals/answers.tsv does not exist. `intervals practice` keeps them there.\r\n");

  for (const char* command : {"stats", "practice"}) {
    SCOPED_TRACE(command);
    PtySession extra(TUTOR, {command, "x\x1b[2J"}, quiet());
    ASSERT_EQ(extra.wait_exit(EXIT_DEADLINE), exited(2));
    EXPECT_EQ(extra.output().rfind("intervals " + std::string(command) + ": extra operand 'x\\x1B[2J'\r\n", 0), 0u)
        << extra.output();
  }
}

// An answers file that is a FIFO: the practice neither freezes at its first answer nor ignores
// keys; row 25 says the file is refused, and the series reaches its summary.
TEST(Practice, AnAnswersFileThatIsAFifoIsRefusedAndThePracticeGoesOn) {
  StateFolder state;
  fs::create_directory(state.path / "intervals");
  fs::permissions(state.path / "intervals", fs::perms::owner_all);
  const fs::path fifo = state.path / "intervals" / "answers.tsv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  practice::QuestionSeries series(practice::IntervalSet::all(), practice::Direction::Both, practice::OctaveRange{}, 7);
  const Question q1 = series.next();
  series.answered(q1, true);
  const Question q2 = series.next();

  PtySession s(TUTOR, {"practice", "--count", "2", "--seed", "7"}, state.options());
  const auto prompt_of = [&](int number) {
    return s.wait_for([&](const ScreenShot& shot) {
      return shot.text_at(1, 1, "Question " + std::to_string(number) + " of 2") && shot.cursor_visible &&
             shot.row_trimmed(shot.cursor_row) == "?";
    }, PRACTICE_DEADLINE);
  };
  ASSERT_SCREEN(s, prompt_of(1), "question 1's prompt");
  ASSERT_TRUE(s.send(std::to_string(q1.interval) + "\r"));
  ASSERT_SCREEN(s, prompt_of(2), "question 2's prompt, after the refused answer");
  const std::string notice = ("Answers not kept: " + fifo.string() + " is not a plain file of yours").substr(0, 79);
  EXPECT_EQ(s.screen().row_trimmed(25), notice) << s.screen().dump();
  ASSERT_TRUE(s.send(std::to_string(q2.interval) + "\r"));
  ASSERT_EQ(s.wait_exit(PRACTICE_DEADLINE), exited(0));
  EXPECT_TRUE(s.screen().text_at(3, 1, "Score: 2 of 2 right (100%)")) << s.screen().dump();
  EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
}  // namespace intervals::test
