#pragma once
// How a typed line becomes the reply read_line returns.
#include <string_view>

namespace intervals::console {

// Leading blanks are skipped. A leading double quote takes the text up to the next double quote
// (or the end of the line); otherwise the reply runs up to the first comma (or the end). Blanks
// inside or at the end of the reply stay. Whatever follows the reply is dropped without a word.
// The result is a view into `line`.
std::string_view reply_from_line(std::string_view line);

}  // namespace intervals::console
