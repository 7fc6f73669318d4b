#include "practice/stats.hpp"

#include "practice/score.hpp"

namespace intervals::practice {

namespace {

constexpr std::array<Motion, 3> MOTIONS = {Motion::Up, Motion::Down, Motion::Together};

std::string left(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string right_aligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Columns: the interval, the direction, then answers and the share right twice, then the
// confusion; the widest row ("10 = minor seventh  together ... 12 = octave (99)") fits 80.
constexpr std::size_t INTERVAL_WIDTH = 19, DIRECTION_WIDTH = 9, COUNT_WIDTH = 7, SHARE_WIDTH = 7;

// "7 = perfect fifth"; beyond the octave by the short name, "19 = P12", so that the widest row
// still fits 80 columns.
std::string interval_label(int half_steps) {
  if (half_steps <= LARGEST_SIMPLE_INTERVAL) return table_entry(half_steps);
  return std::to_string(half_steps) + " = " + std::string(SHORT_NAMES[static_cast<std::size_t>(half_steps - 1)]);
}

std::string answers_and_accuracy(int answers, int right) {
  return right_aligned(std::to_string(answers), COUNT_WIDTH) +
         right_aligned(answers == 0 ? "-" : std::to_string(percentage(right, answers)) + "%", SHARE_WIDTH);
}

}  // namespace

void StatsCounter::add_line(std::string_view line) {
  const auto record = parse_answer_line(line);
  if (!record) {
    ++unreadable_;
    return;
  }
  Cell& cell = cells_[static_cast<std::size_t>(record->interval)][static_cast<std::size_t>(record->motion)];
  const bool recent = record->unix_seconds >= now_ - RECENT_SECONDS;
  ++cell.answers;
  if (recent) ++cell.recent_answers;
  if (record->right()) {
    ++cell.right;
    if (recent) ++cell.recent_right;
  } else {
    ++cell.instead[static_cast<std::size_t>(record->answer)];
  }
}

std::vector<StatsRow> StatsCounter::rows() const {
  std::vector<StatsRow> out;
  for (int n = SMALLEST_INTERVAL; n <= LARGEST_INTERVAL; ++n) {
    for (Motion m : MOTIONS) {
      const Cell& c = cells_[static_cast<std::size_t>(n)][static_cast<std::size_t>(m)];
      if (c.answers == 0) continue;
      StatsRow row{n, m, c.answers, c.right, c.recent_answers, c.recent_right, 0, 0};
      for (int a = SMALLEST_INTERVAL; a <= LARGEST_INTERVAL; ++a) {
        if (c.instead[static_cast<std::size_t>(a)] > row.confusion_count) {
          row.confusion = a;
          row.confusion_count = c.instead[static_cast<std::size_t>(a)];
        }
      }
      out.push_back(row);
    }
  }
  return out;
}

std::string stats_report(const StatsCounter& counter) {
  const std::vector<StatsRow> rows = counter.rows();
  std::string text;
  if (rows.empty()) {
    text = "No answers yet.\n";
  } else {
    const std::string figures = right_aligned("asked", COUNT_WIDTH) + right_aligned("right", SHARE_WIDTH);
    text += left("Interval", INTERVAL_WIDTH) + left("Direction", DIRECTION_WIDTH) +
            right_aligned("All time", COUNT_WIDTH + SHARE_WIDTH) +
            right_aligned("Last 7 days", COUNT_WIDTH + SHARE_WIDTH) + " Most often instead\n";
    text += left("", INTERVAL_WIDTH + DIRECTION_WIDTH) + figures + figures + "\n";
    for (const StatsRow& r : rows) {
      std::string line = left(interval_label(r.interval), INTERVAL_WIDTH) +
                         left(std::string(direction_word(r.motion)), DIRECTION_WIDTH) +
                         answers_and_accuracy(r.answers, r.right) +
                         answers_and_accuracy(r.recent_answers, r.recent_right) + " ";
      line += r.confusion == 0 ? "-" : interval_label(r.confusion) + " (" + std::to_string(r.confusion_count) + ")";
      text += line + "\n";
    }
  }
  const int bad = counter.unreadable();
  if (bad > 0) text += std::to_string(bad) + (bad == 1 ? " line" : " lines") + " could not be read.\n";
  return text;
}

}  // namespace intervals::practice
