#pragma once
// The one reader of decimal numbers typed by a person or kept in a file: digits only (no sign,
// no blank, no "0x"), the whole text, within [low, high]. std::from_chars does the arithmetic,
// so an overflow is a refusal rather than a wrapped value.
#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace intervals::control {

// Whether a leading zero may stand before other digits ("07"): a fixed-width field of a file
// has them; a name-like number (an interval's "7") may refuse them.
enum class LeadingZeros { Refused, Allowed };

template <std::integral T>
std::optional<T> read_decimal(std::string_view text, T low, T high,
                              LeadingZeros zeros = LeadingZeros::Allowed) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  if (zeros == LeadingZeros::Refused && text.size() > 1 && text.front() == '0') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace intervals::control
