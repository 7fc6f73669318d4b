// The catalogue against the player: every answer is the distance the learner hears, and every
// string the lesson plays is one the player reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lesson/catalogue.hpp"
#include "music/reader.hpp"

namespace intervals::lesson {
namespace {

using music::MusicSettings;
using music::ToneEntry;

// The note number (12 x octave + semitone) whose divisor the player sounds; none when no note
// of octaves 0..6 has it or when two notes would share it (the answer would be ambiguous).
std::optional<int> note_number(std::uint16_t divisor) {
  std::optional<int> found;
  for (int octave = 0; octave <= music::MAX_OCTAVE; ++octave) {
    for (int k = 0; k < 12; ++k) {
      if (music::note_divisor(k, octave) != divisor) continue;
      if (found) return std::nullopt;
      found = 12 * octave + k;
    }
  }
  return found;
}

void expect_answer_is_distance(std::string_view music_text, std::string_view answer) {
  MusicSettings settings;  // the drill plays at the initial tempo
  const std::vector<ToneEntry> entries = music::read_entries(music_text, settings);
  ASSERT_EQ(entries.size(), 2u);
  const auto first = note_number(entries[0].divisor);
  const auto second = note_number(entries[1].divisor);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::to_string(std::abs(*first - *second)), answer);
  // Whole notes: about two seconds each at tempo 120.
  for (const ToneEntry& e : entries) EXPECT_EQ(e.sound_ticks + e.gap_ticks, settings.whole_note_ticks);
}

TEST(Catalogue, EveryAnswerIsTheDistanceInHalfStepsBetweenTheTwoNotes) {
  for (const ExampleSpec& example : EXAMPLE_CATALOGUE) {
    SCOPED_TRACE(std::string(example.header) + " " + std::string(example.music));
    expect_answer_is_distance(example.music, example.answer);
  }
  SCOPED_TRACE("guided example");
  expect_answer_is_distance(GUIDED_EXAMPLE_MUSIC, GUIDED_EXAMPLE_ANSWER);
}

TEST(Catalogue, EveryTuneParsesWithItsNoteCountAndMode) {
  struct Row {
    std::string_view text;
    std::size_t notes;
    bool background_after;
  };
  // In lesson order, through one settings record, as the player keeps them from string to string.
  const std::vector<Row> rows = {
      {OPENING_TUNE[0], 7, true}, {OPENING_TUNE[1], 9, true}, {OPENING_TUNE[2], 10, true},
      {OPENING_TUNE[3], 6, true}, {DEMO_TUNE, 9, false},      {EXAMPLE_CATALOGUE[9].retry_tune, 2, false},
      {FINALE_TEMPO, 0, false},   {FINALE_TUNE, 7, false},
  };
  MusicSettings settings;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text));
    std::vector<ToneEntry> entries;
    ASSERT_NO_THROW(entries = music::read_entries(row.text, settings));
    EXPECT_EQ(entries.size(), row.notes);
    EXPECT_EQ(settings.background, row.background_after);
  }
  EXPECT_EQ(settings.tempo, 90);
}

}  // namespace
}  // namespace intervals::lesson
