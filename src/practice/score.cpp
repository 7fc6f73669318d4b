#include "practice/score.hpp"

namespace intervals::practice {

Reply read_reply(std::string_view reply) {
  if (reply == "r" || reply == "R") return {ReplyKind::Replay, 0};
  if (reply == "q" || reply == "Q") return {ReplyKind::Quit, 0};
  if (const auto n = interval_as_written(reply)) return {ReplyKind::Answer, *n};
  if (const auto n = interval_from_name(reply)) return {ReplyKind::Answer, *n};
  return {ReplyKind::Again, 0};
}

int IntervalFigures::most_often_instead() const {
  int best = 0;
  for (int n = SMALLEST_INTERVAL; n <= LARGEST_INTERVAL; ++n)
    if (answered_instead[static_cast<std::size_t>(n)] > answered_instead[static_cast<std::size_t>(best)]) best = n;
  return best;
}

void Score::record(int interval, int answer) {
  IntervalFigures& f = figures_.at(static_cast<std::size_t>(interval));
  ++answered_;
  ++f.asked;
  if (answer == interval) {
    ++right_;
    ++f.right;
  } else {
    ++f.answered_instead.at(static_cast<std::size_t>(answer));
  }
}

std::vector<int> Score::intervals_asked() const {
  std::vector<int> out;
  for (int n = SMALLEST_INTERVAL; n <= LARGEST_INTERVAL; ++n)
    if (figures(n).asked > 0) out.push_back(n);
  return out;
}

int percentage(int right, int asked) { return asked == 0 ? 0 : (200 * right + asked) / (2 * asked); }

}  // namespace intervals::practice
