#pragma once
// The intervals of a practice by their number of half steps (1..12): the names the lesson's
// answer table gives them, and the short names a practice's --intervals option accepts.
#include <array>
#include <string>
#include <string_view>

#include "lesson/catalogue.hpp"

namespace intervals::practice {

inline constexpr int SMALLEST_INTERVAL = 1;
inline constexpr int LARGEST_INTERVAL = 12;

namespace names_detail {
// The name after "N = " in the answer table's cell for N, or "" when no cell names N.
constexpr std::string_view table_name(int half_steps) {
  for (const lesson::IntervalTableRow& row : lesson::INTERVAL_TABLE) {
    for (std::string_view cell : {row.at_start, row.at_second, row.at_third}) {
      int value = 0;
      std::size_t digits = 0;
      while (digits < cell.size() && cell[digits] >= '0' && cell[digits] <= '9')
        value = value * 10 + (cell[digits++] - '0');
      constexpr std::string_view SEPARATOR = " = ";
      if (digits > 0 && value == half_steps && cell.substr(digits).starts_with(SEPARATOR))
        return cell.substr(digits + SEPARATOR.size());
    }
  }
  return {};
}
}  // namespace names_detail

// "perfect fifth" for 7: the answer table's own words.
constexpr std::string_view interval_name(int half_steps) { return names_detail::table_name(half_steps); }

// "a perfect fifth", "an octave".
std::string interval_with_article(int half_steps);

// "7, a perfect fifth".
std::string numbered_interval(int half_steps);

// "7 = perfect fifth", as the answer table shows it.
std::string table_entry(int half_steps);

// Index half_steps - 1: minor and major seconds, thirds, sixths and sevenths, the perfect
// fourth, fifth and octave, and the tritone.
inline constexpr std::array<std::string_view, 12> SHORT_NAMES = {"m2", "M2", "m3", "M3", "P4", "TT",
                                                                 "P5", "m6", "M6", "m7", "M7", "P8"};

namespace names_detail {
constexpr bool every_interval_named() {
  for (int n = SMALLEST_INTERVAL; n <= LARGEST_INTERVAL; ++n)
    if (interval_name(n).empty()) return false;
  return true;
}
static_assert(every_interval_named(), "the answer table names every interval 1..12");
}  // namespace names_detail

}  // namespace intervals::practice
