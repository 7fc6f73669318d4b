// How a typed line becomes the reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/reply.hpp"

namespace intervals::console {
namespace {

TEST(ReplyFromLine, SkipsLeadingBlanksAndStopsAtACommaOrTheClosingQuote) {
  struct Case {
    std::string line;
    std::string reply;
  };
  // A quote counts only as the first character after the blanks. Commas and blanks inside it are
  // kept, text after the closing quote is dropped, and a missing closing quote takes the rest. In
  // 2"3" the quotes are plain text.
  const std::vector<Case> cases = {
      {"2", "2"},
      {"  2", "2"},
      {"2 ", "2 "},
      {"2,3", "2"},
      {"2 ,3", "2 "},
      {",3", ""},
      {"\"2\"", "2"},
      {"\"2", "2"},
      {"  \"2\",3", "2"},
      {"\"2,3\"", "2,3"},
      {"\" 2 \"x", " 2 "},
      {"\"\"", ""},
      {"2\"3\"", "2\"3\""},
      {"", ""},
      {"   ", ""},
      {"yes sir", "yes sir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line [" + c.line + "]");
    EXPECT_EQ(std::string(reply_from_line(c.line)), c.reply);
  }
}

}  // namespace
}  // namespace intervals::console
