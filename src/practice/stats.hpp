#pragma once
// The figures `intervals stats` shows, from the lines of the answers file: for each interval and
// direction, the answers and how many were right over all time and over the last seven days,
// and the answer most often given instead.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "practice/answer_line.hpp"

namespace intervals::practice {

inline constexpr std::int64_t RECENT_SECONDS = 7 * 86400;

struct StatsRow {
  int interval = 0;
  Motion motion = Motion::Up;
  int answers = 0;
  int right = 0;
  int recent_answers = 0;  // at most RECENT_SECONDS before now (or later than now)
  int recent_right = 0;
  int confusion = 0;  // the wrong answer given most often (smaller on a tie), 0: never wrong
  int confusion_count = 0;
};

class StatsCounter {
 public:
  explicit StatsCounter(std::int64_t now_unix_seconds) : now_(now_unix_seconds) {}
  // One line without its line feed. A line that cannot be read is counted and skipped.
  void add_line(std::string_view line);
  // A line known to be unreadable without reading it (one cut short before its line feed).
  void add_unreadable() { ++unreadable_; }
  // Rows with answers, by interval, then up, down, together.
  std::vector<StatsRow> rows() const;
  int unreadable() const { return unreadable_; }

 private:
  struct Cell {
    int answers = 0, right = 0, recent_answers = 0, recent_right = 0;
    std::array<int, LARGEST_INTERVAL + 1> instead{};
  };
  std::int64_t now_;
  int unreadable_ = 0;
  std::array<std::array<Cell, 3>, LARGEST_INTERVAL + 1> cells_{};  // [interval][motion]
};

// The table for standard output, then "2 lines could not be read." when any could not; with no
// readable line, "No answers yet." in place of the table.
std::string stats_report(const StatsCounter& counter);

}  // namespace intervals::practice
