#pragma once
// A practice's replies and its score: what a typed reply means, the running score, and each
// interval's figures for the summary.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "practice/interval_names.hpp"

namespace intervals::practice {

enum class ReplyKind {
  Answer,  // a number of half steps, 1..24
  Replay,  // "r": the notes again
  Quit,    // "q": the series ends
  Again,   // empty or unknown: asked again, not counted
};

struct Reply {
  ReplyKind kind = ReplyKind::Again;
  int half_steps = 0;  // for Answer
  friend bool operator==(const Reply&, const Reply&) = default;
};

// `reply` as read_line returns it (the console's reply rule already applied). An answer is a
// number as the answer table writes it ("1" to "24", no leading zero, no sign, no blank) or a
// name (interval_from_name).
Reply read_reply(std::string_view reply);

struct IntervalFigures {
  int asked = 0;  // answered questions of this interval
  int right = 0;
  std::array<int, LARGEST_INTERVAL + 1> answered_instead{};  // wrong answers by half steps
  // The wrong answer given most often (the smaller one on a tie); 0 when never wrong.
  int most_often_instead() const;
};

class Score {
 public:
  void record(int interval, int answer);
  int answered() const { return answered_; }
  int right() const { return right_; }
  const IntervalFigures& figures(int half_steps) const { return figures_.at(static_cast<std::size_t>(half_steps)); }
  std::vector<int> intervals_asked() const;  // ascending

 private:
  int answered_ = 0;
  int right_ = 0;
  std::array<IntervalFigures, LARGEST_INTERVAL + 1> figures_{};
};

// right / asked as a whole percentage, a half rounded up; 0 for nothing asked.
int percentage(int right, int asked);

}  // namespace intervals::practice
