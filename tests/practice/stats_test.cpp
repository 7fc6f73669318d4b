// The statistics drawn from the answers file's lines: the figures per item, the totals, local
// days and weeks (across a change of summer time and a year's end), the charts cell by cell,
// the orders, the TSV tables and the naming of unreadable lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "practice/answer_line.hpp"
#include "practice/stats.hpp"
#include "practice/store/local_zone.hpp"

namespace intervals::practice {
namespace {

// 2026-12-22T10:45:01Z, a Tuesday.
constexpr std::int64_t NOW = 1797936301;

void add(StatsCounter& counter, const AnswerRecord& record) {
  const std::string line = answer_line(record);
  counter.add_line(std::string_view(line).substr(0, line.size() - 1));
}

void add(StatsCounter& counter, std::int64_t at, Motion m, int interval, int answer, std::uint32_t ms = 1000) {
  add(counter, AnswerRecord{at, m, interval, answer, ms});
}

// The lines of a text, each without its line feed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

StatsView view_of(StatsOrder order, StatsPeriod by = StatsPeriod::None, bool tsv = false, ChartStyle style = {}) {
  return StatsView{order, by, tsv, style};
}

// TZ for the length of a test: a POSIX rule, so no zone file is needed.
class ZoneRule {
 public:
  explicit ZoneRule(const char* rule) {
    if (const char* was = ::getenv("TZ")) saved_ = was, had_ = true;
    ::setenv("TZ", rule, 1);
    ::tzset();
  }
  ~ZoneRule() {
    if (had_) ::setenv("TZ", saved_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(Stats, FiguresOverAllTimeAndTheRecentDaysWithEveryTyingConfusion) {
  StatsCounter counter(NOW);
  add(counter, NOW - 60, Motion::Up, 7, 7, 1500);
  add(counter, NOW - 60, Motion::Up, 7, 5, 2500);
  add(counter, NOW - 8 * 86400, Motion::Up, 7, 5, 3000);  // eight days ago: not recent
  add(counter, NOW - 8 * 86400, Motion::Up, 7, 8, 900);
  add(counter, NOW - 8 * 86400, Motion::Up, 7, 8, 900);
  add(counter, NOW - 6 * 86400, Motion::Down, 7, 7);  // the seventh day back: still recent
  add(counter, NOW - 10, Motion::Together, 12, 12);
  counter.add_line("not a line");
  counter.add_line("");

  const std::vector<StatsRow> rows = counter.rows(StatsOrder::Interval);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].interval, 7);
  EXPECT_EQ(rows[0].motion, Motion::Up);
  EXPECT_EQ(rows[0].all, (Tally{5, 1}));
  EXPECT_EQ(rows[0].recent, (Tally{2, 1}));
  EXPECT_EQ(rows[0].instead.most_often(), (std::vector<int>{5, 8}));
  EXPECT_EQ(rows[0].median_tenths, 15);  // 0.9 0.9 1.5 2.5 3.0
  EXPECT_EQ(rows[1].motion, Motion::Down);
  EXPECT_EQ(rows[1].recent, (Tally{1, 1}));
  EXPECT_TRUE(rows[1].instead.most_often().empty());
  EXPECT_EQ(rows[2].interval, 12);
  EXPECT_EQ(counter.unreadable(), 2);

  EXPECT_EQ(stats_report(counter, view_of(StatsOrder::Interval)),
            "Answered: 7, right: 43%, practised: 6 s on 3 days, streak: 1 day\n"
            "\n"
            "Interval           Direction      All time   Last 7 days Median Most often\n"
            "                               asked right   asked right   time instead\n"
            "7 = perfect fifth  up              5   20%       2   50%   1.5s P4 m6 (2 each)\n"
            "7 = perfect fifth  down            1  100%       1  100%   1.0s -\n"
            "12 = octave        together        1  100%       1  100%   1.0s -\n");
  EXPECT_EQ(unreadable_note(counter), "2 lines could not be read: lines 8 and 9.\n");
}

TEST(Stats, SevenDigitCountsKeepTheirColumnsApartAndTheUsualWidestRowFitsEightyColumns) {
  StatsCounter counter(NOW);
  const AnswerRecord wrong{NOW, Motion::Together, 11, 10, 1000};
  for (int i = 0; i < 1'234'567; ++i) counter.add(wrong);
  const std::string report = stats_report(counter, {});
  for (const std::string& line : lines_of(report)) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(report.find("11 = major seventh together  1234567    0% 1234567    0%   1.0s m7 (1234567)\n"),
            std::string::npos)
      << report;
}

TEST(Stats, ATieWiderThanItsRoomGoesOnOnTheNextLineAtItsColumn) {
  StatsCounter counter(NOW);
  for (int answer = 1; answer <= 12; ++answer)
    if (answer != 7) add(counter, NOW, Motion::Up, 7, answer);
  const std::vector<std::string> lines = lines_of(stats_report(counter, {}));
  ASSERT_EQ(lines.size(), 7u) << stats_report(counter, {});
  const std::string indent(64, ' ');
  EXPECT_EQ(lines[4], "7 = perfect fifth  up             11    0%      11    0%   1.0s m2 M2 m3 M3 P4");
  EXPECT_EQ(lines[5], indent + "TT m6 M6 m7 M7");
  EXPECT_EQ(lines[6], indent + "P8 (1 each)");
}

TEST(Stats, UnreadableLinesAreNamedByNumberTheFirstThreeThenTheCount) {
  struct Row {
    std::vector<bool> readable;  // the file's lines in order
    std::string note;
  };
  const std::vector<Row> rows = {
      {{true, true}, ""},
      {{true, false}, "1 line could not be read: line 2.\n"},
      {{false, true, false}, "2 lines could not be read: lines 1 and 3.\n"},
      {{false, false, true, false}, "3 lines could not be read: lines 1, 2 and 4.\n"},
      {{true, false, false, false, false, false}, "5 lines could not be read: lines 2, 3, 4 and 2 more.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    StatsCounter counter(NOW);
    for (std::size_t i = 0; i < row.readable.size(); ++i) {
      if (row.readable[i]) add(counter, NOW, Motion::Up, 3, 3);
      else if (i % 2 == 0) counter.add_unreadable();  // cut short
      else counter.add_line("2026-12-22T10:45:01Z\tup\t3\t3\tright");
    }
    EXPECT_EQ(unreadable_note(counter), row.note);
  }
}

TEST(Stats, NothingReadableSaysThereAreNoAnswersYet) {
  StatsCounter empty(0);
  EXPECT_EQ(stats_report(empty), "No answers yet.\n");
  EXPECT_EQ(unreadable_note(empty), "");
  StatsCounter one_bad(0);
  one_bad.add_line("x");
  EXPECT_EQ(stats_report(one_bad), "No answers yet.\n");
  EXPECT_EQ(unreadable_note(one_bad), "1 line could not be read: line 1.\n");
  EXPECT_EQ(stats_report(one_bad, view_of(StatsOrder::Weakest, StatsPeriod::Week)), "No answers yet.\n");
}

}  // namespace
}  // namespace intervals::practice
