// Reading keys through the console: poll_key, read_line with its waits, typed-ahead keys, and
// opening and closing the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console_fakes.hpp"

namespace intervals::console::testing {
namespace {

using PollKeyTest = ConsoleTest;

// Each case queues a single key and polls once. A character key comes back as one byte, any other
// key as NUL followed by its scan code, so a caller tells the two apart by length. Polling must
// also take the key out of the queue.
TEST_F(PollKeyTest, GivesOneCharacterOrNulAndTheScanCode) {
  struct Case {
    const char* name;
    Key key;
    // Results that begin with NUL are built with an explicit length. Built from the plain literal,
    // the string would stop at the first NUL and be empty, which is the answer for no key at all.
    std::string result;
  };
  const std::vector<Case> cases = {
      {"a letter", Key::character('a'), "a"},
      {"Ctrl-C", Key::character(3), "\x03"},
      {"Enter", Key::character(13), "\r"},
      {"code 255", Key::character(255), "\xff"},
      {"Up", Key::special_key(scan::UP), std::string("\0H", 2)},
      {"F10", Key::special_key(scan::F10), std::string("\0D", 2)},
      {"Ctrl+Break", Key::special_key(scan::BREAK), std::string("\0\0", 2)},
      {"a key with no PC code (the euro sign)", Key::special_key(scan::NO_CODE), std::string("\0\xff", 2)},
      {"Alt+2 as Esc and 2 stays Alt+2", [] {
         Key k = Key::special_key(121);
         // The kept character must not leak into the result: the poll still gives NUL and 'y',
         // which is scan code 121, and not Esc or '2'.
         k.after_esc = '2';
         return k;
       }(), std::string("\0y", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.keys().push(c.key);
    EXPECT_EQ(console.poll_key(), c.result);
    EXPECT_TRUE(console.keys().empty());
  }
  // Checked once after all the cases: polling neither waits, echoes the key nor shows the cursor.
  // Those belong to read_line.
  EXPECT_EQ(waiter.waits, 0);
  EXPECT_EQ(screen_text(state()), "");
  EXPECT_FALSE(state().cursor_visible);
}

// The empty string is the answer for no key. It can't be confused with Ctrl+Break, whose result is
// two NUL characters.
TEST_F(PollKeyTest, WithNoKeyReturnsTheEmptyStringWithoutWaiting) {
  EXPECT_EQ(console.poll_key(), "");
  EXPECT_FALSE(console.key_waiting());
  EXPECT_EQ(waiter.waits, 0);
}

TEST_F(PollKeyTest, TakesKeysThatHaveArrivedInTypingOrder) {
  waiter.arrive(keys_from("xy"));
  // Asking between the two arrivals must neither use up x and y nor let the later z overtake them.
  EXPECT_TRUE(console.key_waiting());
  waiter.arrive(keys_from("z"));
  EXPECT_EQ(console.poll_key(), "x");
  EXPECT_EQ(console.poll_key(), "y");
  EXPECT_EQ(console.poll_key(), "z");
  EXPECT_EQ(console.poll_key(), "");
}

// wait_any_key polls until a key comes: it takes exactly one, so an Enter typed after it is
// still there for the read_line that follows.
TEST_F(PollKeyTest, AWaitForAnyKeyLeavesTheNextKeyQueued) {
  waiter.arrive(keys_from("2\r"));
  std::string key;
  for (int polls = 0; key.empty() && polls < 3; ++polls) key = console.poll_key();  // bounded: never hangs
  EXPECT_EQ(key, "2");
  // The Enter left behind by the poll ends this line at once, so the reply is empty and only the
  // prompt is on the screen.
  EXPECT_EQ(console.read_line("", QuestionMark::Add), "");
  EXPECT_EQ(screen_text(state()), "?");
  EXPECT_EQ(cursor_of(state()), (Cursor{2, 1}));
}

using ReadLineTest = ConsoleTest;

TEST_F(ReadLineTest, WaitsForEachKeyWithTheCursorShown) {
  // Scripted keys are handed over during waits, unlike those given to arrive, which are there
  // beforehand. Three keys, Enter included, therefore make three waits.
  waiter.script(keys_from("42\r"));
  std::vector<bool> visible_while_waiting;
  std::vector<WaitFor> waits;
  // The cursor is sampled inside the wait because read_line hides it again before returning; a
  // check afterwards alone would not show that it had been visible.
  waiter.observe = [&](WaitFor what) {
    waits.push_back(what);
    visible_while_waiting.push_back(state().cursor_visible);
  };
  EXPECT_EQ(console.read_line("", QuestionMark::Add), "42");
  EXPECT_EQ(waits, (std::vector<WaitFor>{WaitFor::Line, WaitFor::Line, WaitFor::Line}));
  EXPECT_EQ(visible_while_waiting, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(state().cursor_visible);
  EXPECT_EQ(screen_text(state()), "? 42");
  EXPECT_EQ(cursor_of(state()), (Cursor{2, 1}));
}

TEST_F(ReadLineTest, TypedAheadKeysAreEchoedAfterThePromptAndEnterEndsAtOnce) {
  console.print_text("EXAMPLE # 3");
  console.print_newline();
  // The 7 already sits in the console's own queue while Enter is still with the waiter. read_line
  // has to use both sources, in that order, before it decides to wait.
  console.keys().push(Key::character('7'));
  waiter.arrive(keys_from("\r"));
  waiter.observe = [](WaitFor) { ADD_FAILURE() << "waited although the line was typed ahead"; };
  EXPECT_EQ(console.read_line("", QuestionMark::Add), "7");
  EXPECT_EQ(screen_text(state()), "EXAMPLE # 3\n? 7");
}

TEST_F(ReadLineTest, KeysAfterEnterStayForTheNextReader) {
  // The first read stops at the first Enter and the second takes y and its Enter, so q is left for
  // poll_key. Reading on past an Enter would make the second question lose its answer.
  waiter.arrive(keys_from("1\ry\rq"));
  EXPECT_EQ(console.read_line("", QuestionMark::Add), "1");
  EXPECT_EQ(console.read_line("(y/n)?", QuestionMark::Omit), "y");
  EXPECT_EQ(console.poll_key(), "q");
  EXPECT_EQ(screen_text(state()), "? 1\n(y/n)?y");
}

TEST_F(ReadLineTest, RepliesFollowTheReplyRule) {
  struct Case {
    std::string typed_text;
    std::string reply;
  };
  // Leading blanks go and trailing ones stay; a comma ends the reply; quotes are removed even when
  // the closing one is absent. Two backspaces turn 12 into nothing before the 3 is typed, and Esc
  // leaves no character in the reply.
  const std::vector<Case> cases = {
      {"  2", "2"}, {"2 ", "2 "}, {"2,3", "2"}, {"\"2\"", "2"}, {"\"2", "2"}, {"", ""}, {"   ", ""},
      {"12\b\b3", "3"}, {"\x1b" "4", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed [" + c.typed_text + "]");
    waiter.script(keys_from(c.typed_text + "\r"));
    EXPECT_EQ(console.read_line("", QuestionMark::Add), c.reply);
    // The console is shared by the cases, so a key left over here would become part of the next
    // reply.
    EXPECT_EQ(waiter.scripted_left(), 0u);
  }
}

// The surplus characters are dropped, but Enter must still end the line once it is full.
TEST_F(ReadLineTest, ALongLineGivesAtMost255Characters) {
  waiter.script(keys_from(std::string(300, 'a') + "\r"));
  EXPECT_EQ(console.read_line("", QuestionMark::Add), std::string(LINE_MAX, 'a'));
}

TEST_F(ReadLineTest, ABellInThePromptReachesTheTonePlayer) {
  waiter.script(keys_from("\r"));
  console.read_line("\a(y/n)?", QuestionMark::Omit);
  EXPECT_EQ(bell.rings, 1);
  EXPECT_EQ(screen_text(state()), "(y/n)?");
}

TEST(OpenConsole, TakesTheTerminalAsFoundAndCloseRestoresTheCursor) {
  struct Case {
    TerminalStart start;
    Cursor cursor;
  };
  // Row and column are brought into 1..25 and 1..80 separately: -5, 81 becomes 1, 80, and 30, 100
  // becomes 25, 80.
  const std::vector<Case> cases = {
      {{12, 40, true}, {12, 40}}, {{25, 80, false}, {25, 80}}, {{0, 0, true}, {1, 1}},
      {{30, 100, false}, {25, 80}}, {{-5, 81, true}, {1, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "terminal cursor at " << c.start.row << ", " << c.start.column
                                      << (c.start.cursor_visible ? " shown" : " hidden"));
    RecordingBell bell;
    ScriptedWaiter waiter;
    Console console{waiter, bell};
    // The screen and both flags are set up beforehand so that open_console has something to
    // change: it must switch the legend and cursor off yet leave the cells as they are.
    label_rows(console.state());
    console.state().legend_shown = true;
    console.state().cursor_visible = true;
    const auto before = console.state().cells;
    console.open_console(c.start);
    EXPECT_EQ(cursor_of(console.state()), c.cursor);
    EXPECT_FALSE(console.state().cursor_visible);
    EXPECT_FALSE(console.state().legend_shown);
    EXPECT_EQ(console.state().attribute, TEXT_ATTRIBUTE);
    EXPECT_EQ(console.state().cells, before);
    console.close_console();
    // Closing brings back the visibility the terminal started with, which is hidden in some cases,
    // and doesn't move the cursor or touch the cells.
    EXPECT_EQ(console.state().cursor_visible, c.start.cursor_visible);
    EXPECT_EQ(cursor_of(console.state()), c.cursor);
    EXPECT_EQ(console.state().cells, before);
  }
}

}  // namespace
}  // namespace intervals::console::testing
