// The catalogue against its transcription, row by row and text by text; the transcription
// against the player: every answer is the distance the learner hears, and every string the
// lesson plays is one the player reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lesson/catalogue.hpp"
#include "lesson_texts.hpp"
#include "music/reader.hpp"

namespace intervals::lesson_test {
namespace {

using lesson::ExampleSpec;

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

// Exact comparison: a changed character, a blank more or less or a corrected typo fails.
TEST(Catalogue, EveryExampleIsTheTranscribedOneFieldByField) {
  ASSERT_EQ(lesson::EXAMPLE_CATALOGUE.size(), EXAMPLES.size());
  for (std::size_t i = 0; i < EXAMPLES.size(); ++i) {
    const ExampleText& want = EXAMPLES[i];
    const ExampleSpec& got = lesson::EXAMPLE_CATALOGUE[i];
    SCOPED_TRACE("example " + std::to_string(want.number));
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.header, want.header);
    EXPECT_EQ(got.music, want.music);
    EXPECT_EQ(got.answer, want.answer);
    EXPECT_EQ(got.question, want.question);
    EXPECT_EQ(got.retry_intro, want.retry_intro);
    EXPECT_EQ(got.retry_tune, want.retry_tune);
    EXPECT_EQ(got.retry_text, want.retry_text);
    EXPECT_EQ(got.praise, want.praise);
    // The last example's flag is never read: no continuation question follows it.
    if (want.reprint != Reprint::NoQuestion) {
      EXPECT_EQ(got.reprint_praise, want.reprint == Reprint::Yes);
    }
    EXPECT_EQ(got.blank_after_reply, want.blank_after_reply);
  }
}

TEST(Catalogue, TunesAndGuidedExampleAreTheTranscribedOnes) {
  for (std::size_t i = 0; i < OPENING_PHRASES.size(); ++i) {
    SCOPED_TRACE("opening phrase " + std::to_string(i + 1));
    EXPECT_EQ(lesson::OPENING_TUNE.at(i), OPENING_PHRASES[i]);
  }
  EXPECT_EQ(lesson::OPENING_TUNE.size(), OPENING_PHRASES.size());
  EXPECT_EQ(lesson::DEMO_TUNE, DEMO);
  EXPECT_EQ(lesson::FINALE_TEMPO, FINALE_TEMPO);
  EXPECT_EQ(lesson::FINALE_TUNE, FINALE);
  EXPECT_EQ(lesson::GUIDED_EXAMPLE_MUSIC, GUIDED_MUSIC);
  EXPECT_EQ(lesson::GUIDED_EXAMPLE_ANSWER, GUIDED_ANSWER);
}

// Checks the transcription itself against the player's pitches: a slip in a note or an
// answer there would make every later comparison wrong.
TEST(Catalogue, EveryAnswerIsTheDistanceInHalfStepsBetweenTheTwoNotes) {
  for (const ExampleText& example : EXAMPLES) {
    SCOPED_TRACE(std::string(example.header) + " " + std::string(example.music));
    expect_answer_is_distance(example.music, example.answer);
  }
  SCOPED_TRACE("guided example");
  expect_answer_is_distance(GUIDED_MUSIC, GUIDED_ANSWER);
}

TEST(Catalogue, EveryTuneParsesWithItsNoteCountAndMode) {
  struct Row {
    std::string_view text;
    std::size_t notes;
    bool background_after;
  };
  // In lesson order, through one settings record, as the player keeps them from string to string.
  const std::vector<Row> rows = {
      {OPENING_PHRASES[0], 7, true}, {OPENING_PHRASES[1], 9, true}, {OPENING_PHRASES[2], 10, true},
      {OPENING_PHRASES[3], 6, true}, {DEMO, 9, false},              {example_text(11).retry_tune, 2, false},
      {FINALE_TEMPO, 0, false},      {FINALE, 7, false},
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
}  // namespace intervals::lesson_test
