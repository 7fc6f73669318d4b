// The drill on the simulated platform: screens at every wait, tones with their fast ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "lesson/lesson.hpp"
#include "lesson_support.hpp"
#include "support/screen_text.hpp"

namespace intervals::lesson_test {
namespace {

using lesson::DrillOutcome;
using lesson::Lesson;
using test::SimPlatform;

int run_example_alone(SimPlatform& sim, int number) {
  return test::run_lesson_part(sim, [number](Lesson& lesson) { lesson.run_example(example(number)); });
}

DrillOutcome run_drill(SimPlatform& sim) {
  DrillOutcome outcome{};
  test::run_lesson_part(sim, [&outcome](Lesson& lesson) { outcome = lesson.run_drill_only(); });
  return outcome;
}

ExpectedScreen example_table_screen(std::string_view question) {
  ExpectedScreen screen;
  screen.table(1).put(11, 1, question).put(12, 1, "? ");
  return screen;
}

TEST(ExampleScreen, HeaderWhileTheNotesSoundThenTableQuestionAndPrompt) {
  SimPlatform sim;
  sim.on_line("4\r");
  ASSERT_EQ(run_example_alone(sim, 2), 0);

  ASSERT_EQ(sim.snapshots().size(), 2u);
  const test::Snapshot& notes = sim.snapshots()[0];
  EXPECT_EQ(notes.kind, WaitFor::Time);
  expect_screen(notes.screen, ExpectedScreen().put(1, 30, "EXAMPLE #2"));

  const test::Snapshot& prompt = sim.snapshots()[1];
  EXPECT_EQ(prompt.kind, WaitFor::Line);
  expect_screen(prompt.screen, example_table_screen("What was the interval between the two pitches?"));
  EXPECT_EQ(prompt.screen.row, 12);
  EXPECT_EQ(prompt.screen.column, 3);
  EXPECT_TRUE(prompt.screen.cursor_visible);

  // Example 2 alone leaves an empty line between the reply and the praise.
  ExpectedScreen end = example_table_screen("What was the interval between the two pitches?");
  end.put(12, 1, "? 4").put(14, 1, "Excellent work. Would you like another?");
  expect_screen(sim.presented(), end);
}

TEST(ExampleScreen, PraiseDirectlyUnderTheReplyInOtherExamples) {
  SimPlatform sim;
  sim.on_line("7\r");
  ASSERT_EQ(run_example_alone(sim, 3), 0);
  ExpectedScreen end = example_table_screen("What was the interval between the two pitches?");
  end.put(12, 1, "? 7").put(13, 1, "I think you've got the hang of it. Want another example?");
  expect_screen(sim.presented(), end);
}

TEST(ExampleTones, PauseThenTwoWholeNotesAndTheReplyPromptTenTicksBeforeTheEnd) {
  SimPlatform sim;
  sim.on_line("4\r");
  ASSERT_EQ(run_example_alone(sim, 2), 0);

  // Pause from fast tick 1 to 1281, C3 to 2301, its gap to 2446, E3 to 3466, its gap to 3611.
  const Tune notes = whole_notes(note::C3, note::E3);
  Timeline expected(0);
  std::uint64_t began = 0;
  expected.start_player().play(PAUSE).play(notes, &began).off();
  EXPECT_EQ(sim.tones(), expected.changes()) << describe(sim.tones());

  // play_music returns when the last note has TAIL_TICKS of sound left; the lesson reaches the
  // prompt without time passing.
  EXPECT_EQ(sim.snapshots().at(1).fast_tick, began + notes.last_sound_end() - TAIL_TICKS);
  EXPECT_EQ(sim.snapshots().at(1).fast_tick, 3456u);
}

TEST(ExampleRetry, WrongReplyPrintsRetryKeepsTheScreenAndReplaysPauseAndNotes) {
  SimPlatform sim;
  sim.on_line("5\r");
  sim.on_line("4\r");
  ASSERT_EQ(run_example_alone(sim, 2), 0);

  const auto& shots = sim.snapshots();
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[2].kind, WaitFor::Time);
  // During the replay: no clear, no header; the wrong reply and the retry text stay.
  ExpectedScreen replay = example_table_screen("What was the interval between the two pitches?");
  replay.put(12, 1, "? 5").put(14, 1, "Please try again. The example will be played again.");
  expect_screen(shots[2].screen, replay);
  // After the replay the screen is cleared and the question asked again.
  expect_screen(shots[3].screen, example_table_screen("What was the interval between the two pitches?"));

  const Tune notes = whole_notes(note::C3, note::E3);
  Timeline expected(0);
  std::uint64_t replay_began = 0;
  // The replay's pause was queued while the last gap ran, so it follows that gap at once.
  expected.start_player().play(PAUSE).play(notes).play(PAUSE).play(notes, &replay_began).off();
  EXPECT_EQ(sim.tones(), expected.changes()) << describe(sim.tones());
  EXPECT_EQ(shots[3].fast_tick, replay_began + notes.last_sound_end() - TAIL_TICKS);
}

// Time passing in output blocks, the lesson looking only between them: the table comes at the
// first block end from the tail of the last note, never a gap later, and the tones keep their
// ticks (the replay's pause is queued while the last gap runs, so it follows that gap at once).
TEST(ExampleInOutputBlocks, TheTableComesWithinOneBlockOfTheTailAndTheReplayToo) {
  for (const OutputBlocks& blocks : output_blocks()) {
    SCOPED_TRACE(blocks.name);
    SimPlatform sim;
    sim.set_output_blocks(blocks.frames);
    sim.on_line("5\r");
    sim.on_line("4\r");
    ASSERT_EQ(run_example_alone(sim, 2), 0);

    const Tune notes = whole_notes(note::C3, note::E3);
    Timeline expected(0);
    std::uint64_t began = 0, replay_began = 0;
    expected.start_player().play(PAUSE).play(notes, &began).play(PAUSE).play(notes, &replay_began).off();
    EXPECT_EQ(sim.tones(), expected.changes()) << describe(sim.tones());
    const std::uint64_t first_tail = began + notes.last_sound_end() - TAIL_TICKS;
    const std::uint64_t replay_tail = replay_began + notes.last_sound_end() - TAIL_TICKS;

    const auto& shots = sim.snapshots();
    ASSERT_EQ(shots.size(), 4u);
    for (const auto& [shot, tail] : {std::pair{shots[1], first_tail}, std::pair{shots[3], replay_tail}}) {
      EXPECT_EQ(shot.kind, WaitFor::Line);
      expect_screen(shot.screen, example_table_screen("What was the interval between the two pitches?"));
      EXPECT_GE(shot.fast_tick, tail);
      EXPECT_LT(shot.fast_tick, tail + blocks.most_ticks);
    }
  }
}

TEST(ExampleRetry, ExampleElevenSaysTooBadAndWaitsForTheLowNotesBeforeTheRetryText) {
  SimPlatform sim;
  sim.on_line("7\r");
  sim.on_line("8\r");
  ASSERT_EQ(run_example_alone(sim, 11), 0);

  const auto& shots = sim.snapshots();
  ASSERT_EQ(shots.size(), 5u);
  // Wrong reply: "Too bad." while the retry tune sounds, the retry text only after it.
  ExpectedScreen tune = example_table_screen("What was the interval you heard?");
  tune.put(12, 1, "? 7").put(13, 1, "Too bad.");
  EXPECT_EQ(shots[2].kind, WaitFor::Time);
  expect_screen(shots[2].screen, tune);
  tune.put(14, 1, "Try again after the example plays.");
  EXPECT_EQ(shots[3].kind, WaitFor::Time);
  expect_screen(shots[3].screen, tune);

  const Tune notes = whole_notes(note::C4, note::E3);
  const Tune low_notes = whole_notes(note::F1, note::D1);
  Timeline expected(0);
  std::uint64_t low_began = 0;
  expected.start_player().play(PAUSE).play(notes).play(low_notes, &low_began).play(PAUSE).play(notes).off();
  EXPECT_EQ(sim.tones(), expected.changes()) << describe(sim.tones());
  // The retry text came when the retry tune's foreground call returned.
  EXPECT_EQ(shots[3].fast_tick, low_began + low_notes.last_sound_end() - TAIL_TICKS);
}

// The reply rule of read_line decides what is compared; the comparison itself is exact.
TEST(ExampleReplies, OnlyTheExactAnswerAsReadLineReturnsItIsRight) {
  struct Row {
    const char* typed;
    bool right;
  };
  const std::vector<Row> rows = {
      {"4", true},     {" 4", true},     {"  4", true}, {"\"4\"", true}, {"\"4", true},
      {"4,5", true},   {"4 ", false},    {"04", false}, {"4.", false},   {"4.0", false},
      {"four", false}, {"", false},      {" ", false},  {"\" 4\"", false}, {"5", false},
      {"4\b5\b\b4", true}, {"44\b", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("typed \"") + row.typed + "\"");
    SimPlatform sim;
    sim.on_line(std::string(row.typed) + "\r");
    if (!row.right) sim.on_line("4\r");
    ASSERT_EQ(run_example_alone(sim, 2), 0);
    EXPECT_EQ(sim.script_left(), 0u);
    const std::size_t presentations = waits_for(sim, WaitFor::Line).size();
    EXPECT_EQ(presentations, row.right ? 1u : 2u);
  }
}

// Every example in turn: unclear continuation replies repeat the question, with the praise
// first where the row says so; the last example asks nothing.
TEST(Continuation, UnclearRepliesRepeatTheQuestionWithPraiseOnlyWhereTheRowSaysSo) {
  const std::vector<std::string> unclear = {"Y", "yes", "", "N", "no"};
  for (const ExampleText& row : EXAMPLES) {
    SCOPED_TRACE("example " + std::to_string(row.number));
    SimPlatform sim;
    script_right_answers(sim, 2, row.number - 1);
    sim.on_line(std::string(row.answer) + "\r");
    for (const std::string& reply : unclear) sim.on_line(reply + "\r");
    sim.on_line("n\r");
    const bool last = row.reprint == Reprint::NoQuestion;
    EXPECT_EQ(run_drill(sim), last ? DrillOutcome::Completed : DrillOutcome::Stopped);
    // The last example leaves the continuation replies unread.
    EXPECT_EQ(sim.script_left(), last ? unclear.size() + 1 : 0u);

    // The example's screen after the clear that follows its notes.
    std::vector<std::string> lines;
    const auto table = ExpectedScreen().table(1);
    for (int r = 1; r <= 10; ++r) lines.push_back(test::trimmed(table.row(r)));
    lines.emplace_back(row.question);
    lines.push_back("? " + std::string(row.answer));
    if (row.blank_after_reply) lines.push_back("");
    lines.emplace_back(row.praise);
    if (!last) {
      for (const std::string& reply : unclear) {
        lines.push_back("Please enter a [y] or an [n] after the prompt.");
        lines.push_back("(y/n)?" + reply);
        if (row.reprint == Reprint::Yes) lines.emplace_back(row.praise);
      }
      lines.push_back("Please enter a [y] or an [n] after the prompt.");
      lines.push_back("(y/n)?n");
    }
    expect_screen(sim.presented(), scrolled_lines(lines));
  }
}

TEST(Continuation, NoAfterAnyExampleStopsTheDrillAtOnce) {
  for (int number = 2; number <= 29; ++number) {
    SCOPED_TRACE("example " + std::to_string(number));
    SimPlatform sim;
    script_right_answers(sim, 2, number, number);
    EXPECT_EQ(run_drill(sim), DrillOutcome::Stopped);
    EXPECT_EQ(sim.script_left(), 0u);
    // Nothing after the "(y/n)?" wait: no further example, no further sound.
    ASSERT_FALSE(sim.snapshots().empty());
    EXPECT_EQ(sim.snapshots().back().kind, WaitFor::Line);
    EXPECT_EQ(sim.snapshots().back().screen.line(sim.snapshots().back().screen.row), "(y/n)?");
    EXPECT_EQ(sim.presented().line(sim.presented().row - 1), "(y/n)?n");
    EXPECT_EQ(test::notes_heard(sim.tones()).size(), static_cast<std::size_t>(2 * (number - 1)));
  }
}

TEST(Drill, AllExamplesAnsweredRightCompleteWithoutAContinuationQuestionAfterThirty) {
  SimPlatform sim;
  script_right_answers(sim, 2, 30);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_drill(sim), DrillOutcome::Completed);
  const auto wall = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(sim.script_left(), 0u);

  // 29 answers and 28 continuation questions; the last screen ends in the praise of example 30.
  EXPECT_EQ(waits_for(sim, WaitFor::Line).size(), 29u + 28u);
  ExpectedScreen end = example_table_screen("What was that interval?");
  end.put(12, 1, "? 7").put(13, 1, "Very good.");
  expect_screen(sim.presented(), end);

  // Each example's header was shown while its own two notes sounded, in catalogue order.
  const auto notes = waits_for(sim, WaitFor::Time);
  ASSERT_EQ(notes.size(), 29u);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].screen.line(1), std::string(29, ' ') + std::string(EXAMPLES.at(i).header));
  }
  EXPECT_EQ(test::notes_heard(sim.tones()).size(), 58u);
  RecordProperty("simulated_fast_ticks", std::to_string(sim.now()));
  RecordProperty("wall_microseconds",
                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()));
}

TEST(Drill, AWrongReplyInEveryExampleReplaysEachOnce) {
  SimPlatform sim;
  for (int n = 2; n <= 30; ++n) {
    sim.on_line("0\r");  // never an answer
    sim.on_line(std::string(example_text(n).answer) + "\r");
    if (n != 30) sim.on_line("y\r");
  }
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_drill(sim), DrillOutcome::Completed);
  const auto wall = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(sim.script_left(), 0u);
  // Every example heard twice; example 11 adds its two low notes.
  EXPECT_EQ(test::notes_heard(sim.tones()).size(), 29u * 4u + 2u);
  // While each replay sounds, the last line on the screen is the example's own retry text (or,
  // during example 11's low notes, its "Too bad.").
  std::vector<std::string> shown, expected;
  for (const auto& shot : waits_for(sim, WaitFor::Time)) {
    if (shot.screen.line(12) != "? 0") continue;
    int last = 24;
    while (last > 12 && shot.screen.line(last).empty()) --last;
    shown.push_back(shot.screen.line(last));
  }
  for (const ExampleText& row : EXAMPLES) {
    if (!row.retry_intro.empty()) expected.emplace_back(row.retry_intro);
    expected.emplace_back(row.retry_text);
  }
  EXPECT_EQ(shown, expected);
  RecordProperty("simulated_fast_ticks", std::to_string(sim.now()));
  RecordProperty("wall_microseconds",
                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()));
}

}  // namespace
}  // namespace intervals::lesson_test
