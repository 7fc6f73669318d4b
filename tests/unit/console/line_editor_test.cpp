// The line editor fed one key at a time: prompt, echo, editing keys, the line limit, and where
// erasing lands when the echo wrapped or scrolled.
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/screen_writer.hpp"
#include "console_fakes.hpp"

namespace intervals::console::testing {
namespace {

using Rows = std::vector<std::pair<int, std::string>>;

// Strings key lists together in the order given, so a case can mix typed text with keys that have
// no character. An empty part adds nothing.
std::vector<Key> join(const std::vector<std::vector<Key>>& parts) {
  std::vector<Key> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
// Gives a single special key as a list, so that join can take it beside the output of keys_from.
std::vector<Key> special(std::uint8_t scan_code) { return {Key::special_key(scan_code)}; }

// Row r filled edge to edge with the letter 'a' + r - 1.
void fill_rows(ConsoleState& state) {
  // Each row gets its own letter, so a row that moved can be told from one that stayed: row 1
  // holds 'a', row 24 'x' and row 25 'y'.
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) state.at(r, c).code = static_cast<std::uint8_t>('a' + r - 1);
  }
}
// The text row r held before any scroll. After the text area has scrolled once, row 23 is expected
// to equal filled(24).
std::string filled(int r) { return std::string(SCREEN_COLUMNS, static_cast<char>('a' + r - 1)); }

// Members are built in the order they are declared: the writer takes the state and the bell, and
// the editor takes the writer, so this order must stay. The tests read the screen back from state,
// which the writer changes.
class LineEditorTest : public ::testing::Test {
 protected:
  // Gives the result of the last key only, and Editing for an empty list. A test that cares about
  // each key's result calls feed itself.
  EditResult feed_all(const std::vector<Key>& keys) {
    EditResult result = EditResult::Editing;
    for (Key k : keys) result = editor.feed(k);
    return result;
  }

  ConsoleState state;
  RecordingBell bell;
  ScreenWriter writer{state, bell};
  LineEditor editor{writer};
};

TEST_F(LineEditorTest, PromptIsWrittenWhereTheCursorStandsAndTheEchoFollows) {
  struct Case {
    const char* name;
    std::string prompt;
    QuestionMark question_mark;
    Cursor start;
    std::string typed_text;
    Rows rows;
    Cursor end;
  };
  // QuestionMark::Add puts "?" and a blank after the prompt. The blank shows only in the cursor
  // column: "Name? " is six characters, so the cursor ends in column 7. In the last case "(y/n"
  // fills columns 77 to 80, ")?" goes on in row 2, the typed y takes column 3 and the cursor stops
  // in column 4.
  const std::vector<Case> cases = {
      {"the empty prompt shows \"? \"", "", QuestionMark::Add, {1, 1}, "abc", {{1, "? abc"}}, {1, 6}},
      {"a prompt with the question mark", "Name", QuestionMark::Add, {1, 1}, "", {{1, "Name?"}}, {1, 7}},
      {"no question mark: the reply follows the prompt", "(y/n)?", QuestionMark::Omit, {1, 1}, "y",
       {{1, "(y/n)?y"}}, {1, 8}},
      {"the prompt is never moved to a new row first", "(y/n)?", QuestionMark::Omit, {1, 77}, "y",
       {{1, std::string(76, ' ') + "(y/n"}, {2, ")?y"}}, {2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning a new value clears the screen but keeps the same object, which is the one the
    // fixture's writer was given.
    state = ConsoleState{};
    state.row = c.start.row;
    state.column = c.start.column;
    LineEditor fresh{writer};
    fresh.begin(c.prompt, c.question_mark);
    for (Key k : keys_from(c.typed_text)) EXPECT_EQ(fresh.feed(k), EditResult::Editing);
    EXPECT_EQ(screen_text(state), screen_of(c.rows));
    EXPECT_EQ(cursor_of(state), c.end);
    EXPECT_EQ(fresh.line(), c.typed_text);
  }
}

TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string line;
    Rows rows;
    Cursor end;
  };
  // One character more than the line takes. Slices of it give the expected rows, so a lost or
  // doubled character at a wrap would show.
  const std::string d = digits(256);
  // Neither text nor editing keys: control codes, codes from 127 up, and special keys other than
  // Left. A case feeds them between a and b, so any that typed, erased or moved the cursor would
  // spoil the "ab".
  const std::vector<Key> ignored = {
      Key::character(9),   Key::character(3),          Key::character(1),          Key::character(31),
      Key::character(127), Key::character(128),        Key::character(255),        Key::special_key(scan::UP),
      Key::special_key(scan::RIGHT), Key::special_key(scan::DOWN), Key::special_key(scan::HOME),
      Key::special_key(scan::END),   Key::special_key(scan::DELETE), Key::special_key(scan::F1),
      Key::special_key(scan::BREAK), Key::special_key(scan::NO_CODE), Key::special_key(30),  // Alt+A by kitty
  };
  // Alt+character as Esc and the character (a multiplexer joins an Esc typed just before it).
  auto after_esc = [](std::uint8_t scan_code, char c) {
    Key k = Key::special_key(scan_code);
    // One key carries both meanings: the editor erases the line as for Esc, then types this
    // character. The scan code may be NO_CODE, so the character has to come from here.
    k.after_esc = static_cast<std::uint8_t>(c);
    return std::vector<Key>{k};
  };
  // The prompt "? " takes two columns, so row 1 has room for 78 typed characters. A full line of
  // 255 is 78 + 80 + 80 + 17, which leaves the cursor in row 4, column 18. The 78th character
  // fills column 80 and already moves the cursor to row 2, column 1, so a Backspace there must go
  // back up to row 1, column 80.
  const std::vector<Case> cases = {
      {"Backspace erases the last character", keys_from("abc\b"), "ab", {{1, "? ab"}}, {1, 5}},
      {"the Left arrow erases like Backspace", join({keys_from("abc"), special(scan::LEFT)}), "ab", {{1, "? ab"}}, {1, 5}},
      {"Backspace with nothing typed leaves the prompt", keys_from("\b\b"), "", {{1, "?"}}, {1, 3}},
      {"Backspace after erasing everything leaves the prompt", keys_from("a\b\b"), "", {{1, "?"}}, {1, 3}},
      {"Esc erases three characters back to the prompt", keys_from("abc\x1b"), "", {{1, "?"}}, {1, 3}},
      {"typing goes on after Esc", keys_from("abc\x1bxy"), "xy", {{1, "? xy"}}, {1, 5}},
      {"Esc then 2 in one: the line erased, then 2", join({keys_from("5"), after_esc(121, '2')}), "2", {{1, "? 2"}}, {1, 4}},
      {"Esc then a letter with no line yet", join({after_esc(30, 'A'), keys_from("b")}), "Ab", {{1, "? Ab"}}, {1, 5}},
      {"Esc then ! (no Alt code) is both too", join({keys_from("xy"), after_esc(scan::NO_CODE, '!')}), "!", {{1, "? !"}}, {1, 4}},
      {"the echo wraps past column 80", keys_from(d.substr(0, 80)), d.substr(0, 80),
       {{1, "? " + d.substr(0, 78)}, {2, d.substr(78, 2)}}, {2, 3}},
      {"Backspace at column 1 erases column 80 of the row above", keys_from(d.substr(0, 78) + "\b"), d.substr(0, 77),
       {{1, "? " + d.substr(0, 77)}}, {1, 80}},
      {"Backspace twice across the wrap", keys_from(d.substr(0, 79) + "\b\b"), d.substr(0, 77),
       {{1, "? " + d.substr(0, 77)}}, {1, 80}},
      {"every other key is ignored", join({keys_from("a"), ignored, keys_from("b")}), "ab", {{1, "? ab"}}, {1, 5}},
      {"the 256th character is dropped", keys_from(d), d.substr(0, 255),
       {{1, "? " + d.substr(0, 78)}, {2, d.substr(78, 80)}, {3, d.substr(158, 80)}, {4, d.substr(238, 17)}},
       {4, 18}},
      {"after a Backspace a full line takes a character again", keys_from(d + "\bz"), d.substr(0, 254) + "z",
       {{1, "? " + d.substr(0, 78)}, {2, d.substr(78, 80)}, {3, d.substr(158, 80)}, {4, d.substr(238, 16) + "z"}},
       {4, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = ConsoleState{};
    LineEditor fresh{writer};
    fresh.begin("", QuestionMark::Add);
    // None of these keys is Enter, so even a dropped or ignored key must leave the line open.
    for (Key k : c.keys) EXPECT_EQ(fresh.feed(k), EditResult::Editing);
    EXPECT_EQ(fresh.line(), c.line);
    EXPECT_EQ(screen_text(state), screen_of(c.rows));
    EXPECT_EQ(cursor_of(state), c.end);
    EXPECT_TRUE(state.cursor_visible);
  }
}

TEST_F(LineEditorTest, EnterEndsTheLineWithANewLineAndTheCursorHiddenAgain) {
  editor.begin("", QuestionMark::Add);
  EXPECT_TRUE(state.cursor_visible);
  // Both leading blanks and the text after the comma are typed on purpose: they stay in the line
  // and on the screen, but not in the reply.
  EXPECT_EQ(feed_all(keys_from("  42 ,x")), EditResult::Editing);
  EXPECT_EQ(editor.feed(Key::character(13)), EditResult::Done);
  EXPECT_FALSE(state.cursor_visible);
  EXPECT_EQ(cursor_of(state), (Cursor{2, 1}));
  EXPECT_EQ(screen_text(state), "?   42 ,x");
  // The reply skips the leading blanks and stops at the comma, keeping the blank before it, while
  // line() still holds all seven characters.
  EXPECT_EQ(editor.reply(), "42 ");
  // A key after the end belongs to whoever reads next: the finished line ignores it.
  EXPECT_EQ(editor.feed(Key::character('z')), EditResult::Done);
  EXPECT_EQ(editor.line(), "  42 ,x");
  EXPECT_EQ(screen_text(state), "?   42 ,x");
}

// The end of the line puts back the visibility found at begin; hiding the cursor in every case
// would fail here.
TEST_F(LineEditorTest, AShownCursorStaysShownAfterTheLine) {
  state.cursor_visible = true;
  editor.begin("", QuestionMark::Omit);
  editor.feed(Key::character(13));
  EXPECT_TRUE(state.cursor_visible);
}

TEST_F(LineEditorTest, AnEditorLeftBeforeEnterRestoresTheCursor) {
  {
    // The inner scope destroys the editor without an Enter, so the check after it sees what the
    // destructor did.
    LineEditor abandoned{writer};
    abandoned.begin("", QuestionMark::Add);
    EXPECT_TRUE(state.cursor_visible);
  }
  EXPECT_FALSE(state.cursor_visible);
}

TEST_F(LineEditorTest, ErasingFollowsTheEchoWhenItScrolledTheTextArea) {
  fill_rows(state);
  state.row = 24;
  state.column = 79;
  editor.begin("", QuestionMark::Omit);
  // The typing began in row 24, but its first two characters now stand in row 23. The editor's
  // idea of where the line started has to move up with them.
  feed_all(keys_from("abc"));  // a and b end row 24, which scrolls up; c starts the new row 24
  EXPECT_EQ(state.row_text(23), filled(24).substr(0, 78) + "ab");
  EXPECT_EQ(trimmed(state.row_text(24)), "c");
  feed_all(keys_from("\x1b"));
  // Back at the column where typing began, one row higher. Without following the scroll, Esc would
  // stop at row 24, column 79.
  EXPECT_EQ(cursor_of(state), (Cursor{23, 79}));
  // Erased cells become blanks; the letters that stood there before the typing do not come back.
  EXPECT_EQ(state.row_text(23), filled(24).substr(0, 78) + "  ");
  // Erasing does not undo the scroll: the old row 23 stays in row 22, and row 25 was never part of
  // the scrolled area.
  EXPECT_EQ(state.row_text(22), filled(23));
  EXPECT_EQ(trimmed(state.row_text(24)), "");
  EXPECT_EQ(state.row_text(25), filled(25));
}

// Typing that wraps out of row 25 continues on row 24 after a scroll; erasing must go back to the
// characters on row 25, not to column 80 of row 23, which holds other text.
TEST_F(LineEditorTest, ErasingGoesBackToRow25WhenTheTypingWrappedOutOfIt) {
  fill_rows(state);
  state.row = 25;
  state.column = 78;
  editor.begin("", QuestionMark::Omit);
  feed_all(keys_from("abc"));
  EXPECT_EQ(cursor_of(state), (Cursor{24, 1}));
  // The scroll leaves row 25 alone, so the three characters stay in columns 78 to 80 although the
  // cursor has gone to row 24.
  EXPECT_EQ(state.row_text(25), filled(25).substr(0, 77) + "abc");
  feed_all(keys_from("\b"));
  EXPECT_EQ(cursor_of(state), (Cursor{25, 80}));
  EXPECT_EQ(state.row_text(25), filled(25).substr(0, 77) + "ab ");
  // This is the old row 24, moved up by the scroll. A Backspace that simply took the row above the
  // cursor would have blanked its last column.
  EXPECT_EQ(state.row_text(23), filled(24));
  // Two characters are left, so Esc walks from column 80 back to column 78, where the typing
  // began.
  feed_all(keys_from("\x1b"));
  EXPECT_EQ(cursor_of(state), (Cursor{25, 78}));
  EXPECT_EQ(state.row_text(25), filled(25).substr(0, 77) + "   ");
  EXPECT_EQ(editor.line(), "");
}

}  // namespace
}  // namespace intervals::console::testing
