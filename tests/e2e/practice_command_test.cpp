// `intervals practice`'s own options as the program takes them: --no-save keeps the series out
// of the answers file, which the same series without it writes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_common.hpp"
#include "practice/answer_line.hpp"
#include "practice/history.hpp"
#include "practice/questions.hpp"

namespace intervals::test {
namespace {

namespace fs = std::filesystem;

// `intervals practice --count 1 --seed SEED OPTIONS...` with its answers in `state`: the one
// question answered with `answer`, to the summary; false (with the failure reported) when it
// did not get there.
bool answer_the_one_question(const std::string& state, std::uint64_t seed, const std::vector<std::string>& more,
                             int answer) {
  PtyOptions options = quiet();
  options.environment.push_back("XDG_STATE_HOME=" + state);
  std::vector<std::string> arguments = {"practice", "--count", "1", "--seed", std::to_string(seed)};
  arguments.insert(arguments.end(), more.begin(), more.end());
  PtySession s(TUTOR, arguments, options);
  const bool asked = s.wait_for([](const ScreenShot& shot) {
    return shot.text_at(1, 1, "Question 1 of 1") && shot.cursor_visible;
  }, 60s);
  EXPECT_TRUE(asked) << "the question's prompt\n" << s.screen().dump();
  if (!asked || !s.send(std::to_string(answer) + "\r")) return false;
  EXPECT_EQ(s.wait_exit(60s), exited(0));
  const bool right = s.screen().text_at(3, 1, "Score: 1 of 1 right (100%)");
  EXPECT_TRUE(right) << s.screen().dump();
  return right;
}

TEST(PracticeCommand, NoSaveKeepsNothingOfTheSeries) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"answers kept", {}, true},
      {"--no-save", {"--no-save"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir state;
    practice::QuestionSeries series(practice::PracticeOptions{}, 5);
    ASSERT_TRUE(answer_the_one_question(state.path(), 5, c.options, series.next().interval));
    const fs::path file = fs::path(state.path()) / "intervals" / "answers.tsv";
    EXPECT_EQ(fs::exists(file), c.kept);
    if (!c.kept) {
      EXPECT_TRUE(fs::is_empty(state.path())) << "nothing made in the state folder";
    }
  }
}

// The history weights the series with --no-save too, and --fresh leaves it out: with a tritone
// missed going down and everything else resting, a seed whose first question differs by the
// history's weights is answered right only by the series each option should give.
TEST(PracticeCommand, NoSaveStillReadsTheHistoryAndFreshLeavesItOut) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  practice::History history(now);
  std::string file_text;
  for (int n = 1; n <= 12; ++n)
    for (practice::Motion m : {practice::Motion::Up, practice::Motion::Down})
      file_text += practice::answer_line({now - 7200, m, n, n, 1000});
  file_text += practice::answer_line({now - 3600, practice::Motion::Down, 6, 5, 1000});
  for (std::size_t start = 0, end; (end = file_text.find('\n', start)) != std::string::npos; start = end + 1)
    history.add_line(std::string_view(file_text).substr(start, end - start));

  const auto first_interval = [&](std::uint64_t seed, bool weighted) {
    practice::QuestionSeries series(practice::PracticeOptions{}, seed);
    if (weighted) series.start_from(history.schedule(), now);
    return series.next().interval;
  };
  std::uint64_t seed = 1;
  while (first_interval(seed, true) == first_interval(seed, false)) ++seed;

  struct Case {
    const char* name;
    std::vector<std::string> options;
    int answer;
  };
  for (const Case& c : {Case{"--no-save", {"--no-save"}, first_interval(seed, true)},
                        Case{"--fresh", {"--no-save", "--fresh"}, first_interval(seed, false)}}) {
    SCOPED_TRACE(c.name);
    TempDir state;
    fs::create_directories(fs::path(state.path()) / "intervals");
    fs::permissions(fs::path(state.path()) / "intervals", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path file = fs::path(state.path()) / "intervals" / "answers.tsv";
    std::ofstream(file) << file_text;
    ASSERT_TRUE(answer_the_one_question(state.path(), seed, c.options, c.answer));
    EXPECT_EQ(fs::file_size(file), file_text.size()) << "nothing kept";
  }
}

}  // namespace
}  // namespace intervals::test
