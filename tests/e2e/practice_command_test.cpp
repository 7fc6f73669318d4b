// `intervals practice`'s own options as the program takes them: --no-save keeps the series out
// of the answers file, which the same series without it writes.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_common.hpp"
#include "practice/questions.hpp"

namespace intervals::test {
namespace {

namespace fs = std::filesystem;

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
    PtyOptions options = quiet();
    options.environment.push_back("XDG_STATE_HOME=" + state.path());
    practice::QuestionSeries series(practice::PracticeOptions{}, 5);
    const practice::Question q = series.next();
    std::vector<std::string> arguments = {"practice", "--count", "1", "--seed", "5"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    PtySession s(TUTOR, arguments, options);
    ASSERT_SCREEN(s, s.wait_for([](const ScreenShot& shot) {
      return shot.text_at(1, 1, "Question 1 of 1") && shot.cursor_visible;
    }, 60s), "the question's prompt");
    ASSERT_TRUE(s.send(std::to_string(q.interval) + "\r"));
    ASSERT_EQ(s.wait_exit(60s), exited(0));
    EXPECT_TRUE(s.screen().text_at(3, 1, "Score: 1 of 1 right (100%)")) << s.screen().dump();
    const fs::path file = fs::path(state.path()) / "intervals" / "answers.tsv";
    EXPECT_EQ(fs::exists(file), c.kept);
    if (!c.kept) {
      EXPECT_TRUE(fs::is_empty(state.path())) << "nothing made in the state folder";
    }
  }
}

}  // namespace
}  // namespace intervals::test
