#include "practice/weights.hpp"

#include <algorithm>
#include <numeric>

namespace intervals::practice {

IntervalWeights::IntervalWeights(std::vector<int> chosen) : chosen_(std::move(chosen)) {
  for (int n : chosen_) weights_.at(static_cast<std::size_t>(n)) = START_WEIGHT;
}

int IntervalWeights::choose(Random& random) const {
  if (random.below(2) == 0) return chosen_[random.below(chosen_.size())];
  const int total = std::accumulate(weights_.begin(), weights_.end(), 0);
  auto pick = static_cast<int>(random.below(static_cast<std::uint64_t>(total)));
  for (int n : chosen_) {
    pick -= weights_[static_cast<std::size_t>(n)];
    if (pick < 0) return n;
  }
  return chosen_.back();  // not reached: the picks add up to the total
}

void IntervalWeights::answered(int interval, bool right) {
  int& w = weights_.at(static_cast<std::size_t>(interval));
  w = right ? std::max(MIN_WEIGHT, w - 1) : std::min(MAX_WEIGHT, w + MISS_WEIGHT);
}

}  // namespace intervals::practice
