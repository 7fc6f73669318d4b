#pragma once
// The question series: which interval comes next, which way its notes go and where they lie.
// Repeatable: the same seed and the same answers give the same series on every platform (the
// generator and every draw from it are defined here, not left to the standard library).
//
// Adaptive weighting with a fair share: half of the draws pick uniformly among the chosen
// intervals, the other half in proportion to each interval's weight. A miss raises the weight
// by MISS_WEIGHT (up to MAX_WEIGHT), a right answer lowers it by one (down to MIN_WEIGHT). Every
// chosen interval therefore keeps at least half of an even share, and one missed recently
// comes back sooner.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "practice/options.hpp"

namespace intervals::practice {

// splitmix64: a small generator with a full 2^64 period, the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in 0..bound - 1 (bound >= 1), without the bias of a plain modulo.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

// Notes are indices octave x 12 + semitone (0 = C of octave 0 .. 83 = B of octave 6).
struct Question {
  int interval = 0;  // half steps, 1..12
  Motion motion = Motion::Up;
  int first_note = 0;   // sounds first; for Together the lower note
  int second_note = 0;  // first_note +/- interval
  int lower_note() const { return first_note < second_note ? first_note : second_note; }
  int upper_note() const { return first_note < second_note ? second_note : first_note; }
  friend bool operator==(const Question&, const Question&) = default;
};

inline constexpr int START_WEIGHT = 2;
inline constexpr int MISS_WEIGHT = 4;
inline constexpr int MAX_WEIGHT = 12;
inline constexpr int MIN_WEIGHT = 1;

class QuestionSeries {
 public:
  // `intervals` is not empty and every member fits `range` (see check_combination).
  QuestionSeries(const IntervalSet& intervals, Direction direction, OctaveRange range, std::uint64_t seed);

  Question next();
  // The learner's answer to `question`: adjusts its interval's weight.
  void answered(const Question& question, bool right);
  int weight(int half_steps) const { return weights_.at(static_cast<std::size_t>(half_steps)); }

 private:
  int choose_interval();

  std::vector<int> chosen_;
  Direction direction_;
  OctaveRange range_;
  Random random_;
  std::array<int, LARGEST_INTERVAL + 1> weights_{};  // index = half steps
};

// The music string of a note index at the practice's note length: "o3c#".
std::string note_text(int note);
// The two notes one after the other, as a music string: "l2o3co3e".
std::string melodic_music(const Question& question);
// The divisor of a note index, from the player's pitch table.
std::uint16_t note_pitch(int note);

inline constexpr int NOTE_LENGTH = 2;  // half notes: one second each at the default tempo

}  // namespace intervals::practice
