#pragma once
// Rounding of real numbers to whole ones as the run-time rounds them: to the nearest, a half to
// the even neighbour, whatever the rounding mode of the floating-point environment.
#include <cstdint>

namespace intervals {

// x must be within 0..2^32 - 1 (the callers check their ranges first).
constexpr std::uint32_t round_half_even(double x) {
  auto whole = static_cast<std::uint32_t>(x);  // truncation is floor for x >= 0
  const double fraction = x - static_cast<double>(whole);
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  return whole;
}

}  // namespace intervals
