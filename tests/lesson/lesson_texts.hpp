/*
 * Supplies constant tables of strings and flags plus one lookup, so that tests can script replies
 * and build expected screens by example number. The lookup turns a drill number into a row of the
 * table; the answer scripts send that row's answer as a typed line. The opening, demo, finale and
 * guided constants stand apart because they belong to no row. The note strings are not parsed
 * here, and the tone tables that tests compare with the output are separate literals, so a changed
 * tune has to be changed in both places.
 */
#pragma once
// The lesson's fixed data written out a second time, by hand and apart from src/lesson: every
// example's texts, notes, answer and flags, the tunes and the title lines, character for
// character (odd spellings and double blanks included, they are the learner's texts). The
// lesson tests compare the product's constants with these and take their expected texts from
// here, never from the catalogue, so a slip in a text, a flag or a note fails a test.
#include <array>
#include <string_view>

namespace intervals::lesson_test {

// What follows the praise when the continuation reply is neither "y" nor "n".
enum class Reprint {
  No,          // the question alone again
  // Examples 4 to 11 use this; 2, 3 and 12 to 29 repeat the question alone.
  Yes,         // the praise again, then the question
  // Example 30 alone has this, so the answer scripts send no "y" after its right reply.
  NoQuestion,  // the last example: no continuation question at all
};

// Rows are filled by position, and most fields are string views: two texts swapped in a row still
// compile, so keep the field order and the rows in step. The views point at string literals, which
// live as long as the program.
struct ExampleText {
  // Has to equal the row's index plus 2, because the lookup goes by position and does not check
  // this field.
  int number;
  // Without its indentation: the screens show it from column 30, so a test that compares the whole
  // row puts 29 blanks before it.
  std::string_view header;
  // Two whole notes in play-string notation, where "o" sets the octave and "l1" the length.
  // "l1o3co3e" is C then E in octave 3.
  std::string_view music;
  // The number of half steps between the two notes, in either direction, kept as the text the
  // learner types. C up to E gives "4"; example 11 falls from C in octave 4 to E in octave 3 and
  // gives "8".
  std::string_view answer;
  std::string_view question;
  std::string_view retry_text;
  // Except in example 30, the wording itself already asks whether the learner wants another.
  std::string_view praise;
  Reprint reprint;
  // From here on the fields have defaults, so a row may stop after the reprint flag. Example 11
  // alone fills this one and the tune below.
  std::string_view retry_intro = "";
  // Example 11's is F down to D in octave 1, much lower than the notes it asks about; empty means
  // the row has no such tune.
  std::string_view retry_tune = "";
  // Set for example 2 alone, which has to spell out two empty strings to reach it by position.
  bool blank_after_reply = false;
};

// Examples 2 to 30 in drill order:
// number, header, music, answer, question,
//   retry text,
//   praise, reprint[, retry intro, retry tune[, blank after the reply]]
inline constexpr std::array<ExampleText, 29> EXAMPLES{{
    {2, "EXAMPLE #2", "l1o3co3e", "4", "What was the interval between the two pitches?",
     "Please try again. The example will be played again.",
     "Excellent work. Would you like another?", Reprint::No, "", "", true},
    {3, "EXAMPLE #3", "l1o3go3c", "7", "What was the interval between the two pitches?",
     "Sorry, you goofed. Please try again.  Wait for the example.",
     "I think you've got the hang of it. Want another example?", Reprint::No},
    {4, "EXAMPLE #4", "l1o4co3b", "1", "What was that interval?",
     "I think you should try again.  Wait for the example.",
     "You're getting better.  Do you want another?", Reprint::Yes},
    {5, "EXAMPLE #5", "l1o3fo3d", "3", "What is that interval?",
     "I'm sorry. That did not compute. Try again after the example.",
     "You're a real genius.  Do you want another one?", Reprint::Yes},
    {6, "EXAMPLE #6", "L1O4CO3A", "3", "What is the interval between the two pitches?",
     "You'd better try again.  Wait for the example.",
     "I think you're getting too good.  Want another?", Reprint::Yes},
    {7, "EXAMPLE #7", "l1o3co3f", "5", "What was that intervallic distance?",
     "You missed that one.  Wait for the eaxmple to play again.",
     "I'm going to have to make these harder.  Want another?", Reprint::Yes},
    {8, "EXAMPLE #8", "l1o3do4c", "10", "WHAT WAS THE INTERVAL?",
     "That was hard.  Try again after the example?",
     "You've got some good ears. Want another example?", Reprint::Yes},
    {9, "EXAMPLE #9", "l1o2co3c", "12", "What was the interval?",
     "This is not a hard one.  Shame on you. Please wait.",
     "That was too easy.  Want to try again?", Reprint::Yes},
    {10, "EXAMPLE #10", "l1o3co3b", "11", "What is that interval?",
     "This one is very difficult.  Try after the next playing.",
     "Wow!! Have you got some ears!!! Do you want another one?", Reprint::Yes},
    {11, "EXAMPLE #11", "l1o4co3e", "8", "What was the interval you heard?",
     "Try again after the example plays.",
     "Very, very good. Would you like another example?", Reprint::Yes, "Too bad.", "l1o1fo1d"},
    {12, "EXAMPLE #12", "l1o3co3g", "7", "Please name that interval.",
     "I don't quite think so.  Please wait for the example.",
     "Congratulations.  You're doing well. Do you want another?", Reprint::No},
    {13, "EXAMPLE #13", "l1o3ao3g", "2", "What is the distance between the two pitches?",
     "It wasn't that interval yesterday. Please wait for the replay.",
     "Oh, how sweet it is.  Do you want another one?", Reprint::No},
    {14, "EXAMPLE #14", "l1o3fo3c", "5", "What is the interval?",
     "Let's try again.  Wait for the example.",
     "That's correct.  Do you want another example?", Reprint::No},
    {15, "EXAMPLE #15", "l1o3eo3g", "3", "What is the interval between the two pitches?",
     "I think we should try again. Wait for the example.",
     "Excellent work. Would you like another?", Reprint::No},
    {16, "EXAMPLE #16", "l1o3go4e", "9", "Please name that interval.",
     "I'm sorry.  That was not correct. Try again after the replay.",
     "You're correct again. Do you want another?", Reprint::No},
    {17, "EXAMPLE #17", "l1o4co3d", "10", "What is that interval?",
     "That was a hard one. Let's do it again after the example plays.",
     "Good job on a hard example. Do you want another?", Reprint::No},
    {18, "EXAMPLE #18", "l1o3go4e", "9", "What is the interval?",
     "Let's try that one again.  Wait for the example to play.",
     "You're getting to be an old pro. Do you want another?", Reprint::No},
    {19, "EXAMPLE #19", "l1o4go3a", "10", "What was that interval?",
     "Sorry about that. Listen to the example again.",
     "Excellent.  Do you want another?", Reprint::No},
    {20, "EXAMPLE #20", "l1o3co2g", "5", "What is that interval?",
     "I'm sorry that you missed it. Please wait for the example.",
     "What a wiz you are.  Do you want another?", Reprint::No},
    {21, "EXAMPLE #21", "l1o2bo3d", "3", "What is the name of that interval?",
     "I'm sorry your call did not go thru.  Please listen again.",
     "Look out. The expert is here.  Want another?", Reprint::No},
    {22, "EXAMPLE #22", "l1o3ao3c", "9", "What was that interval?",
     "I don't quite think so. Please try again after the example.",
     "Aren't we getting good? Do you think you can handle another?", Reprint::No},
    {23, "EXAMPLE #23", "l1o4do3d", "12", "Please name that interval.",
     "Let's try again. Please wait for the example.",
     "Oh, how sweet it is !!! Can you handle another?", Reprint::No},
    {24, "EXAMPLE #24", "l1o3do2a", "5", "Please name that interval.",
     "You were close but no cigar.  Please wait for the example.",
     "We're on the way, baby!!!  Want another?", Reprint::No},
    {25, "EXAMPLE #25", "l1o2fo3e", "11", "Can you name that interval?",
     "It's a pretty hard one. Please try again after the example.",
     "Look out now.  You're getting too good for me.  Want another?", Reprint::No},
    {26, "EXAMPLE #26", "l1o3fo3e", "1", "Please name that interval.",
     "I think you need to hear it again.",
     "Wasn't that easy.  Would you like another?", Reprint::No},
    {27, "EXAMPLE #27", "l1o3fo4d", "9", "What was that interval?",
     "We need to hear that one again.  Please wait for the example.",
     "I think you should be teaching the class.  Want another?", Reprint::No},
    {28, "EXAMPLE #28", "l1o3co3b", "11", "The name of that interval was",
     "That was hard.  Let's do it again.",
     "Excellent work.  Can you do another?", Reprint::No},
    {29, "EXAMPLE #29", "l1o3bo3g", "4", "Can you name that interval?",
     "It's time to hear it again.",
     "That was too easy.  Do you want to try another?", Reprint::No},
    {30, "EXAMPLE #30", "l1o4go4c", "7", "What was that interval?",
     "Let's try again after it plays.",
     "Very good.", Reprint::NoQuestion},
}};

// Takes the drill's own number, 2 to 30; the guided example is number 1 and has no row. The
// reference stays valid for the whole run.
inline const ExampleText& example_text(int number) {
  // Number 11 reads index 9. Number 1 gives -1, which the cast turns into a huge index, so at()
  // throws just as it does for 31.
  return EXAMPLES.at(static_cast<std::size_t>(number - 2));
}

// The frame's and the title's constants.
inline constexpr std::array<std::string_view, 4> OPENING_PHRASES{{
    "mb l2o2dl4o2al8o2ao2al4o2go3cl2o2a",
    "l4o2al8o2go2fl4o2gl8o2fo2el4o2f+o2gl2o2a",
    "l4o3dl8o2ao2al4o3el8o3ao3al4o3f+l8o3f+o3gl2o3a",
    "l4o2al8o3ao3al4o3co3c+l1o3d",
}};
// "mf" makes the call wait for the tune, ending the background mode that the first opening phrase
// set with "mb" for all four. The instructions screen depends on that wait.
inline constexpr std::string_view DEMO = "mf l4o3dl8o3c+o2bo2ao2bo2ao2f+l2o2eo2a";
// Kept apart from the notes, which carry no tempo themselves. At 90 a half note takes 679 + 97
// fast ticks; at 120 it would take 510 + 72.
inline constexpr std::string_view FINALE_TEMPO = "T90";
// The opening half note C fills 776 fast ticks at tempo 90, so the quarter note G begins at 776
// and the next G at 776 + 388 = 1164.
inline constexpr std::string_view FINALE = "l2o2cl4o2gl8o2go2gl4o2fo2b-l2o2g";
inline constexpr std::string_view GUIDED_MUSIC = "l1o3co3d";
// C up to D is two half steps. A reply of "3" brings the request again without replaying the
// notes.
inline constexpr std::string_view GUIDED_ANSWER = "2";

}  // namespace intervals::lesson_test
