// The whole lesson through the program's start on the simulated platform: every screen from
// the title to the farewell, and the tones with their fast ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "lesson/lesson.hpp"
#include "lesson_support.hpp"

namespace intervals::lesson_test {
namespace {

using test::SimPlatform;
using test::Snapshot;

// The welcome comes on the 91st clock tick after timer_on (5 s of 18.2065 ticks), which the
// title issues at fast tick 0; a clock tick is 32 fast ticks.
constexpr std::uint64_t WELCOME_TICK = 91 * 32;
// The opening tune's four phrases, from the player's start at fast tick 1.
constexpr std::uint64_t OPENING_END = 1 + 2327 + 2326 + 2325 + 2328;

const std::string WELCOME_RULE(56, 'x');
const std::string FAREWELL_RULE(65, '*');

ExpectedScreen title_screen() { return ExpectedScreen().put(10, 32, "AURIVELLO").put(12, 33, "THE INTERVALS"); }

ExpectedScreen welcome_screen() {
  return ExpectedScreen()
      .put(1, 10, WELCOME_RULE)
      .put(3, 15, "WELCOME TO THE WORLD OF ELECTRONIC EARTRAINING")
      .put(5, 10, WELCOME_RULE)
      .put(7, 14, "This program was written for the students at the")
      .put(8, 24, "HALVERMONT SCHOOL OF MUSIC")
      .put(10, 14, "The examples in this program coincide with")
      .put(11, 14, "the interval recognition practices presented in")
      .put(12, 28, "AURIVELLO")
      .put(14, 14, "Anyone needing practice on the recognition")
      .put(15, 14, "of intervals is welcome to use this program.")
      .put(19, 24, "Press any key to continue");
}

// After the six line ends that scroll it: the six empty lines above "Wasn't that pretty?" gone.
ExpectedScreen instructions_screen() {
  return ExpectedScreen()
      .put(1, 10, "Wasn't that pretty? I knew you'd like it.")
      .put(3, 10, "The Boston Philharmonic Orchestra it isn't.")
      .put(6, 1, std::string(64, '*'))
      .put(7, 10, "You are now ready to begin the interval exercises.")
      .put(9, 1, "When you are ready, the computer will play two pitches melodically.")
      .put(11, 1, "You should then try to figure out the interval")
      .put(12, 1, "between the two pitches.  The computer will prompt you")
      .put(13, 1, "for an answer by showing you a question mark(?).")
      .put(15, 1, "You will respond to the (?) by typing in a number and")
      .put(16, 1, "pushing enter.")
      .put(18, 1, "If the interval between the two notes is a half step,")
      .put(19, 1, "press the number (1) key on the top row or the keyboard.")
      .put(21, 1, "The numbers correspond to the number of half steps in the interval.")
      .put(23, 1, "Press any key to continue");
}

ExpectedScreen table_intro_screen() {
  return ExpectedScreen()
      .put(2, 1, "The following table is a list of responses to the (?).")
      .table(4)
      .put(14, 1, "Let's do an example together so we can get the hang of it.")
      .put(16, 1, "Press any key to continue");
}

ExpectedScreen guided_screen() {
  return ExpectedScreen()
      .put(1, 30, "EXAMPLE #1")
      .table(3)
      .put(13, 1, "What was the interval between the two pitches?")
      .put(14, 1, "The computer is waiting for a response.")
      .put(15, 1, "Try pushing 2 then enter.")
      .put(16, 1, "? ");
}

ExpectedScreen guided_explanation_screen() {
  return ExpectedScreen()
      .put(1, 1, "Very good.")
      .put(3, 1, "If you had pushed any other number than 2 you would ")
      .put(4, 1, "have been asked to enter 2 again.")
      .put(7, 1, "As you can see, the program is very easy to operate.")
      .put(8, 1, "You can exit the program after any question by answering")
      .put(9, 1, "[n] to the prompt.  If you wish to continue with all of")
      .put(10, 1, "the examples, just keep answering [y] to the prompt.")
      .put(12, 1, "Well. I guess you're ready to begin.")
      .put(14, 1, "Press any key to continue to the next example");
}

// The farewell as lines from the top, for screens that scroll as its request repeats.
std::vector<std::string> farewell_lines() {
  auto at = [](int column, const std::string& text) { return std::string(column - 1, ' ') + text; };
  return {"", "", "", FAREWELL_RULE, at(20, "THANK YOU FOR USING THIS PROGRAM"), "",
          at(15, "We hope that this program has been fun"), at(15, "and has been beneficial toward you're"),
          at(15, "eartraining development."), "", "", at(15, "Please use this program as often as you wish."), "",
          at(30, "GOOD LUCK"), "", "", FAREWELL_RULE, "", "", "", "Please type stop to end the program."};
}

// Keys for the screens up to the drill: a key for each wait, the guided example's "2".
void script_frame(SimPlatform& sim) {
  sim.on_key("x");  // welcome
  sim.on_key("x");  // instructions
  sim.on_key("x");  // table introduction
  sim.on_line("2\r");
  sim.on_key("x");  // the guided example's explanation
}

std::size_t index_of(const SimPlatform& sim, WaitFor kind, const std::string& line_text, int row) {
  for (std::size_t i = 0; i < sim.snapshots().size(); ++i) {
    const Snapshot& s = sim.snapshots()[i];
    if (s.kind == kind && s.screen.line(row) == line_text) return i;
  }
  ADD_FAILURE() << "no such screen: " << line_text;
  return sim.snapshots().size();
}

std::vector<test::ToneChange> tones_from(const SimPlatform& sim, std::uint64_t first_tick, std::size_t count) {
  std::vector<test::ToneChange> out;
  for (const auto& t : sim.tones()) {
    if (t.fast_tick >= first_tick && out.size() < count) out.push_back(t);
  }
  return out;
}

TEST(Title, TwoLinesWhileTheOpeningTunePlaysThenTheWelcomeAfterFiveSeconds) {
  SimPlatform sim;
  sim.on_key("x");
  sim.on_key("x");
  EXPECT_THROW(test::run_program(sim), test::ScriptExhausted);  // stops at the table introduction

  ASSERT_GE(sim.snapshots().size(), 2u);
  const Snapshot& title = sim.snapshots()[0];
  EXPECT_EQ(title.kind, WaitFor::Time);  // the idle loop: it does not wait for keys
  EXPECT_EQ(title.fast_tick, 0u);        // none of the four background phrases waited
  expect_screen(title.screen, title_screen());
  EXPECT_FALSE(title.screen.cursor_visible);

  const Snapshot& welcome = sim.snapshots()[1];
  EXPECT_EQ(welcome.kind, WaitFor::Key);
  EXPECT_EQ(welcome.fast_tick, WELCOME_TICK);
  expect_screen(welcome.screen, welcome_screen());
}

TEST(Title, OpeningPhrasesThenTheDemoQueuedBehindThemWhileTheInstructionsScreenStaysEmpty) {
  SimPlatform sim;
  script_frame(sim);
  EXPECT_THROW(test::run_program(sim), test::ScriptExhausted);  // stops at the drill

  // The welcome was left at once, so the demo's foreground call waited for the opening tune too.
  const Snapshot& demo = sim.snapshots().at(2);
  EXPECT_EQ(demo.kind, WaitFor::Time);
  EXPECT_EQ(demo.fast_tick, WELCOME_TICK);
  expect_screen(demo.screen, ExpectedScreen());

  // The phrases join without drift, and the demo follows the last one at once.
  Timeline expected(0);
  expected.start_player();
  for (const Tune& phrase : OPENING_TUNE_HEARD) expected.play(phrase);
  EXPECT_EQ(expected.now(), OPENING_END);
  std::uint64_t demo_began = 0;
  expected.play(DEMO_TUNE_HEARD, &demo_began);
  const std::size_t count = expected.changes().size();
  EXPECT_EQ(tones_from(sim, 0, count), expected.changes()) << describe(sim.tones());

  const Snapshot& instructions = sim.snapshots().at(3);
  EXPECT_EQ(instructions.kind, WaitFor::Key);
  EXPECT_EQ(instructions.fast_tick, demo_began + DEMO_TUNE_HEARD.last_sound_end() - TAIL_TICKS);
  expect_screen(instructions.screen, instructions_screen());
}

TEST(Title, DemoStartsAtOnceWhenTheLearnerWaitedUntilTheOpeningTuneEnded) {
  SimPlatform sim;
  const std::uint64_t pressed = 12000;  // after OPENING_END
  sim.type_at(pressed, "x");
  EXPECT_THROW(test::run_program(sim), test::ScriptExhausted);

  Timeline expected(0);
  expected.start_player();
  for (const Tune& phrase : OPENING_TUNE_HEARD) expected.play(phrase);
  expected.off();
  EXPECT_EQ(expected.changes().back(), (test::ToneChange{OPENING_END, OFF}));
  Timeline demo(pressed);
  demo.start_player().play(DEMO_TUNE_HEARD);
  std::vector<test::ToneChange> both = expected.changes();
  both.insert(both.end(), demo.changes().begin(), demo.changes().end());
  both.pop_back();  // the run stops at the instructions' key wait, before the demo's last gap
  EXPECT_EQ(sim.tones(), both);
  EXPECT_EQ(sim.snapshots().at(2).fast_tick, pressed);
}

TEST(Title, KeysTypedOnTheTitleScreenPassTheWelcomeAtOnce) {
  SimPlatform sim;
  sim.type_at(100, "x");
  EXPECT_THROW(test::run_program(sim), test::ScriptExhausted);
  // The welcome never waited: the next wait is the demo's, on the instructions screen.
  ASSERT_GE(sim.snapshots().size(), 2u);
  EXPECT_EQ(sim.snapshots()[1].kind, WaitFor::Time);
  EXPECT_EQ(sim.snapshots()[1].fast_tick, WELCOME_TICK);
  for (const Snapshot& s : sim.snapshots()) EXPECT_EQ(s.screen.line(3).find("WELCOME"), std::string::npos);
}

TEST(Frame, TableIntroductionAndGuidedExampleWithAWrongReplyAndNoReplay) {
  SimPlatform sim;
  sim.on_key("x");
  sim.on_key("x");
  sim.on_key("x");
  sim.on_line("3\r");
  sim.on_line("2\r");
  sim.on_key("x");
  EXPECT_THROW(test::run_program(sim), test::ScriptExhausted);

  const auto& shots = sim.snapshots();
  ASSERT_GE(shots.size(), 9u);
  EXPECT_EQ(shots[4].kind, WaitFor::Key);
  expect_screen(shots[4].screen, table_intro_screen());

  // The guided notes sound under the header alone.
  EXPECT_EQ(shots[5].kind, WaitFor::Time);
  expect_screen(shots[5].screen, ExpectedScreen().put(1, 30, "EXAMPLE #1"));
  EXPECT_EQ(shots[6].kind, WaitFor::Line);
  expect_screen(shots[6].screen, guided_screen());
  // A wrong reply repeats the request and the prompt below, without a replay.
  EXPECT_EQ(shots[7].kind, WaitFor::Line);
  ExpectedScreen again = guided_screen();
  again.put(16, 1, "? 3")
      .put(19, 1, "You didn't push 2 and enter. Try again.")
      .put(20, 1, "Try pushing 2 then enter.")
      .put(21, 1, "? ");
  expect_screen(shots[7].screen, again);
  EXPECT_EQ(shots[7].fast_tick, shots[6].fast_tick);
  EXPECT_EQ(shots[8].kind, WaitFor::Key);
  expect_screen(shots[8].screen, guided_explanation_screen());

  // The demo's last half note ends, then the pause and a whole step, played once.
  const std::uint64_t from = shots[5].fast_tick + TAIL_TICKS;
  const Tune whole_step = whole_notes(note::C3, note::D3);
  Timeline guided(from);
  std::uint64_t began = 0;
  // The demo's last half note has 72 ticks of gap; the drill's first pause follows the last gap.
  guided.tone(REST, 72).play(PAUSE).play(whole_step, &began);
  EXPECT_EQ(tones_from(sim, from, guided.changes().size()), guided.changes());
  EXPECT_EQ(shots[6].fast_tick, began + whole_step.last_sound_end() - TAIL_TICKS);
}

TEST(Frame, NoAtExampleTwoGoesStraightToTheFarewell) {
  SimPlatform sim;
  script_frame(sim);
  sim.on_line("4\r");
  sim.on_line("n\r");
  sim.on_line("stop\r");
  EXPECT_EQ(test::run_program(sim), 0);
  EXPECT_EQ(sim.script_left(), 0u);

  const std::size_t at = index_of(sim, WaitFor::Line, "Please type stop to end the program.", 21);
  ASSERT_TRUE(at > 0 && at < sim.snapshots().size());
  const Snapshot& question = sim.snapshots()[at - 1];
  const Snapshot& farewell = sim.snapshots()[at];
  EXPECT_EQ(question.screen.line(question.screen.row), "(y/n)?");
  EXPECT_EQ(farewell.fast_tick, question.fast_tick);  // no finale between
  expect_screen(farewell.screen, scrolled_lines(farewell_lines()).put(22, 1, "? "));
  // After example 2's last note nothing more sounds: the end waits for its gap to run out (one
  // wait of the end steps) and the output goes off.
  EXPECT_EQ(sim.end_waits(), 1u);
  EXPECT_EQ(sim.tones().back(), (test::ToneChange{farewell.fast_tick + TAIL_TICKS + WHOLE_GAP, OFF}));
}

TEST(Frame, FarewellAcceptsOnlyStopAndTheProgramEndsWithTheScreenKept) {
  SimPlatform sim;
  script_frame(sim);
  sim.on_line("4\r");
  sim.on_line("n\r");
  const std::vector<std::string> refused = {"STOP", "Stop", "stop ", "stops", ""};
  for (const std::string& reply : refused) sim.on_line(reply + "\r");
  sim.on_line("stop\r");
  EXPECT_EQ(test::run_program(sim), 0);
  EXPECT_EQ(sim.script_left(), 0u);

  std::vector<std::string> lines = farewell_lines();
  for (const std::string& reply : refused) {
    lines.push_back("? " + reply);
    lines.push_back("Please type stop to end the program.");
  }
  lines.push_back("? stop");
  expect_screen(sim.presented(), scrolled_lines(lines));
  EXPECT_TRUE(sim.presented().cursor_visible);  // given back as the terminal had it
  EXPECT_EQ(sim.present_calls(), 1);
  EXPECT_GE(sim.hand_back_calls(), 1);
}

TEST(Program, AllExamplesRightEndWithTheFinaleAtTempoNinetyThenTheFarewell) {
  SimPlatform sim;
  script_frame(sim);
  script_right_answers(sim, 2, 30);
  sim.on_line("stop\r");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(test::run_program(sim), 0);
  const auto wall = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(sim.script_left(), 0u);

  // The timer event came once: the welcome was shown once.
  std::size_t welcomes = 0;
  for (const Snapshot& s : sim.snapshots()) welcomes += s.screen.line(3).find("WELCOME") != std::string::npos;
  EXPECT_EQ(welcomes, 1u);

  // The finale sounds under the last praise, an empty line and the closing line.
  const std::size_t finale = index_of(sim, WaitFor::Time, "That's all of the examples.", 15);
  ASSERT_LT(finale, sim.snapshots().size());
  ExpectedScreen finale_screen;
  finale_screen.table(1)
      .put(11, 1, "What was that interval?")
      .put(12, 1, "? 7")
      .put(13, 1, "Very good.")
      .put(15, 1, "That's all of the examples.");
  expect_screen(sim.snapshots()[finale].screen, finale_screen);

  // From example 30's header on: the end of example 29's last note, the pause, example 30's
  // notes, then the finale at tempo 90 right after their last gap.
  const std::size_t thirty = index_of(sim, WaitFor::Time, std::string(29, ' ') + "EXAMPLE #30", 1);
  ASSERT_LT(thirty, sim.snapshots().size());
  const std::uint64_t from = sim.snapshots()[thirty].fast_tick + TAIL_TICKS;
  Timeline expected(from);
  std::uint64_t finale_began = 0;
  expected.tone(REST, WHOLE_GAP).play(PAUSE).play(whole_notes(note::G4, note::C4));
  expected.play(FINALE_TUNE_HEARD, &finale_began).off();
  EXPECT_EQ(tones_from(sim, from, 1000), expected.changes()) << describe(tones_from(sim, from, 1000));

  // The farewell comes when the finale's foreground call returns.
  const std::size_t at = index_of(sim, WaitFor::Line, "Please type stop to end the program.", 21);
  ASSERT_LT(at, sim.snapshots().size());
  const Snapshot& farewell = sim.snapshots()[at];
  EXPECT_EQ(farewell.fast_tick, finale_began + FINALE_TUNE_HEARD.last_sound_end() - TAIL_TICKS);
  expect_screen(farewell.screen, scrolled_lines(farewell_lines()).put(22, 1, "? "));

  RecordProperty("simulated_fast_ticks", std::to_string(sim.now()));
  RecordProperty("wall_microseconds",
                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(wall).count()));
}

// A run-time error names the lesson step that failed: each call of play_music in the lesson
// is a place of its own (the demo, the guided example, an example's notes, the finale).
// The whole lesson with time passing in output blocks: the same waits with the same screens as
// tick by tick, the welcome at the first block end from its clock tick, and each foreground
// wait over within one block of the tick at which it ended tick by tick.
TEST(Program, InOutputBlocksEveryWaitShowsTheSameScreenAndEndsWithinOneBlock) {
  auto run = [](SimPlatform& sim) {
    script_frame(sim);
    script_right_answers(sim, 2, 30);
    sim.on_line("stop\r");
    EXPECT_EQ(test::run_program(sim), 0);
    EXPECT_EQ(sim.script_left(), 0u);
  };
  SimPlatform ticks;
  run(ticks);
  for (const OutputBlocks& blocks : output_blocks()) {
    SCOPED_TRACE(blocks.name);
    SimPlatform sim;
    sim.set_output_blocks(blocks.frames);
    run(sim);
    const auto& expected = ticks.snapshots();
    const auto& got = sim.snapshots();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("wait " + std::to_string(i));
      EXPECT_EQ(got[i].kind, expected[i].kind);
      EXPECT_EQ(got[i].screen.text(), expected[i].screen.text());
    }
    const Snapshot& welcome = got.at(1);
    EXPECT_GE(welcome.fast_tick, WELCOME_TICK);
    EXPECT_LT(welcome.fast_tick, WELCOME_TICK + blocks.most_ticks);
    // A wait for time that follows one the learner ended at once: how long it lasted.
    for (std::size_t i = 1; i < got.size(); ++i) {
      if (expected[i - 1].kind != WaitFor::Time) continue;
      SCOPED_TRACE("the wait for time before wait " + std::to_string(i));
      const std::uint64_t tick_by_tick = expected[i].fast_tick - expected[i - 1].fast_tick;
      const std::uint64_t in_blocks = got[i].fast_tick - got[i - 1].fast_tick;
      EXPECT_GE(in_blocks + blocks.most_ticks, tick_by_tick);
      EXPECT_LT(in_blocks, tick_by_tick + blocks.most_ticks);
    }
  }
}

TEST(Program, EachStepReportsItsOwnPlaceInTheLesson) {
  SimPlatform sim;
  script_frame(sim);
  script_right_answers(sim, 2, 30);
  sim.on_line("stop\r");
  EXPECT_EQ(test::run_program(sim), 0);
  std::vector<std::uint32_t> places;
  for (const Snapshot& s : waits_for(sim, WaitFor::Time)) {
    if (std::find(places.begin(), places.end(), s.step_location) == places.end()) places.push_back(s.step_location);
  }
  // The idle loop, the demo, the guided notes, the examples' notes, the finale.
  EXPECT_EQ(places.size(), 5u);
  for (std::uint32_t place : places) EXPECT_GT(place, 0u);
}

TEST(Program, AKeyPressedDuringTheDemoIsKeptAndPassesTheInstructions) {
  SimPlatform sim;
  sim.on_key("x");                    // welcome, at once
  sim.type_at(WELCOME_TICK + 50, "k");  // while the tunes play under the empty screen
  sim.on_key(console::Key::special_key(console::scan::F1));  // the table introduction
  EXPECT_THROW(test::run_program(sim), test::ScriptExhausted);
  // The instructions screen never waited for a key; the table introduction took the F1.
  const auto keys = waits_for(sim, WaitFor::Key);
  ASSERT_GE(keys.size(), 2u);
  expect_screen(keys[1].screen, table_intro_screen());
  EXPECT_EQ(sim.snapshots().at(3).kind, WaitFor::Key);
  EXPECT_EQ(sim.snapshots().at(4).kind, WaitFor::Time);  // the guided example's notes
}

}  // namespace
}  // namespace intervals::lesson_test
