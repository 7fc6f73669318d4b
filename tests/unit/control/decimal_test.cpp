/*
 * Checks that read_decimal gives a number only when the whole text is digits and the value lies
 * within the bounds, ends included, and gives nullopt otherwise.
 */
#include "control/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace intervals::control {
namespace {

// The zeros setting matters for texts such as "07": Allowed reads "007" as 7, while Refused gives
// nullopt.
struct DecimalCase {
  std::string text;
  LeadingZeros zeros;
  std::optional<int> expected;
};

TEST(ReadDecimal, TakesOnlyWholeDigitStringsWithinTheBounds) {
  const DecimalCase cases[] = {
      {"7", LeadingZeros::Allowed, 7},
      {"1", LeadingZeros::Allowed, 1},
      {"64", LeadingZeros::Allowed, 64},
      {"0", LeadingZeros::Allowed, std::nullopt},    // below the bound
      {"65", LeadingZeros::Allowed, std::nullopt},   // above it
      {"007", LeadingZeros::Allowed, 7},
      {"07", LeadingZeros::Refused, std::nullopt},
      {"", LeadingZeros::Allowed, std::nullopt},
      {"+7", LeadingZeros::Allowed, std::nullopt},
      {"-7", LeadingZeros::Allowed, std::nullopt},
      {" 7", LeadingZeros::Allowed, std::nullopt},
      {"7 ", LeadingZeros::Allowed, std::nullopt},
      {"7x", LeadingZeros::Allowed, std::nullopt},
      {"0x7", LeadingZeros::Allowed, std::nullopt},
      {"99999999999999999999999", LeadingZeros::Allowed, std::nullopt},  // overflows int
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("\"" + row.text + "\"");
    EXPECT_EQ(read_decimal<int>(row.text, 1, 64, row.zeros), row.expected);
  }
}

TEST(ReadDecimal, ReachesTheEndsOfAWideType) {
  EXPECT_EQ(read_decimal<std::uint64_t>("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  // One more than the largest 64-bit value. Wrapping round would give 0, which lies within these
  // bounds, so the overflow itself must be noticed while reading the digits.
  EXPECT_EQ(read_decimal<std::uint64_t>("18446744073709551616", 0, UINT64_MAX), std::nullopt);
  EXPECT_EQ(read_decimal<std::uint64_t>("0", 0, 10), 0u);
}

}  // namespace
}  // namespace intervals::control
