#include "practice/interval_names.hpp"

namespace intervals::practice {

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

}  // namespace intervals::practice
