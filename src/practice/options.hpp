#pragma once
// What a practice is asked to do, and the option values that say it. The values are read here
// (pure); the command line around them is the program's.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "practice/interval_names.hpp"

namespace intervals::practice {

// The way the two notes of the questions go.
enum class Direction { Up, Down, Both, Together };

// The way one question's notes go: Both gives Up or Down question by question.
enum class Motion { Up, Down, Together };

// A set of intervals by half steps, 1..12.
class IntervalSet {
 public:
  static IntervalSet all();
  void add(int half_steps) { chosen_.at(static_cast<std::size_t>(half_steps)) = true; }
  bool contains(int half_steps) const {
    return half_steps >= SMALLEST_INTERVAL && half_steps <= LARGEST_INTERVAL &&
           chosen_[static_cast<std::size_t>(half_steps)];
  }
  std::vector<int> members() const;  // ascending
  bool empty() const { return members().empty(); }
  friend bool operator==(const IntervalSet&, const IntervalSet&) = default;

 private:
  std::array<bool, LARGEST_INTERVAL + 1> chosen_{};  // index = half steps; [0] unused
};

// Octaves of the music strings (0..6); both notes of every question lie in octaves low..high.
struct OctaveRange {
  int low = 2;
  int high = 5;
  int lowest_note() const { return low * 12; }        // C of `low`, as a note index octave x 12 + semitone
  int highest_note() const { return high * 12 + 11; }  // B of `high`
  friend bool operator==(const OctaveRange&, const OctaveRange&) = default;
};

inline constexpr int DEFAULT_COUNT = 20;
inline constexpr int MAX_COUNT = 10000;  // questions in one series; 0 = until the learner quits
inline constexpr int MAX_OCTAVE_OF_RANGE = 6;
// Quarter notes a minute of the practice's notes; the default is the player's own.
inline constexpr int DEFAULT_TEMPO = 120;
inline constexpr int MIN_PRACTICE_TEMPO = 40, MAX_PRACTICE_TEMPO = 240;

struct PracticeOptions {
  IntervalSet intervals = IntervalSet::all();
  Direction direction = Direction::Both;
  int count = DEFAULT_COUNT;
  std::optional<std::uint64_t> seed;  // none: the program picks one
  OctaveRange range;
  bool save = true;  // append each answer to the answers file
  int tempo = DEFAULT_TEMPO;  // of the notes; the pauses between them keep their lengths
};

// The accepted values, as a refusal names them.
inline constexpr std::string_view ACCEPTED_INTERVALS =
    "numbers 1 to 12 and/or names m2 M2 m3 M3 P4 TT P5 m6 M6 m7 M7 P8, comma-separated";
inline constexpr std::string_view ACCEPTED_DIRECTIONS = "up, down, both or together";
inline constexpr std::string_view ACCEPTED_COUNTS = "a whole number 0 to 10000 (0: until you quit)";
inline constexpr std::string_view ACCEPTED_SEEDS = "a whole number 0 to 18446744073709551615";
inline constexpr std::string_view ACCEPTED_TEMPOS = "a whole number 40 to 240 (quarter notes a minute)";
inline constexpr std::string_view ACCEPTED_RANGES = "LOW-HIGH, octaves 0 to 6 with LOW not above HIGH";

// Each reads one option's value exactly (no blanks, no signs); nothing when it is not accepted.
std::optional<IntervalSet> parse_intervals(std::string_view text);
std::optional<Direction> parse_direction(std::string_view text);
std::optional<int> parse_count(std::string_view text);
std::optional<std::uint64_t> parse_seed(std::string_view text);
std::optional<OctaveRange> parse_range(std::string_view text);
std::optional<int> parse_tempo(std::string_view text);

// The one line refusing a value: `--direction: "sideways" is not accepted; give up, down, ...`.
std::string refusal(std::string_view option, std::string_view value, std::string_view accepted);

// Values that are each accepted but cannot go together: a range of one octave holds no octave
// interval. The refusal line, or nothing.
std::optional<std::string> check_combination(const PracticeOptions& options);

std::string_view direction_word(Motion motion);  // "up", "down", "together"
std::optional<Motion> motion_from_word(std::string_view word);

}  // namespace intervals::practice
