// A name quoted in a message: what a terminal would act on becomes \xNN, the rest stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/shown_text.hpp"

namespace intervals::control {
namespace {

// Runs a table of byte strings through shown_text and compares each result with the text expected.
// Control codes, DEL and bytes outside a well-formed UTF-8 character each become a backslash, an x
// and two uppercase hex digits. A backslash already in the name passes unchanged, so an escape
// byte and the four typed characters \x1B are shown alike.
TEST(ShownText, ControlBytesAndMalformedUtf8BecomeHexAndTheRestStays) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  // Literals are split before "2J" and "A" because a hex escape takes in every hex digit that
  // follows it. The NUL row gives its length, 3, since a plain literal would be cut at the NUL.
  const std::vector<Row> rows = {
      {"printable ASCII", "/home/a b/~x.tsv", "/home/a b/~x.tsv"},
      {"escape and a CSI", "a\x1b[2Jb", "a\\x1B[2Jb"},
      {"tab, line feed, carriage return, bell", "\t\n\r\a", "\\x09\\x0A\\x0D\\x07"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "\x7f", "\\x7F"},
      {"a backslash stays", "a\\x1B", "a\\x1B"},
      {"UTF-8 letters stay", "caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb5"},
      {"the first character past the C1 controls stays", "\xc2\xa0", "\xc2\xa0"},
      {"a C1 control as UTF-8 (CSI)", "\xc2\x9b" "2J", "\\xC2\\x9B2J"},
      {"a C1 control as a lone byte", "\x9b" "2J", "\\x9B2J"},
      {"a lone lead byte", "\xe9", "\\xE9"},
      {"a cut character at the end", "a\xe2\x99", "a\\xE2\\x99"},
      {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"the last code point stays", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"a lead byte followed by ASCII", "\xc3" "A", "\\xC3A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(shown_text(row.bytes), row.shown);
  }
}

}  // namespace
}  // namespace intervals::control
