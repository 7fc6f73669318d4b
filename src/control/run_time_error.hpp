#pragma once
// Run-time errors. A failing operation throws RunTimeError; only the program's start catches it,
// reports it through raise_error and ends. Nothing below the top of the program knows how the
// program ends.
#include <cstddef>
#include <cstdint>

namespace intervals {

// The numbers this system raises.
inline constexpr std::uint16_t ERROR_ILLEGAL_FUNCTION_CALL = 5;  // argument out of range or malformed
inline constexpr std::uint16_t ERROR_OVERFLOW = 6;
inline constexpr std::uint16_t ERROR_DIVISION_BY_ZERO = 11;
inline constexpr std::uint16_t ERROR_OUT_OF_STRING_SPACE = 14;

struct RunTimeError {
  std::uint16_t number;
  // For tools and diagnostics only (the learner's report shows just the number): a static
  // text saying why, and the 0-based index of the offending character in a music string.
  const char* reason = "";
  std::size_t position = 0;
};

[[noreturn]] inline void fail(std::uint16_t number, const char* reason = "", std::size_t position = 0) {
  throw RunTimeError{number, reason, position};
}

// For code that raises a numbered error directly; the program's start reports it (an arithmetic
// fault recorded earlier in the step takes precedence) and ends.
[[noreturn]] inline void raise_error(std::uint16_t number) { fail(number); }

}  // namespace intervals
