#include "practice/questions.hpp"

#include <numeric>
#include <stdexcept>

#include "music/reader.hpp"

namespace intervals::practice {

std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t Random::below(std::uint64_t bound) {
  // Draws in the last incomplete block of `bound` values are thrown away and drawn again.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  for (;;) {
    const std::uint64_t x = next();
    if (x < limit) return x % bound;
  }
}

QuestionSeries::QuestionSeries(const IntervalSet& intervals, Direction direction, OctaveRange range,
                               std::uint64_t seed)
    : chosen_(intervals.members()), direction_(direction), range_(range), random_(seed) {
  if (chosen_.empty() || chosen_.back() > range_.highest_note() - range_.lowest_note())
    throw std::invalid_argument("no chosen interval, or one wider than the range");
  for (int n : chosen_) weights_[static_cast<std::size_t>(n)] = START_WEIGHT;
}

int QuestionSeries::choose_interval() {
  if (random_.below(2) == 0) return chosen_[random_.below(chosen_.size())];
  const int total = std::accumulate(weights_.begin(), weights_.end(), 0);
  auto pick = static_cast<int>(random_.below(static_cast<std::uint64_t>(total)));
  for (int n : chosen_) {
    pick -= weights_[static_cast<std::size_t>(n)];
    if (pick < 0) return n;
  }
  return chosen_.back();  // not reached: the picks add up to the total
}

Question QuestionSeries::next() {
  Question q;
  q.interval = choose_interval();
  switch (direction_) {
    case Direction::Up: q.motion = Motion::Up; break;
    case Direction::Down: q.motion = Motion::Down; break;
    case Direction::Together: q.motion = Motion::Together; break;
    case Direction::Both: q.motion = random_.below(2) == 0 ? Motion::Up : Motion::Down; break;
  }
  const int bottoms = range_.highest_note() - q.interval - range_.lowest_note() + 1;
  const int bottom = range_.lowest_note() + static_cast<int>(random_.below(static_cast<std::uint64_t>(bottoms)));
  q.first_note = q.motion == Motion::Down ? bottom + q.interval : bottom;
  q.second_note = q.motion == Motion::Down ? bottom : bottom + q.interval;
  return q;
}

void QuestionSeries::answered(const Question& question, bool right) {
  int& w = weights_.at(static_cast<std::size_t>(question.interval));
  w = right ? std::max(MIN_WEIGHT, w - 1) : std::min(MAX_WEIGHT, w + MISS_WEIGHT);
}

std::string note_text(int note) {
  static constexpr std::array<const char*, 12> LETTERS = {"c", "c#", "d", "d#", "e", "f",
                                                           "f#", "g", "g#", "a", "a#", "b"};
  return "o" + std::to_string(note / 12) + LETTERS[static_cast<std::size_t>(note % 12)];
}

std::string melodic_music(const Question& question) {
  return "l" + std::to_string(NOTE_LENGTH) + note_text(question.first_note) + note_text(question.second_note);
}

std::uint16_t note_pitch(int note) { return music::note_divisor(note % 12, note / 12); }

}  // namespace intervals::practice
