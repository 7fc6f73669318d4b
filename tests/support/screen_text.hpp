#pragma once
// Screens as text, the one form every suite compares and prints: rows of characters, trailing
// blanks removed.
#include <string>
#include <string_view>
#include <vector>

namespace intervals::test {

// `row` without its trailing blanks.
std::string trimmed(std::string_view row);

// The rows trimmed and joined by newlines, trailing empty rows left off: an entirely blank
// screen is "". For comparing whole screens.
std::string screen_text(const std::vector<std::string>& rows);

// Every row numbered (" 1|text"), then the cursor ("cursor 5,1 shown"): for failure messages.
std::string numbered_screen(const std::vector<std::string>& rows, int cursor_row, int cursor_column,
                            bool cursor_visible);

}  // namespace intervals::test
