#include "practice/options.hpp"

#include "control/shown_text.hpp"

namespace intervals::practice {

namespace {

// Decimal digits only, no sign, no blank; at most `limit`.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t limit) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > limit / 10) return std::nullopt;
    value *= 10;
    if (digit > limit - value) return std::nullopt;
    value += digit;
  }
  return value;
}

std::optional<int> interval_item(std::string_view item) {
  for (std::size_t i = 0; i < SHORT_NAMES.size(); ++i)
    if (item == SHORT_NAMES[i]) return static_cast<int>(i) + 1;
  if (!item.empty() && item.front() == '0') return std::nullopt;
  const auto n = whole_number(item, LARGEST_INTERVAL);
  if (!n || *n < SMALLEST_INTERVAL) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

IntervalSet IntervalSet::all() {
  IntervalSet set;
  for (int n = SMALLEST_INTERVAL; n <= LARGEST_INTERVAL; ++n) set.add(n);
  return set;
}

std::vector<int> IntervalSet::members() const {
  std::vector<int> out;
  for (int n = SMALLEST_INTERVAL; n <= LARGEST_INTERVAL; ++n)
    if (contains(n)) out.push_back(n);
  return out;
}

std::optional<IntervalSet> parse_intervals(std::string_view text) {
  IntervalSet set;
  for (;;) {
    const std::size_t comma = text.find(',');
    const auto n = interval_item(text.substr(0, comma));
    if (!n) return std::nullopt;  // an empty item too: "", "1,,2", "3,"
    set.add(*n);
    if (comma == std::string_view::npos) return set;
    text.remove_prefix(comma + 1);
  }
}

std::optional<Direction> parse_direction(std::string_view text) {
  if (text == "up") return Direction::Up;
  if (text == "down") return Direction::Down;
  if (text == "both") return Direction::Both;
  if (text == "together") return Direction::Together;
  return std::nullopt;
}

std::optional<int> parse_count(std::string_view text) {
  const auto n = whole_number(text, MAX_COUNT);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<std::uint64_t> parse_seed(std::string_view text) { return whole_number(text, UINT64_MAX); }

std::optional<OctaveRange> parse_range(std::string_view text) {
  if (text.size() != 3 || text[1] != '-') return std::nullopt;
  const auto low = whole_number(text.substr(0, 1), MAX_OCTAVE_OF_RANGE);
  const auto high = whole_number(text.substr(2, 1), MAX_OCTAVE_OF_RANGE);
  if (!low || !high || *low > *high) return std::nullopt;
  return OctaveRange{static_cast<int>(*low), static_cast<int>(*high)};
}

std::string refusal(std::string_view option, std::string_view value, std::string_view accepted) {
  return std::string(option) + ": \"" + control::shown_text(value) + "\" is not accepted; give " + std::string(accepted);
}

std::optional<std::string> check_combination(const PracticeOptions& options) {
  const int widest = options.range.highest_note() - options.range.lowest_note();
  const std::vector<int> chosen = options.intervals.members();
  if (!chosen.empty() && chosen.back() > widest) {
    return "--range: \"" + std::to_string(options.range.low) + "-" + std::to_string(options.range.high) +
           "\" holds no interval of 12 half steps; give two octaves or more, or leave 12 out of --intervals";
  }
  return std::nullopt;
}

std::string_view direction_word(Motion motion) {
  switch (motion) {
    case Motion::Up: return "up";
    case Motion::Down: return "down";
    case Motion::Together: return "together";
  }
  return "";
}

std::optional<Motion> motion_from_word(std::string_view word) {
  for (Motion m : {Motion::Up, Motion::Down, Motion::Together})
    if (word == direction_word(m)) return m;
  return std::nullopt;
}

}  // namespace intervals::practice
