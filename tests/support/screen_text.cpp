/*
 * Reduces rows of screen characters to text without trailing blanks, either joined for comparing
 * or numbered with the cursor for messages.
 */
#include "support/screen_text.hpp"

namespace intervals::test {

std::string trimmed(std::string_view row) {
  // A blank or empty row gives npos, which becomes length 0.
  const std::size_t end = row.find_last_not_of(' ');
  return std::string(row.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string screen_text(const std::vector<std::string>& rows) {
  // Only the tail is dropped, and blank rows between text stay as empty lines: "a", "", "b", ""
  // gives "a\n\nb".
  std::vector<std::string> kept;
  for (const std::string& row : rows) kept.push_back(trimmed(row));
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  std::string text;
  for (std::size_t i = 0; i < kept.size(); ++i) text += (i ? "\n" : "") + kept[i];
  return text;
}

std::string numbered_screen(const std::vector<std::string>& rows, int cursor_row, int cursor_column,
                            bool cursor_visible) {
  std::string all;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t r = i + 1;
    all += (r < 10 ? " " : "") + std::to_string(r) + "|" + trimmed(rows[i]) + "\n";
  }
  all += "cursor " + std::to_string(cursor_row) + "," + std::to_string(cursor_column) +
         (cursor_visible ? " shown" : " hidden") + "\n";
  return all;
}

}  // namespace intervals::test
