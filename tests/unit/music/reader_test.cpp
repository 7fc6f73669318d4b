// The music-string reader: entries, settings, errors and references.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "music/reader.hpp"

namespace intervals::music {
namespace {

// Puts a list into text, one group such as "(1129,255,36)" for each entry, so that two lists
// compare as strings and a failed check prints both in full. An empty list gives an empty string.
std::string describe(const std::vector<ToneEntry>& entries) {
  std::string s;
  for (const auto& e : entries)
    s += "(" + std::to_string(e.divisor) + "," + std::to_string(e.sound_ticks) + "," +
         std::to_string(e.gap_ticks) + ")";
  return s;
}

// A 5-byte reference: type byte and little-endian id.
std::string reference(std::uint8_t type, std::uint32_t id) {
  // The string is built byte by byte because ids usually contain zero bytes, at which a string
  // made from a C literal would end.
  std::string r(1, static_cast<char>(type));
  // The low byte goes first: id 0x04030201 appends 01 02 03 04, and id 7 appends 07 00 00 00.
  for (int i = 0; i < 4; ++i) r += static_cast<char>((id >> (8 * i)) & 0xff);
  return r;
}

struct EntriesRow {
  std::string text;
  std::vector<ToneEntry> expected;
};

// In the Normal rows the gap is an eighth of the note rounded down and the sound takes what
// remains, so no tick is lost: a quarter at tempo 120 is 291 ticks, 291 / 8 = 36 for the gap and
// 255 for the sound. Legato leaves no gap, and staccato halves the note, the odd tick going to the
// sound (146 and 145). Divisors halve by a right shift per octave: 18078 in octave 0 becomes 18078
// >> 4 = 1129 in octave 4.
TEST(MusicReader, QueuesTheEntriesOfEachCommandFromTheDefaults) {
  const std::vector<EntriesRow> rows = {
      {"c", {{1129, 255, 36}}},  // octave 4, quarter note, tempo 120, Normal
      {"l1o3co3e", {{2259, 1020, 145}, {1807, 1020, 145}}},
      {"L1O4CO3A", {{1129, 1020, 145}, {1355, 1020, 145}}},
      {"o2b-", {{2555, 255, 36}}},
      {"o3c+", {{2127, 255, 36}}},
      {"o3c#", {{2127, 255, 36}}},
      {"e -", {{15225 >> 4, 255, 36}}},  // blanks before the accidental
      {"o3d-", {{2127, 255, 36}}},
      {"o2a", {{2711, 255, 36}}},
      {"o6b", {{150, 255, 36}}},
      {"o0c", {{18078, 255, 36}}},
      {"n0", {{36, 255, 36}}},
      {"n1", {{18078, 255, 36}}},
      {"n37", {{2259, 255, 36}}},
      {"n84", {{150, 255, 36}}},
      {"n37c", {{2259, 255, 36}, {1129, 255, 36}}},  // N leaves the octave as it was
      {"n12.", {{9642, 382, 54}}},
      {"p", {{36, 255, 36}}},
      {"p8", {{36, 127, 18}}},
      {"p2.", {{36, 764, 109}}},
      {"l2c", {{1129, 510, 72}}},
      {"c8", {{1129, 127, 18}}},
      {"c1", {{1129, 1020, 145}}},
      {"c64", {{1129, 16, 2}}},
      {"c4.", {{1129, 382, 54}}},   // dotted quarter 436
      {"c4..", {{1129, 445, 63}}},  // double-dotted quarter 508
      {"c4 .", {{1129, 382, 54}}},
      {"c 4 . .", {{1129, 445, 63}}},
      {"c \t\n+ 8", {{1063, 127, 18}}},  // blanks before the accidental and the number
      {"o\t3c", {{2259, 255, 36}}},
      {"c,d;e", {{1129, 255, 36}, {1004, 255, 36}, {903, 255, 36}}},
      {" ,; c ", {{1129, 255, 36}}},
      {"c65536", {{1129, 255, 36}}},  // the number counts as absent; all five digits consumed
      {"c004", {{1129, 255, 36}}},
      {"o0<c", {{18078, 255, 36}}},
      {"o6>c", {{282, 255, 36}}},
      {"o3>c<<c", {{1129, 255, 36}, {4519, 255, 36}}},
      {"ml c", {{1129, 291, 0}}},
      {"ms c", {{1129, 146, 145}}},
      {"msmnc", {{1129, 255, 36}}},
      {"T90 l1 c", {{1129, 1359, 194}}},
      {"t90l2c l4c l8c", {{1129, 679, 97}, {1129, 340, 48}, {1129, 170, 24}}},
      {"t255 l64 c", {{1129, 7, 1}}},        // shortest note: 548 div 64 = 8 fast ticks
      {"t32 l1 c...", {{1129, 7168, 1023}}},  // 4369 + 2184 + 1092 + 546
      {"c................................", {{1129, 506, 72}}},  // 291+145+72+...+1; later dots add nothing
      {"mb", {}},
      {"", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("text \"" + row.text + "\"");
    // Made anew for each row, since the reader changes it: otherwise the "ml" or "t90" of one row
    // would alter the timing expected in the next.
    MusicSettings settings;
    EXPECT_EQ(describe(read_entries(row.text, settings)), describe(row.expected));
  }
}

TEST(MusicReader, SettingsStayInForceForLaterStrings) {
  MusicSettings settings;
  read_entries("mb t90 l2 o2 ms", settings);
  MusicSettings expected;
  expected.background = true;
  expected.tempo = 90;
  // The whole note's length is kept beside the tempo and has to change with it; 1553 is the 1359 +
  // 194 ticks of a whole note at tempo 90.
  expected.whole_note_ticks = 1553;
  expected.default_length = 2;
  expected.octave = 2;
  expected.articulation = Articulation::Staccato;
  EXPECT_EQ(settings, expected);
  // The second string holds no settings, so its note shows the first string's at work: half of
  // 1553 is 776, which staccato splits into 388 and 388.
  EXPECT_EQ(describe(read_entries("a", settings)), describe({{2711, 388, 388}}));
  read_entries("mf ml", settings);
  EXPECT_FALSE(settings.background);
  EXPECT_EQ(settings.articulation, Articulation::Legato);
}

// A string that must be refused. The position counts from 0 and includes blanks, so the minus in
// "c d f -" is at 6.
struct ErrorRow {
  std::string text;
  std::size_t position;  // index of the offending character
};

TEST(MusicReader, MalformedStringsAreError5AtTheOffendingCharacter) {
  // A number out of range is reported at its first digit, and a missing one at the character found
  // in its place after any blanks. For references, a wrong type byte is reported at that byte, but
  // a cut-off reference or an unknown id at the "x" or "=" before it. Rows with a zero byte inside
  // the text give the length explicitly or use reference(), because a plain literal ends at the
  // first zero.
  const std::vector<ErrorRow> rows = {
      {"e+", 1}, {"e#", 1}, {"f-", 1}, {"c-", 1}, {"b+", 1}, {"b#", 1}, {"c d f -", 6},
      {"o7", 1}, {"t31", 1}, {"t256", 1}, {"l0", 1}, {"l65", 1}, {"n85", 1},
      {"c0", 1}, {"c65", 1}, {"p0", 1}, {"p65", 1}, {"c65535", 1},
      {"l", 1}, {"o", 1}, {"t", 1}, {"n", 1}, {"l c", 2}, {"o -1", 2},
      {"l65536", 1},   // absent after overflow
      {"c655360", 6},  // the sixth digit is read as a command
      {"m", 1}, {"m f", 1}, {"mx", 1}, {"m1", 1},
      {"h", 0}, {"cz", 1}, {"1", 0}, {".", 0}, {"#", 0}, {"+", 0}, {"=", 0}, {"c\r", 1},
      {std::string("\x01", 1), 0}, {"\x80", 0}, {std::string("c\0", 2), 1},
      {"x", 0}, {"x\x03\x01\x00", 0}, {"c" + std::string("x") + reference(2, 1), 2},
      {"x" + reference(3, 7), 0},  // no string variable 7
      {"c=", 1}, {"c=" + reference(3, 1), 2}, {"c=" + reference(1, 9), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("text \"" + row.text + "\"");
    MusicSettings settings;
    try {
      read_entries(row.text, settings);
      // Reached only if nothing was thrown. It does not end the test, so the remaining rows still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
      EXPECT_EQ(e.position, row.position) << e.reason;
      EXPECT_STRNE(e.reason, "");
    }
  }
}

// Read with long numbers refused (a command-line player's strings), a number past 65535 is
// out of range where it begins, like 65535; the player's own reading is kept otherwise.
TEST(MusicReader, LongNumbersRefusedAreOutOfRangeWhereTheyBegin) {
  struct Row {
    std::string text;
    std::optional<std::size_t> refused_at;  // nothing: read without error
    std::size_t entries = 0;                // queued before the error, or in all
  };
  const std::vector<Row> rows = {
      {"c65536", 1},       {"c99999", 1},  {"c 655360", 2}, {"d p65536.", 3, 1}, {"e999999", 1},
      {"l65536", 1},       {"o65536", 1},  {"t65536", 1},   {"n65536", 1},       {"c65535", 1},
      {"c64 c06 c0064", std::nullopt, 3},  // lengths 1..64, leading zeros and all, still read
      {"l64 c d", std::nullopt, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    MusicSettings settings;
    std::vector<ToneEntry> entries;
    try {
      // Entries are collected through the callback because a returned list would be lost when the
      // reader throws; this way the "d" of "d p65536." can still be counted.
      read_music(row.text, settings, [&](const ToneEntry& e) { entries.push_back(e); }, NoReferences{},
                 LongNumbers::Refused);
      EXPECT_FALSE(row.refused_at) << "no error";
    } catch (const RunTimeError& e) {
      // Has to be a fatal check: an error in a row that expects none would otherwise go on to
      // dereference an empty optional below.
      ASSERT_TRUE(row.refused_at) << e.reason;
      EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
      EXPECT_EQ(e.position, *row.refused_at) << e.reason;
    }
    EXPECT_EQ(entries.size(), row.entries);
  }
  MusicSettings settings;
  // By default 65536 counts as no number at all, so "c" plays at the default length and one entry
  // comes out.
  EXPECT_EQ(read_entries("c65536", settings).size(), 1u) << "read as the player reads it, unless asked";
}

TEST(MusicReader, WhatCameBeforeAnErrorHasTakenEffect) {
  MusicSettings settings;
  std::vector<ToneEntry> entries;
  // The "h" is no command, so the reader throws there, after both notes have reached the callback
  // and before "e" is read.
  EXPECT_THROW(read_music("mb t90 c o2 d h e", settings, [&](const ToneEntry& e) { entries.push_back(e); }),
               RunTimeError);
  // At tempo 90 a quarter is 1553 / 4 = 388 ticks, split into 340 and 48; the second note already
  // uses octave 2.
  EXPECT_EQ(describe(entries), describe({{1129, 340, 48}, {4017, 340, 48}}));
  EXPECT_TRUE(settings.background);
  EXPECT_EQ(settings.tempo, 90);
  EXPECT_EQ(settings.octave, 2);
}

// Reads strings against a table of variables. Settings and variables carry over from one read to
// the next within a test, while each test starts with new ones.
class MusicReferences : public ::testing::Test {
 protected:
  VariableTable variables;
  MusicSettings settings;
  std::vector<ToneEntry> read(const std::string& text) { return read_entries(text, settings, variables); }
};

TEST_F(MusicReferences, XPlaysTheNamedStringInPlace) {
  // Four different id bytes, so that reading them in the wrong order would look up another id and
  // fail.
  variables.register_string(0x04030201, "d o5 e");
  // The c and d sound in octave 4; "o5" inside the referenced string then moves its own e, and
  // also the f that follows the reference, to octave 5.
  EXPECT_EQ(describe(read("c x" + reference(3, 0x04030201) + "f")),
            describe({{1129, 255, 36}, {1004, 255, 36}, {451, 255, 36}, {423, 255, 36}}));
  EXPECT_EQ(settings.octave, 5);  // the referenced string's settings stay
}

TEST_F(MusicReferences, NumericReferencesGiveRoundedNumbersOrCountAsAbsent) {
  struct Row {
    double value;
    std::vector<ToneEntry> expected;
  };
  // The range is tested before rounding: -0.5 would round to 0, which "c" refuses as a length, yet
  // the note plays at its default length. For 8.51 the length is 9, and 1165 / 9 = 129 ticks split
  // into 113 and 16.
  const std::vector<Row> rows = {
      {8.0, {{1129, 127, 18}}},
      {7.5, {{1129, 127, 18}}},   // a half to the even neighbour
      {8.5, {{1129, 127, 18}}},
      {8.51, {{1129, 113, 16}}},  // 9
      {-0.5, {{1129, 255, 36}}},  // outside 0..65535: absent, default length
      {65535.5, {{1129, 255, 36}}},
      {std::nan(""), {{1129, 255, 36}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("value " + std::to_string(row.value));
    // The same registered value has to read alike under the four numeric type bytes; the type in
    // the text does not change how it is rounded.
    for (std::uint8_t type : {REFERENCE_INTEGER32, REFERENCE_INTEGER16, REFERENCE_SINGLE, REFERENCE_DOUBLE}) {
      SCOPED_TRACE("type " + std::to_string(type));
      // Registering id 5 again replaces the value left by the row before.
      variables.register_number(5, row.value);
      EXPECT_EQ(describe(read("c=" + reference(type, 5))), describe(row.expected));
    }
  }
  variables.register_number(6, 2.0);
  // A reference also serves as a setting's number, here octave 2, with a blank allowed before the
  // "=".
  EXPECT_EQ(describe(read("o =" + reference(REFERENCE_DOUBLE, 6) + "c")), describe({{4519, 255, 36}}));
}

TEST_F(MusicReferences, ANumberAbsentByReferenceIsAnErrorWhereOneIsRequired) {
  variables.register_number(5, 70000.0);
  // 70000 is beyond 65535 and so counts as absent. A note would fall back on the default length,
  // but "l" has nothing to fall back on.
  EXPECT_THROW(read("l=" + reference(REFERENCE_DOUBLE, 5)), RunTimeError);
}

TEST_F(MusicReferences, AReferenceOfTheWrongKindIsAnError) {
  variables.register_string(1, "c");
  variables.register_number(2, 4.0);
  // Both ids exist, so these two errors come from the kind of variable and not from a failed
  // lookup.
  EXPECT_THROW(read("c=" + reference(REFERENCE_DOUBLE, 1)), RunTimeError);
  EXPECT_THROW(read("x" + reference(REFERENCE_STRING, 2)), RunTimeError);
  variables.register_number(1, 4.0);  // the id now names a number
  EXPECT_THROW(read("x" + reference(REFERENCE_STRING, 1)), RunTimeError);
}

// Nested references up to MAX_REFERENCE_DEPTH play; deeper nesting, such as a string that
// names itself, is refused with error 5 instead of exhausting the stack.
TEST_F(MusicReferences, NestingIsBounded) {
  // Tests both sides of the bound: the deepest chain that still plays and one level more.
  for (unsigned depth : {MAX_REFERENCE_DEPTH, MAX_REFERENCE_DEPTH + 1}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    // Drops the previous chain, so that only this depth's strings can be reached.
    variables.clear();
    // Each string names the next and the last holds the note. For a depth of 3 the text names 1, 1
    // names 2, 2 names 3, and 3 is "c": three references in all.
    for (std::uint32_t k = 1; k < depth; ++k) variables.register_string(k, "x" + reference(3, k + 1));
    variables.register_string(depth, "c");
    const std::string text = "x" + reference(3, 1);
    if (depth <= MAX_REFERENCE_DEPTH) {
      EXPECT_EQ(read(text).size(), 1u);
    } else {
      EXPECT_THROW(read(text), RunTimeError);
    }
  }
  // The note stands before the self-reference, so each level entered leaves one entry, which makes
  // the depth reached countable.
  variables.register_string(9, "c x" + reference(3, 9));
  std::vector<ToneEntry> entries;
  try {
    read_music("x" + reference(3, 9), settings, [&](const ToneEntry& e) { entries.push_back(e); }, variables);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, ERROR_ILLEGAL_FUNCTION_CALL);
  }
  EXPECT_EQ(entries.size(), MAX_REFERENCE_DEPTH);  // each level's note before the refusal
}

}  // namespace
}  // namespace intervals::music
