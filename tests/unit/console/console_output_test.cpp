// The teletype: print_text's fit rule, wrapping, new lines and scrolling, tab_to, locate,
// control codes, clearing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console_fakes.hpp"
#include "control/run_time_error.hpp"

namespace intervals::console::testing {
namespace {

using Rows = std::vector<std::pair<int, std::string>>;

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The labelled screen of label_rows after rows 1..24 scrolled up by one: row 25 unchanged.
std::string labelled_after_one_scroll() {
  // Row r now carries the label of the row below it: row 1 reads "row 2" and row 23 reads "row
  // 24". Row 24 is left out of the list because scrolling blanked it.
  Rows rows;
  for (int r = 1; r <= 23; ++r) rows.push_back({r, "row " + std::to_string(r + 1)});
  rows.push_back({25, "row 25"});
  return screen_of(rows);
}

using PrintTextTest = ConsoleTest;

// A text that doesn't fit in the rest of its row starts on a new one. From column 70, 11
// characters end exactly in column 80 and stay; 12 would need column 81 and move down whole. The
// same rule applies at column 1, so 81 characters leave their first row empty before they wrap.
TEST_F(PrintTextTest, FitsWrapsAndMovesToANewRow) {
  struct Case {
    const char* name;
    Cursor start;
    std::string text;
    Cursor end;
    // Only rows with text are listed; a row not named here is expected to be blank.
    Rows rows;
  };
  // Too long for row 1, the text starts on row 2 and is cut at 80 and 160. The last 10 characters
  // land on row 4 and leave the cursor in column 11.
  const std::string d170 = digits(170);
  const std::vector<Case> cases = {
      {"80 characters at column 1 fill the row", {1, 1}, digits(80), {2, 1}, {{1, digits(80)}}},
      {"81 characters at column 1 leave the row empty", {1, 1}, digits(81), {3, 2}, {{2, digits(80)}, {3, "0"}}},
      {"170 characters wrap twice", {1, 1}, d170, {4, 11},
       {{2, d170.substr(0, 80)}, {3, d170.substr(80, 80)}, {4, d170.substr(160)}}},
      {"11 characters at column 70 end in column 80", {1, 70}, "abcdefghijk", {2, 1}, {{1, spaces(69) + "abcdefghijk"}}},
      {"12 characters at column 70 start on the next row", {1, 70}, "abcdefghijkl", {2, 13}, {{2, "abcdefghijkl"}}},
      {"the empty text at column 80 writes nothing", {1, 80}, "", {1, 80}, {}},
      {"a fitting text continues the row", {3, 5}, "ab", {3, 7}, {{3, spaces(4) + "ab"}}},
      {"the fit rule on row 25 goes to row 24", {25, 75}, "abcdefgh", {24, 9}, {{24, "abcdefgh"}}},
      {"81 characters at row 24 scroll twice", {24, 1}, digits(81), {24, 2}, {{23, digits(80)}, {24, "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the scrolled and the written rows of the previous case have to go, since the whole
    // screen is compared.
    console.clear_screen();
    put_cursor(c.start.row, c.start.column);
    console.print_text(c.text);
    EXPECT_EQ(cursor_of(state()), c.end);
    EXPECT_EQ(screen_text(state()), screen_of(c.rows));
  }
}

TEST_F(PrintTextTest, NewlineAfterAFullRowLeavesAnEmptyRow) {
  console.print_text(digits(80));
  // Filling the row has already moved the cursor to row 2, column 1. The empty text changes
  // nothing there, so the new line goes on to row 3 and row 2 stays blank.
  console.print_text("");
  console.print_newline();
  console.print_text("x");
  EXPECT_EQ(screen_text(state()), screen_of({{1, digits(80)}, {3, "x"}}));
  EXPECT_EQ(cursor_of(state()), (Cursor{3, 2}));
}

// Rows 1 to 24 are the scrolling text area and row 25 lies outside it. A new line from row 24 or
// 25 ends at row 24, column 1 after one scroll; from a higher row it only steps down.
TEST_F(PrintTextTest, NewlineStepsDownOrScrollsRowsOneTo24Only) {
  struct Case {
    const char* name;
    Cursor start;
    Cursor end;
    bool scrolls;
  };
  const std::vector<Case> cases = {
      {"row 10 steps down", {10, 33}, {11, 1}, false},
      {"row 23 steps down", {23, 1}, {24, 1}, false},
      {"row 24 scrolls", {24, 7}, {24, 1}, true},
      {"row 25 goes to row 24 and scrolls", {25, 80}, {24, 1}, true},
  };
  // The labels get an attribute other than the one expected in the row that scrolls in, so the
  // test can see that this row is newly blanked in TEXT_ATTRIBUTE.
  const std::uint8_t OTHER_ATTRIBUTE = 0x70;
  ConsoleState labelled;
  label_rows(labelled, OTHER_ATTRIBUTE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A scrolling case leaves shifted rows behind, so the labels are written afresh each time.
    label_rows(state(), OTHER_ATTRIBUTE);
    put_cursor(c.start.row, c.start.column);
    console.print_newline();
    EXPECT_EQ(cursor_of(state()), c.end);
    if (!c.scrolls) {
      EXPECT_EQ(state().cells, labelled.cells);
      continue;
    }
    EXPECT_EQ(screen_text(state()), labelled_after_one_scroll());
    for (int col = 1; col <= SCREEN_COLUMNS; ++col) {
      EXPECT_EQ(state().at(SCROLL_ROWS, col), (Cell{' ', TEXT_ATTRIBUTE})) << "column " << col;
    }
    // The cells array counts rows from 0, while at() and row_text() count from 1; this index is
    // row 25. Comparing whole cells covers its attributes as well as its text.
    EXPECT_EQ(state().cells[SCREEN_ROWS - 1], labelled.cells[SCREEN_ROWS - 1]) << "row 25 changed";
  }
}

TEST_F(PrintTextTest, WritingColumn80OfRow25WrapsIntoTheTextArea) {
  label_rows(state());
  // One character fits in column 80, so it is written there before the cursor wraps. The wrap then
  // acts as a new line from row 25: the text area scrolls, "row 24" moves up to row 23 and the
  // cursor lands on the blank row 24.
  console.locate(25, 80);
  console.print_text("Z");
  EXPECT_EQ(cursor_of(state()), (Cursor{24, 1}));
  EXPECT_EQ(state().at(25, 80).code, 'Z');
  EXPECT_EQ(trimmed(state().row_text(23)), "row 24");
  EXPECT_EQ(trimmed(state().row_text(24)), "");
}

using TabToTest = ConsoleTest;

// Targets from 1 to 256 are folded into the 80 columns as (k - 1) mod 80 + 1, so 80 stays 80, 100
// becomes 20 and 256 becomes 16. Values outside that range go to column 1. If the target lies left
// of the cursor, the output moves to the next row first and writes its blanks from column 1.
TEST_F(TabToTest, WritesBlanksUpToTheTargetColumn) {
  struct Case {
    int k;
    int start_column;
    Cursor end;
    int blanks;
  };
  const std::vector<Case> cases = {
      {30, 15, {1, 30}, 15},  {30, 14, {1, 30}, 16},  {30, 30, {1, 30}, 0},   {30, 35, {2, 30}, 29},
      {30, 1, {1, 30}, 29},   {0, 1, {1, 1}, 0},      {0, 5, {2, 1}, 0},      {81, 1, {1, 1}, 0},
      {81, 5, {2, 1}, 0},     {100, 1, {1, 20}, 19},  {100, 35, {2, 20}, 19}, {256, 1, {1, 16}, 15},
      {257, 5, {2, 1}, 0},    {300, 35, {2, 1}, 0},   {-1, 5, {2, 1}, 0},     {80, 1, {1, 80}, 79},
      {60, 80, {2, 60}, 59},  {32767, 3, {2, 1}, 0},  {-32768, 1, {1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tab_to " + std::to_string(c.k) + " from column " + std::to_string(c.start_column));
    // Both rows are filled with x so that each blank written by tab_to shows up. On an empty
    // screen, writing blanks and merely moving the cursor would look the same.
    for (int r = 1; r <= 2; ++r) {
      for (int col = 1; col <= SCREEN_COLUMNS; ++col) state().at(r, col).code = 'x';
    }
    put_cursor(1, c.start_column);
    console.tab_to(static_cast<std::int16_t>(c.k));
    ASSERT_EQ(cursor_of(state()), c.end);
    // The count over both rows and the position check below work together: the blanks must be the
    // unbroken run that ends just before the cursor, with none elsewhere. From column 35 to 30,
    // that means 29 blanks on row 2 and none in the rest of row 1.
    int blanks = 0;
    for (int r = 1; r <= 2; ++r) {
      for (int col = 1; col <= SCREEN_COLUMNS; ++col) blanks += state().at(r, col).code == ' ';
    }
    EXPECT_EQ(blanks, c.blanks);
    for (int col = c.end.column - c.blanks; col < c.end.column; ++col) {
      EXPECT_EQ(state().at(c.end.row, col).code, ' ') << "column " << col;
    }
  }
}

using LocateTest = ConsoleTest;

// An absent coordinate keeps its current value, but the one that is given is still checked. Row 25
// is allowed only while the legend is off; with the legend shown, row 24 is the last one.
TEST_F(LocateTest, MovesWithinTheScreenOrFailsWithoutMoving) {
  using R = std::optional<std::int16_t>;
  struct Case {
    R row;
    R column;
    bool legend_shown;
    bool fails;
    Cursor end;
  };
  // A starting place away from the edges and corners makes a partial move visible, such as row 1
  // being taken before column 81 is refused.
  const Cursor start{3, 7};
  const R none;
  const std::vector<Case> cases = {
      {25, 1, false, false, {25, 1}}, {25, 80, false, false, {25, 80}}, {1, 1, false, false, {1, 1}},
      {26, 1, false, true, start},    {0, 1, false, true, start},       {-1, 5, false, true, start},
      {1, 0, false, true, start},     {1, 81, false, true, start},      {10, 81, false, true, start},
      {none, 0, false, true, start},  {30, none, false, true, start},   {none, 40, false, false, {3, 40}},
      {10, none, false, false, {10, 7}}, {none, none, false, false, start}, {25, 1, true, true, start},
      {24, 80, true, false, {24, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "locate " << (c.row ? std::to_string(*c.row) : "-") << ", "
                                      << (c.column ? std::to_string(*c.column) : "-") << " legend "
                                      << c.legend_shown);
    state().legend_shown = c.legend_shown;
    put_cursor(start.row, start.column);
    if (c.fails) {
      // The error is caught by hand because its number matters as well as its type. The failure
      // line is reached only when locate returns normally.
      try {
        console.locate(c.row, c.column);
        ADD_FAILURE() << "no error";
      } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
      }
    } else {
      console.locate(c.row, c.column);
    }
    // This runs for the failing cases too, where the expected end is the start: both coordinates
    // must be accepted before either is applied.
    EXPECT_EQ(cursor_of(state()), c.end);
    EXPECT_EQ(screen_text(state()), "");
  }
}

using ControlCodeTest = ConsoleTest;

TEST_F(ControlCodeTest, ActInsideATextInsteadOfBeingStored) {
  struct Case {
    const char* name;
    Cursor start;
    std::string text;
    Cursor end;
    Rows rows;
    int rings;
  };
  // A tab writes blanks up to the next stop. In "ab\tc" the cursor is at column 3, columns 3 to 8
  // are blanked and c goes to column 9, which leaves the cursor at 10. From column 75 the next
  // stop would be 81, so the blanks end at column 80 and the output wraps. Some literals are split
  // because a following b or c would be read as part of the hex escape.
  const std::vector<Case> cases = {
      {"7 rings the bell and writes nothing", {1, 1}, "a\ab", {1, 3}, {{1, "ab"}}, 1},
      {"two bells ring twice", {1, 1}, "\a\a", {1, 1}, {}, 2},
      {"9 goes to the next column 8k+1", {1, 1}, "ab\tc", {1, 10}, {{1, "ab      c"}}, 0},
      {"9 at column 9 writes eight blanks", {1, 9}, "\tz", {1, 18}, {{1, spaces(16) + "z"}}, 0},
      {"9 at column 75 runs to column 80 and wraps", {1, 75}, "\tz", {2, 2}, {{2, "z"}}, 0},
      {"9 at column 80 writes one blank and wraps", {1, 80}, "\t", {2, 1}, {}, 0},
      {"10 and 13 are new-line steps", {1, 1}, "ab\ncd\re", {3, 2}, {{1, "ab"}, {2, "cd"}, {3, "e"}}, 0},
      {"11 homes the cursor without erasing", {5, 10}, "x\vY", {1, 2}, {{1, "Y"}, {5, spaces(9) + "x"}}, 0},
      {"12 clears the screen", {2, 1}, "ab\fc", {1, 2}, {{1, "c"}}, 0},
      {"28 moves right without writing", {1, 1}, "a\x1c" "b", {1, 4}, {{1, "a b"}}, 0},
      {"29 moves left, the next character overwrites", {1, 1}, "ab\x1d" "c", {1, 3}, {{1, "ac"}}, 0},
      {"30 and 31 move up and down", {3, 1}, "a\x1e" "b\x1f\x1f" "c", {4, 4}, {{2, " b"}, {3, "a"}, {4, "  c"}}, 0},
      {"other codes below 32 and 127..255 are stored", {1, 1}, std::string("\0\x01\x08\x0e\x1b\x7f\xff", 7), {1, 8},
       {{1, std::string("\0\x01\x08\x0e\x1b\x7f\xff", 7)}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.clear_screen();
    // The ring count builds up in the shared fake, so it is reset for each case just as the screen
    // is.
    bell.rings = 0;
    put_cursor(c.start.row, c.start.column);
    console.print_text(c.text);
    EXPECT_EQ(cursor_of(state()), c.end);
    EXPECT_EQ(screen_text(state()), screen_of(c.rows));
    EXPECT_EQ(bell.rings, c.rings);
  }
}

// Codes 28 and 29 cross row ends within the text area: right from row 1, column 80 gives row 2,
// column 1, and left goes back. At an outer edge the cursor stays put. Code 31 stops at row 24,
// though code 30 can leave row 25 upwards.
TEST_F(ControlCodeTest, CursorCodesNeverWriteScrollOrEnterRow25) {
  struct Case {
    std::uint8_t code;
    Cursor start;
    Cursor end;
  };
  const std::vector<Case> cases = {
      {28, {1, 5}, {1, 6}},    {28, {1, 80}, {2, 1}},   {28, {24, 80}, {24, 80}}, {28, {25, 5}, {25, 6}},
      {28, {25, 80}, {25, 80}}, {29, {1, 5}, {1, 4}},   {29, {2, 1}, {1, 80}},   {29, {1, 1}, {1, 1}},
      {29, {25, 1}, {25, 1}},  {30, {5, 5}, {4, 5}},    {30, {1, 5}, {1, 5}},    {30, {25, 5}, {24, 5}},
      {31, {5, 5}, {6, 5}},    {31, {24, 5}, {24, 5}},  {31, {25, 5}, {25, 5}},
  };
  ConsoleState labelled;
  label_rows(labelled);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << int(c.code) << " at " << c.start);
    label_rows(state());
    put_cursor(c.start.row, c.start.column);
    console.print_text(std::string(1, static_cast<char>(c.code)));
    EXPECT_EQ(cursor_of(state()), c.end);
    // Comparing the full cells shows that no blank was written, no attribute changed and nothing
    // scrolled.
    EXPECT_EQ(state().cells, labelled.cells);
  }
}

using ClearTest = ConsoleTest;

TEST_F(ClearTest, ClearScreenBlanksAll25RowsWhileTheLegendIsOff) {
  label_rows(state(), 0x70);
  console.open_console(TerminalStart{12, 40, true});
  // With the legend already off, hiding it must do nothing; row 25 then holds ordinary text, which
  // would otherwise be lost.
  console.hide_key_line();
  // Only the texts are compared, because the reference screen is labelled with the default
  // attribute and not 0x70.
  EXPECT_EQ(screen_text(state()), screen_text([] {
              ConsoleState s;
              label_rows(s);
              return s;
            }()));
  console.clear_screen();
  // Equality with a fresh state covers attributes too, so the 0x70 of the labels must be gone from
  // all 25 rows.
  EXPECT_EQ(state().cells, ConsoleState{}.cells);
  EXPECT_EQ(cursor_of(state()), (Cursor{1, 1}));
}

TEST_F(ClearTest, WithTheLegendShownRow25IsLeftToTheLegend) {
  label_rows(state());
  state().legend_shown = true;
  // The clear reaches rows 1 to 24 only, so the text on row 25 remains. The flag decides this, not
  // what the row contains.
  console.clear_screen();
  EXPECT_EQ(screen_text(state()), screen_of({{25, "row 25"}}));
}

TEST_F(ClearTest, HideKeyLineBlanksAShownLegendAndKeepsTheCursor) {
  label_rows(state());
  state().legend_shown = true;
  // The cursor is put on the very row that gets blanked, where blanking by way of printing would
  // have moved it.
  put_cursor(25, 9);
  console.hide_key_line();
  EXPECT_FALSE(state().legend_shown);
  EXPECT_EQ(cursor_of(state()), (Cursor{25, 9}));
  EXPECT_EQ(trimmed(state().row_text(25)), "");
  EXPECT_EQ(trimmed(state().row_text(24)), "row 24");
}

}  // namespace
}  // namespace intervals::console::testing
