#pragma once
// Keys from text: every byte is a character key with that code ('\r' Enter, '\b' Backspace,
// '\x1b' Esc).
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console_state.hpp"

namespace intervals::test {

inline std::vector<console::Key> keys_from(std::string_view text) {
  std::vector<console::Key> keys;
  for (char c : text) keys.push_back(console::Key::character(static_cast<std::uint8_t>(c)));
  return keys;
}

}  // namespace intervals::test
