// The real platform's notices: the sound one only while the tones are silent, the size one only
// while the terminal is smaller than 80x25 in either direction.
#include <gtest/gtest.h>

#include <vector>

#include "app/notices.hpp"

namespace intervals::test {
namespace {

TEST(Notices, EachShowsOnlyWhileItsCauseLasts) {
  struct Case {
    bool silent;
    console::TerminalSize size;
    bool sound_notice, size_notice;
  };
  const std::vector<Case> cases = {
      {false, {25, 80}, false, false}, {true, {25, 80}, true, false},  {false, {24, 80}, false, true},
      {false, {25, 79}, false, true},  {true, {10, 40}, true, true},   {false, {50, 200}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.rows) + "x" + std::to_string(c.size.columns) + (c.silent ? " silent" : ""));
    const console::Overlays o = notices(c.silent, c.size);
    EXPECT_EQ(o.blank_row_25, c.sound_notice ? NO_SOUND_NOTICE : "");
    EXPECT_EQ(o.last_terminal_row, c.size_notice ? SMALL_TERMINAL_NOTICE : "");
  }
}

}  // namespace
}  // namespace intervals::test
