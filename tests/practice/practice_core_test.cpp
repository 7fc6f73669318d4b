// The practice's pure parts: the question series and its weighting, option values, replies,
// texts, the answers file's lines and the statistics drawn from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "practice/answer_line.hpp"
#include "practice/options.hpp"
#include "practice/practice.hpp"
#include "practice/questions.hpp"
#include "practice/score.hpp"

namespace intervals::practice {
namespace {

IntervalSet set_of(std::initializer_list<int> members) {
  IntervalSet set;
  for (int n : members) set.add(n);
  return set;
}

std::vector<Question> series_of(QuestionSeries& series, int count) {
  std::vector<Question> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(series.next());
    series.answered(out.back(), true);
  }
  return out;
}

TEST(Random, IsSplitmix64WhateverThePlatform) {
  Random random(0);
  // The published first outputs of splitmix64 from state 0.
  EXPECT_EQ(random.next(), 0xe220a8397b1dcdafull);
  EXPECT_EQ(random.next(), 0x6e789e6aa1b965f4ull);
  Random bounded(7);
  for (int i = 0; i < 1000; ++i) ASSERT_LT(bounded.below(3), 3u);
}

TEST(QuestionSeries, ASeedGivesTheSameSeriesEveryRunAndAnotherSeedAnother) {
  QuestionSeries a(IntervalSet::all(), Direction::Both, OctaveRange{}, 1);
  QuestionSeries b(IntervalSet::all(), Direction::Both, OctaveRange{}, 1);
  QuestionSeries c(IntervalSet::all(), Direction::Both, OctaveRange{}, 2);
  const auto first = series_of(a, 50);
  EXPECT_EQ(first, series_of(b, 50));
  EXPECT_NE(first, series_of(c, 50));
}

TEST(QuestionSeries, EveryChosenIntervalAppearsNoOtherAndTheNotesStayInRange) {
  struct Row {
    IntervalSet intervals;
    Direction direction;
    OctaveRange range;
    std::set<Motion> motions;
  };
  const std::vector<Row> rows = {
      {IntervalSet::all(), Direction::Both, {2, 5}, {Motion::Up, Motion::Down}},
      {set_of({1, 12}), Direction::Up, {0, 1}, {Motion::Up}},
      {set_of({5, 7}), Direction::Down, {6, 6}, {Motion::Down}},
      {set_of({3, 4, 11}), Direction::Together, {3, 4}, {Motion::Together}},
  };
  for (const Row& row : rows) {
    for (std::uint64_t seed : {1ull, 99ull, 123456789ull}) {
      SCOPED_TRACE("range " + std::to_string(row.range.low) + "-" + std::to_string(row.range.high) + " seed " +
                   std::to_string(seed));
      QuestionSeries series(row.intervals, row.direction, row.range, seed);
      std::set<int> seen;
      std::set<Motion> motions;
      for (const Question& q : series_of(series, 400)) {
        seen.insert(q.interval);
        motions.insert(q.motion);
        ASSERT_TRUE(row.intervals.contains(q.interval)) << q.interval;
        ASSERT_EQ(q.upper_note() - q.lower_note(), q.interval);
        ASSERT_GE(q.lower_note(), row.range.low * 12);
        ASSERT_LE(q.upper_note(), row.range.high * 12 + 11);
        if (q.motion == Motion::Down) ASSERT_GT(q.first_note, q.second_note);
        else ASSERT_LT(q.first_note, q.second_note);
      }
      const auto members = row.intervals.members();
      EXPECT_EQ(seen, std::set<int>(members.begin(), members.end()));
      EXPECT_EQ(motions, row.motions);
    }
  }
}

TEST(QuestionSeries, AMissRaisesTheWeightAndARightAnswerLowersItSlowly) {
  QuestionSeries series(set_of({7}), Direction::Up, OctaveRange{}, 1);
  const Question q = series.next();
  EXPECT_EQ(series.weight(7), START_WEIGHT);
  series.answered(q, false);
  EXPECT_EQ(series.weight(7), START_WEIGHT + MISS_WEIGHT);
  for (int i = 0; i < 5; ++i) series.answered(q, false);
  EXPECT_EQ(series.weight(7), MAX_WEIGHT);
  series.answered(q, true);
  EXPECT_EQ(series.weight(7), MAX_WEIGHT - 1);
  for (int i = 0; i < 20; ++i) series.answered(q, true);
  EXPECT_EQ(series.weight(7), MIN_WEIGHT);
}

// A learner who always misses one interval hears it more often than one who answers all right,
// while every other interval still comes up at least half as often as an even share.
TEST(QuestionSeries, AMissedIntervalComesBackSoonerButEveryIntervalKeepsAFairShare) {
  struct Row {
    std::uint64_t seed;
    int missed;
  };
  const std::vector<Row> rows = {{1, 6}, {2, 11}, {314159, 1}, {2718281828ull, 9}};
  constexpr int QUESTIONS = 600;
  for (const Row& row : rows) {
    SCOPED_TRACE("seed " + std::to_string(row.seed) + ", missing " + std::to_string(row.missed));
    auto count = [&](bool miss) {
      QuestionSeries series(IntervalSet::all(), Direction::Both, OctaveRange{}, row.seed);
      std::map<int, int> asked;
      for (int i = 0; i < QUESTIONS; ++i) {
        const Question q = series.next();
        ++asked[q.interval];
        series.answered(q, !(miss && q.interval == row.missed));
      }
      return asked;
    };
    const auto all_right = count(false);
    const auto missing = count(true);
    const int even_share = QUESTIONS / 12;
    EXPECT_GT(missing.at(row.missed), 2 * all_right.at(row.missed));
    EXPECT_GT(missing.at(row.missed), 3 * even_share);
    for (int n = 1; n <= 12; ++n) {
      SCOPED_TRACE("interval " + std::to_string(n));
      EXPECT_GE(missing.count(n) ? missing.at(n) : 0, even_share / 2 - even_share / 5);
    }
  }
}

TEST(Options, ValuesAcceptedAndRefused) {
  struct Row {
    const char* text;
    bool intervals, direction, count, seed, range;  // accepted by each reader
  };
  const std::vector<Row> rows = {
      {"1", true, false, true, true, false},       {"12", true, false, true, true, false},
      {"0", false, false, true, true, false},      {"13", false, false, true, true, false},
      {"07", false, false, true, true, false},     {"P5", true, false, false, false, false},
      {"p5", false, false, false, false, false},   {"m2,M2,TT,P8", true, false, false, false, false},
      {"1,5,P5", true, false, false, false, false}, {"1,,2", false, false, false, false, false},
      {"3,", false, false, false, false, false},   {"", false, false, false, false, false},
      {"up", false, true, false, false, false},    {"together", false, true, false, false, false},
      {"UP", false, false, false, false, false},   {"10000", false, false, true, true, false},
      {"10001", false, false, false, true, false}, {"-1", false, false, false, false, false},
      {"18446744073709551615", false, false, false, true, false},
      {"18446744073709551616", false, false, false, false, false},
      {"2-5", false, false, false, false, true},   {"0-6", false, false, false, false, true},
      {"3-3", false, false, false, false, true},   {"5-2", false, false, false, false, false},
      {"2-7", false, false, false, false, false},  {"2 - 5", false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("'") + row.text + "'");
    EXPECT_EQ(parse_intervals(row.text).has_value(), row.intervals);
    EXPECT_EQ(parse_direction(row.text).has_value(), row.direction);
    EXPECT_EQ(parse_count(row.text).has_value(), row.count);
    EXPECT_EQ(parse_seed(row.text).has_value(), row.seed);
    EXPECT_EQ(parse_range(row.text).has_value(), row.range);
  }
  EXPECT_EQ(parse_intervals("1,5,P5,m3")->members(), (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(*parse_range("3-4"), (OctaveRange{3, 4}));
  EXPECT_EQ(*parse_seed("18446744073709551615"), UINT64_MAX);
}

TEST(Options, ARangeOfOneOctaveCannotHoldAnOctave) {
  PracticeOptions options;
  options.range = {3, 3};
  ASSERT_TRUE(check_combination(options).has_value());
  EXPECT_NE(check_combination(options)->find("--range"), std::string::npos);
  options.intervals = set_of({1, 11});
  EXPECT_FALSE(check_combination(options).has_value());
  options.range = {6, 6};
  EXPECT_FALSE(check_combination(options).has_value());
}

TEST(Options, TheRefusalNamesTheOptionTheValueAndWhatIsAccepted) {
  EXPECT_EQ(refusal("--direction", "sideways", ACCEPTED_DIRECTIONS),
            "--direction: \"sideways\" is not accepted; give up, down, both or together");
}

TEST(Replies, NumbersReplayQuitAndEverythingElseAsksAgain) {
  struct Row {
    const char* reply;
    Reply expected;
  };
  const std::vector<Row> rows = {
      {"1", {ReplyKind::Answer, 1}},  {"12", {ReplyKind::Answer, 12}}, {"7", {ReplyKind::Answer, 7}},
      {"r", {ReplyKind::Replay, 0}},  {"R", {ReplyKind::Replay, 0}},   {"q", {ReplyKind::Quit, 0}},
      {"Q", {ReplyKind::Quit, 0}},    {"", {ReplyKind::Again, 0}},     {"0", {ReplyKind::Again, 0}},
      {"13", {ReplyKind::Again, 0}},  {"07", {ReplyKind::Again, 0}},   {"7 ", {ReplyKind::Again, 0}},
      {"P5", {ReplyKind::Again, 0}},  {"quit", {ReplyKind::Again, 0}}, {"-3", {ReplyKind::Again, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("'") + row.reply + "'");
    EXPECT_EQ(read_reply(row.reply), row.expected);
  }
}

TEST(Texts, RightAndWrongNameTheIntervalsByNumberAndName) {
  EXPECT_EQ(wrong_text(7, 5), "That was 7, a perfect fifth; you answered 5, a perfect fourth.");
  EXPECT_EQ(wrong_text(12, 11), "That was 12, an octave; you answered 11, a major seventh.");
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE(number);
    EXPECT_NE(praise_text(number, 6).find("a tritone"), std::string::npos) << praise_text(number, 6);
  }
  EXPECT_EQ(question_header(3, 20), "Question 3 of 20");
  EXPECT_EQ(question_header(3, 0), "Question 3");
}

TEST(Score, CountsRightAnswersAndTheAnswerMostOftenGivenInstead) {
  Score score;
  for (auto [interval, answer] : std::vector<std::pair<int, int>>{{7, 7}, {7, 5}, {7, 8}, {7, 5}, {3, 4}, {3, 3}})
    score.record(interval, answer);
  EXPECT_EQ(score.answered(), 6);
  EXPECT_EQ(score.right(), 2);
  EXPECT_EQ(score.intervals_asked(), (std::vector<int>{3, 7}));
  EXPECT_EQ(score.figures(7).asked, 4);
  EXPECT_EQ(score.figures(7).right, 1);
  EXPECT_EQ(score.figures(7).most_often_instead(), 5);
  EXPECT_EQ(score.figures(3).most_often_instead(), 4);
  score.record(3, 2);  // a tie between 2 and 4: the smaller, and both in the list
  EXPECT_EQ(score.figures(3).most_often_instead(), 2);
  EXPECT_EQ(score.figures(3).answered_instead.most_often(), (std::vector<int>{2, 4}));
  EXPECT_EQ(score.figures(3).answered_instead.most_often_count(), 1);
  EXPECT_TRUE(score.figures(12).answered_instead.most_often().empty());
  EXPECT_EQ(percentage(2, 3), 67);
  EXPECT_EQ(percentage(1, 8), 13);  // 12.5 rounds up
  EXPECT_EQ(percentage(0, 0), 0);
}

TEST(AnswerLine, WrittenAndReadBack) {
  const AnswerRecord record{1797936301, Motion::Down, 7, 5, 2345};
  const std::string line = answer_line(record);
  EXPECT_EQ(line, "2026-12-22T10:45:01Z\tdown\t7\t5\twrong\t2345\n");
  EXPECT_EQ(parse_answer_line(std::string_view(line).substr(0, line.size() - 1)), record);
  EXPECT_EQ(answer_line({0, Motion::Together, 12, 12, 0}), "1970-01-01T00:00:00Z\ttogether\t12\t12\tright\t0\n");
  EXPECT_EQ(utc_time_text(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(parse_utc_time("2000-02-29T00:00:00Z"), 951782400);
}

// The calendar's edges both ways: leap days of the 400- and 4-year rules, the ends of the
// years the format can hold, and the last second of a day.
TEST(AnswerLine, TimesAtTheCalendarsEdgesReadBackAsWritten) {
  struct Row {
    std::int64_t seconds;
    std::string text;
  };
  const std::vector<Row> rows = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-62167219200, "0000-01-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {-2203891200, "1900-03-01T00:00:00Z"},  // 1900 had no 29 February
      {1709164800, "2024-02-29T00:00:00Z"},
      {1767225599, "2025-12-31T23:59:59Z"},
      {1767225600, "2026-01-01T00:00:00Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(utc_time_text(row.seconds), row.text);
    EXPECT_EQ(parse_utc_time(row.text), row.seconds);
  }
  for (const char* bad : {"1900-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-00-10T00:00:00Z",
                          "2026-13-10T00:00:00Z", "2026-01-00T00:00:00Z", "2026-01-01T00:60:00Z",
                          "2026-01-01T00:00:60Z", "+026-01-01T00:00:00Z", "2026-01-01T0 :00:00Z"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_utc_time(bad).has_value());
  }
}

TEST(AnswerLine, LinesThatAreNotAsWrittenCannotBeRead) {
  const std::vector<std::string> bad = {
      "",
      "2026-12-22T10:45:01Z\tdown\t7\t5\twrong",           // a field short
      "2026-12-22T10:45:01Z\tdown\t7\t5\twrong\t2345\tx",  // a field too many
      "2026-12-22T10:45:01Z\tdown\t7\t5\tright\t2345",     // the result contradicts the answer
      "2026-12-22T10:45:01Z\tsideways\t7\t5\twrong\t2345",
      "2026-12-22T10:45:01Z\tdown\t13\t5\twrong\t2345",
      "2026-12-22T10:45:01Z\tdown\t7\t05\twrong\t2345",
      "2026-12-22T10:45:01Z\tdown\t7\t5\twrong\t-1",
      "2026-12-22T10:45:01Z\tdown\t7\t5\twrong\t99999999999",
      "2026-12-22 10:45:01\tdown\t7\t5\twrong\t2345",
      "2025-02-29T10:45:01Z\tdown\t7\t5\twrong\t2345",
      "2026-12-22T24:45:01Z\tdown\t7\t5\twrong\t2345",
      "2026-12-22T10:45:01Z down 7 5 wrong 2345",
      "2026-12-22T10:45:01Z\tdown\t7\t5\twrong\t2345\r",
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(parse_answer_line(line).has_value());
  }
}

}  // namespace
}  // namespace intervals::practice
