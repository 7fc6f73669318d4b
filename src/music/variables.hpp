#pragma once
// The program variables that music strings may name by reference (X for a string, "=" for a
// number). A reference is 5 bytes inside the text: a type byte and a 4-byte little-endian
// variable id. An id names an entry of this table, never a memory address, so a malformed or
// hostile string cannot read memory. The lesson registers nothing. Lesson thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace intervals::music {

// Type bytes of a reference.
inline constexpr std::uint8_t REFERENCE_INTEGER32 = 1;
inline constexpr std::uint8_t REFERENCE_INTEGER16 = 2;
inline constexpr std::uint8_t REFERENCE_STRING = 3;
inline constexpr std::uint8_t REFERENCE_SINGLE = 4;
inline constexpr std::uint8_t REFERENCE_DOUBLE = 8;
inline constexpr std::size_t REFERENCE_BYTES = 5;  // type byte + 4-byte id

constexpr bool is_numeric_reference_type(std::uint8_t type) {
  return type == REFERENCE_INTEGER32 || type == REFERENCE_INTEGER16 || type == REFERENCE_SINGLE ||
         type == REFERENCE_DOUBLE;
}

// The reference table of a program that registers no variables (the lesson).
struct NoReferences {
  constexpr std::optional<std::string_view> find_string(std::uint32_t) const { return std::nullopt; }
  constexpr std::optional<double> find_number(std::uint32_t) const { return std::nullopt; }
};

class VariableTable {
 public:
  // An id names one variable: registering it again, of either kind, replaces it. A string
  // found by find_string stays valid until the next registration or clear().
  void register_string(std::uint32_t id, std::string value) {
    numbers_.erase(id);
    strings_[id] = std::move(value);
  }
  void register_number(std::uint32_t id, double value) {
    strings_.erase(id);
    numbers_[id] = value;
  }
  void clear() {
    strings_.clear();
    numbers_.clear();
  }

  std::optional<std::string_view> find_string(std::uint32_t id) const {
    auto it = strings_.find(id);
    if (it == strings_.end()) return std::nullopt;
    return std::string_view(it->second);
  }
  std::optional<double> find_number(std::uint32_t id) const {
    auto it = numbers_.find(id);
    if (it == numbers_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::uint32_t, std::string> strings_;
  std::map<std::uint32_t, double> numbers_;
};

}  // namespace intervals::music
