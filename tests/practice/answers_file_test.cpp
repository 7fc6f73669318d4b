// The answers file on real files in a temporary folder: where it lives, the modes it creates,
// whole lines from practices writing at once, a full disk and a folder that cannot be made, and
// reading it back for the statistics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/end_of_program.hpp"
#include "program/program.hpp"
#include "practice/practice.hpp"
#include "practice/stats.hpp"
#include "practice/store/answers_file.hpp"
#include "support/sim_platform.hpp"

namespace intervals::practice::store {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "intervals-answers-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

const AnswerRecord RECORD{1797936301, Motion::Up, 7, 5, 1200};

TEST(AnswersFile, ThePathFollowsXdgStateHomeOrHome) {
  struct Row {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"/var/state", "/home/a", "/var/state/intervals/answers.tsv"},
      {nullptr, "/home/a", "/home/a/.local/state/intervals/answers.tsv"},
      {"", "/home/a", "/home/a/.local/state/intervals/answers.tsv"},
      {"relative/state", "/home/a", "/home/a/.local/state/intervals/answers.tsv"},  // not absolute: ignored
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.xdg ? row.xdg : "(unset)") + " / " + (row.home ? row.home : "(unset)"));
    EXPECT_EQ(answers_path(row.xdg, row.home), row.expected);
  }
}

TEST(AnswersFile, CreatesPrivateFoldersAndFileAndAppendsWholeLines) {
  TempFolder temp;
  const mode_t old_mask = ::umask(022);
  const fs::path state = temp.path() / "new" / "state";
  AnswersFile file(answers_path(state.c_str(), nullptr));
  EXPECT_EQ(file.append(answer_line(RECORD)), "");
  EXPECT_EQ(file.append(answer_line({RECORD.unix_seconds + 5, Motion::Together, 3, 3, 800})), "");
  ::umask(old_mask);
  EXPECT_EQ(mode_of(temp.path() / "new"), 0700u);
  EXPECT_EQ(mode_of(state), 0700u);
  EXPECT_EQ(mode_of(state / "intervals"), 0700u);
  EXPECT_EQ(mode_of(state / "intervals" / "answers.tsv"), 0600u);
  EXPECT_EQ(mode_of(temp.path()), 0700u) << "mkdtemp's own folder, untouched";
  EXPECT_EQ(contents(state / "intervals" / "answers.tsv"),
            "2026-12-22T10:45:01Z\tup\t7\t5\twrong\t1200\n2026-12-22T10:45:06Z\ttogether\t3\t3\tright\t800\n");
}

TEST(AnswersFile, PracticesWritingAtOnceNeverInterleaveWithinALine) {
  TempFolder temp;
  const std::string path = answers_path(temp.path().c_str(), nullptr);
  constexpr int WRITERS = 6, LINES = 400;
  std::vector<pid_t> children;
  for (int w = 0; w < WRITERS; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      AnswersFile file(path);
      for (int i = 0; i < LINES; ++i) {
        const AnswerRecord r{RECORD.unix_seconds + i, Motion::Down, w + 1, (i % 12) + 1, static_cast<std::uint32_t>(i)};
        if (!file.append(answer_line(r)).empty()) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  StatsCounter counter(RECORD.unix_seconds);
  ASSERT_EQ(read_answers(path, counter).result, ReadResult::Read);
  EXPECT_EQ(counter.unreadable(), 0);
  int answers = 0;
  for (const StatsRow& row : counter.rows()) answers += row.all.asked;
  EXPECT_EQ(answers, WRITERS * LINES);
}

// A full disk (the answers file is a link to /dev/full) and a folder that cannot be made (the
// state folder is a plain file): the notice says why, and nothing throws.
TEST(AnswersFile, AFailureToKeepIsANoticeNamingTheReason) {
  TempFolder temp;
  const fs::path full = temp.path() / "full";
  fs::create_directories(full / "intervals");
  fs::create_symlink("/dev/full", full / "intervals" / "answers.tsv");
  const fs::path plain = temp.path() / "plain";
  std::ofstream(plain) << "not a folder";
  struct Row {
    fs::path state;
    std::string reason;
  };
  for (const Row& row : {Row{full, "No space left on device"}, Row{plain, "Not a directory"}}) {
    SCOPED_TRACE(row.state);
    AnswersFile file(answers_path(row.state.c_str(), nullptr));
    const std::string notice = file.append(answer_line(RECORD));
    EXPECT_EQ(notice, "Answers not kept: " + row.reason + " (" + file.path() + ")");
  }
  EXPECT_EQ(AnswersFile("").append("x\n"), "Answers not kept: neither XDG_STATE_HOME nor HOME is set");
}

TEST(AnswersFile, ReadingCountsLinesThatCannotBeReadAndSaysWhenThereIsNoFile) {
  TempFolder temp;
  StatsCounter missing(0);
  EXPECT_EQ(read_answers((temp.path() / "none.tsv").string(), missing).result, ReadResult::Missing);

  const fs::path file = temp.path() / "answers.tsv";
  std::ofstream(file) << answer_line(RECORD) << "garbage\n" << answer_line(RECORD) << "\n"
                      << "2026-12-22T10:45:01Z\tup\t7\t5\twro";  // cut short: no line feed
  StatsCounter counter(RECORD.unix_seconds);
  ASSERT_EQ(read_answers(file.string(), counter).result, ReadResult::Read);
  EXPECT_EQ(counter.unreadable(), 3);
  ASSERT_EQ(counter.rows().size(), 1u);
  EXPECT_EQ(counter.rows()[0].all.asked, 2);

  StatsCounter folder(0);
  const ReadOutcome outcome = read_answers(temp.path().string(), folder);  // a folder, not a file
  EXPECT_EQ(outcome.result, ReadResult::Failed);
  EXPECT_EQ(outcome.error, "Is a directory");
}

// The practice with the real file that cannot be kept: the notice on row 25 and the series
// runs to its summary.
TEST(AnswersFile, APracticeWithAFullDiskShowsTheNoticeAndGoesOn) {
  TempFolder temp;
  fs::create_directories(temp.path() / "intervals");
  fs::create_symlink("/dev/full", temp.path() / "intervals" / "answers.tsv");
  AnswersFile file(answers_path(temp.path().c_str(), nullptr));
  SystemClock clock;
  PracticeOptions options;
  options.count = 2;
  QuestionSeries expected(options, 4);
  test::SimPlatform sim;
  for (int i = 0; i < 2; ++i) {
    const Question q = expected.next();
    expected.answered(q, true);
    sim.on_line(std::to_string(q.interval) + "\r");
  }
  ASSERT_EQ(start_program(sim, [&](System& system, Waiter&) {
              Practice(system, options, 4, clock, file).run();
            }),
            0);
  const std::string notice = ("Answers not kept: No space left on device (" + file.path() + ")").substr(0, 79);
  EXPECT_EQ(sim.presented().line(25), notice);
  EXPECT_EQ(sim.presented().line(3), "Score: 2 of 2 right (100%)");
}

}  // namespace
}  // namespace intervals::practice::store
