#include "practice/interval_names.hpp"

#include <utility>

#include "control/decimal.hpp"
#include "lesson/catalogue.hpp"

namespace intervals::practice {

namespace {

// 13..24: an octave above 1..12.
constexpr std::array<std::string_view, LARGEST_INTERVAL - LARGEST_SIMPLE_INTERVAL> COMPOUND_NAMES = {
    "minor ninth",      "major ninth",      "minor tenth",      "major tenth",
    "perfect eleventh", "augmented eleventh", "perfect twelfth", "minor thirteenth",
    "major thirteenth", "minor fourteenth", "major fourteenth", "double octave"};

// Names beside SHORT_NAMES for the same intervals.
constexpr std::array<std::pair<std::string_view, int>, 3> OTHER_NAMES = {{{"A4", 6}, {"d5", 6}, {"d12", 18}}};

// The name after "N = " in the answer table's cell for N, or "" when no cell names N.
std::string_view table_name(int half_steps) {
  constexpr std::string_view SEPARATOR = " = ";
  for (const lesson::IntervalTableRow& row : lesson::INTERVAL_TABLE) {
    for (std::string_view cell : {row.at_start, row.at_second, row.at_third}) {
      const std::size_t at = cell.find(SEPARATOR);
      if (at == std::string_view::npos) continue;
      if (interval_as_written(cell.substr(0, at)) == half_steps) return cell.substr(at + SEPARATOR.size());
    }
  }
  return {};
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// m and M are minor and major; every other letter may be given in either case.
bool same_name(std::string_view given, std::string_view name) {
  if (given.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool quality = i == 0 && (name[0] == 'm' || name[0] == 'M');
    if (quality ? given[i] != name[i] : lower(given[i]) != lower(name[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view interval_name(int half_steps) {
  if (half_steps >= SMALLEST_INTERVAL && half_steps <= LARGEST_SIMPLE_INTERVAL) return table_name(half_steps);
  if (half_steps > LARGEST_SIMPLE_INTERVAL && half_steps <= LARGEST_INTERVAL)
    return COMPOUND_NAMES[static_cast<std::size_t>(half_steps - LARGEST_SIMPLE_INTERVAL - 1)];
  return {};
}

std::string interval_with_article(int half_steps) {
  const std::string_view name = interval_name(half_steps);
  const bool vowel = !name.empty() && std::string_view("aeiou").find(name.front()) != std::string_view::npos;
  return std::string(vowel ? "an " : "a ") + std::string(name);
}

std::string numbered_interval(int half_steps) {
  return std::to_string(half_steps) + ", " + interval_with_article(half_steps);
}

std::string table_entry(int half_steps) {
  return std::to_string(half_steps) + " = " + std::string(interval_name(half_steps));
}

std::optional<int> interval_from_name(std::string_view name) {
  for (std::size_t i = 0; i < SHORT_NAMES.size(); ++i)
    if (same_name(name, SHORT_NAMES[i])) return static_cast<int>(i) + 1;
  for (const auto& [other, half_steps] : OTHER_NAMES)
    if (same_name(name, other)) return half_steps;
  return std::nullopt;
}

std::optional<int> interval_as_written(std::string_view text) {
  return control::read_decimal(text, SMALLEST_INTERVAL, LARGEST_INTERVAL, control::LeadingZeros::Refused);
}

}  // namespace intervals::practice
