// Build-time checks of the catalogue's shape: a slip in a row breaks the build, not a lesson.
#include "lesson/catalogue.hpp"

namespace intervals::lesson {
namespace {

// Bytes outside ASCII fail whether char is signed or not: they are either negative, so below 32,
// or above 126. Empty text passes, which lets optional fields go through the same test.
constexpr bool is_printable(std::string_view text) {
  for (char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

// "EXAMPLE #" followed by the number in decimal, no blank after the "#".
constexpr bool header_names_number(const ExampleSpec& example) {
  constexpr std::string_view PREFIX = "EXAMPLE #";
  if (!example.header.starts_with(PREFIX)) return false;
  std::string_view digits = example.header.substr(PREFIX.size());
  if (digits.empty() || digits.front() == '0') return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    // "12" gives 1, then 1 * 10 + 2 = 12. A number too long for int overflows, which constant
    // evaluation rejects, so that also stops the build.
    value = value * 10 + (c - '0');
  }
  return value == example.number;
}

// Decimal digits without a leading zero, 1..12.
constexpr bool is_half_step_count(std::string_view answer) {
  // "0" and "07" fail here on their first digit; "13" gets through the loop and fails the range
  // test.
  if (answer.empty() || answer.size() > 2 || answer.front() == '0') return false;
  int value = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 12;
}

constexpr bool catalogue_is_well_formed() {
  int expected_number = 2;
  for (const ExampleSpec& example : EXAMPLE_CATALOGUE) {
    if (example.number != expected_number++) return false;
    if (!header_names_number(example)) return false;
    if (!is_half_step_count(example.answer)) return false;
    // retry_intro and retry_tune may be empty, since run_example skips them then.
    if (example.music.empty() || example.question.empty() || example.retry_text.empty() ||
        example.praise.empty())
      return false;
    for (std::string_view text : {example.header, example.music, example.answer, example.question,
                                  example.retry_intro, example.retry_tune, example.retry_text,
                                  example.praise}) {
      if (!is_printable(text)) return false;
    }
  }
  // The count starts at 2 and rises once per row, so 31 proves exactly 29 rows, numbered 2 to 30.
  return expected_number == 31;
}

static_assert(catalogue_is_well_formed());
// Example 1 is no catalogue row, so its answer is checked separately.
static_assert(is_half_step_count(GUIDED_EXAMPLE_ANSWER));

}  // namespace
}  // namespace intervals::lesson
