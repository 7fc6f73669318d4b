#pragma once
// What the lesson tests share: expected screens built from the texts cell by cell (independent of
// the console's own code), the answer table as the learner sees it, scripts that answer the
// drill, and the tunes' tone changes as literal tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lesson/catalogue.hpp"
#include "lesson_texts.hpp"
#include "support/sim_platform.hpp"
#include "support/tick_samples.hpp"

namespace intervals::lesson_test {

// 25 rows of 80 blanks; texts are put at a row and column.
class ExpectedScreen {
 public:
  ExpectedScreen() { rows_.fill(std::string(80, ' ')); }
  ExpectedScreen& put(int row, int column, std::string_view text) {
    rows_.at(static_cast<std::size_t>(row - 1)).replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return *this;
  }
  // The answer table's ten lines, from `first_row` on.
  ExpectedScreen& table(int first_row) {
    put(first_row, 1, "1 = half step").put(first_row, 30, "2 = whole step").put(first_row, 60, "3 = minor third");
    put(first_row + 2, 1, "4 = major third").put(first_row + 2, 30, "5 = perfect fourth").put(first_row + 2, 60, "6 = tritone");
    put(first_row + 4, 1, "7 = perfect fifth").put(first_row + 4, 30, "8 = minor sixth");
    put(first_row + 6, 1, "9 = major sixth").put(first_row + 6, 30, "10 = minor seventh");
    put(first_row + 8, 1, "11 = major seventh").put(first_row + 8, 30, "12 = octave");
    return *this;
  }
  const std::string& row(int r) const { return rows_.at(static_cast<std::size_t>(r - 1)); }

 private:
  std::array<std::string, 25> rows_;
};

// Lines written from column 1 down a teletype that scrolls rows 1..24: the screen after them,
// with the cursor on the row after the last line.
inline ExpectedScreen scrolled_lines(const std::vector<std::string>& lines) {
  ExpectedScreen screen;
  const std::size_t shown = 23;  // the cursor's own row 24 stays empty once the area scrolls
  std::size_t first = lines.size() > shown ? lines.size() - shown : 0;
  int row = 1;
  for (std::size_t i = first; i < lines.size(); ++i) screen.put(row++, 1, lines[i]);
  return screen;
}

inline void expect_screen(const test::Screen& actual, const ExpectedScreen& expected) {
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(actual.rows[static_cast<std::size_t>(r - 1)], expected.row(r)) << "row " << r << " of\n"
                                                                             << actual.text();
  }
}

// The product's row, as the drill's entry takes it.
inline const lesson::ExampleSpec& example(int number) {
  return lesson::EXAMPLE_CATALOGUE.at(static_cast<std::size_t>(number - 2));
}

// Scripts the right reply to examples `first`..`last`, each followed by "y" except at the last
// example of the catalogue; `stop_at` answers "n" there instead (0: never).
inline void script_right_answers(test::SimPlatform& sim, int first, int last, int stop_at = 0) {
  for (int n = first; n <= last; ++n) {
    sim.on_line(std::string(example_text(n).answer) + "\r");
    if (n == stop_at) {
      sim.on_line("n\r");
      return;
    }
    if (n != 30) sim.on_line("y\r");
  }
}

// The lesson's tunes as the tone output hears them, written out as literal tables. Times are
// fast ticks from the tune's first tick; every entry is its divisor, then the rest pitch for its
// gap (Normal articulation). At tempo 120 a whole note is 1020 + 145 fast ticks, a half note
// 510 + 72, a quarter 255 + 36, an eighth 127 + 18; at tempo 90 a half note is 679 + 97, a
// quarter 340 + 48, an eighth 170 + 24.
inline constexpr std::uint16_t REST = 36;  // the rest pitch: silent
inline constexpr std::uint16_t OFF = 0;    // the tone output switched off
// A foreground call returns this many fast ticks before the sound of its last note ends.
inline constexpr std::uint64_t TAIL_TICKS = 10;
inline constexpr std::uint64_t WHOLE_SOUND = 1020, WHOLE_GAP = 145;

struct Tune {
  std::vector<test::ToneChange> changes;
  std::uint64_t length;  // fast ticks until the next entry may begin
  // Where the last note's sound ends and its gap begins.
  std::uint64_t last_sound_end() const { return changes.back().fast_tick; }
};

// Two whole notes at tempo 120, as every example plays them.
inline Tune whole_notes(std::uint16_t first, std::uint16_t second) {
  return {{{0, first}, {1020, REST}, {1165, second}, {2185, REST}}, 2330};
}
// The silent pause before an example's notes: 40 clock ticks of 32 fast ticks.
inline const Tune PAUSE{{{0, REST}}, 1280};

// Divisors of the notes the lesson's tunes use: octave-0 divisors shifted right by the octave.
namespace note {
inline constexpr std::uint16_t D1 = 8035, F1 = 6779;
inline constexpr std::uint16_t C2 = 4519, D2 = 4017, E2 = 3615, F2 = 3389, Fs2 = 3190, G2 = 3013, A2 = 2711,
                               Bb2 = 2555, B2 = 2410;
inline constexpr std::uint16_t C3 = 2259, Cs3 = 2127, D3 = 2008, E3 = 1807, Fs3 = 1595, G3 = 1506, A3 = 1355;
inline constexpr std::uint16_t C4 = 1129, G4 = 753;
}  // namespace note

// The opening tune's four phrases at tempo 120 (2327, 2326, 2325 and 2328 fast ticks).
inline const std::array<Tune, 4> OPENING_TUNE_HEARD{{
    {{{0, note::D2},    {510, REST},  {582, note::A2},  {837, REST},  {873, note::A2},   {1000, REST},
      {1018, note::A2}, {1145, REST}, {1163, note::G2}, {1418, REST}, {1454, note::C3},  {1709, REST},
      {1745, note::A2}, {2255, REST}},
     2327},
    {{{0, note::A2},    {255, REST},  {291, note::G2},  {418, REST},  {436, note::F2},   {563, REST},
      {581, note::G2},  {836, REST},  {872, note::F2},  {999, REST},  {1017, note::E2},  {1144, REST},
      {1162, note::Fs2}, {1417, REST}, {1453, note::G2}, {1708, REST}, {1744, note::A2}, {2254, REST}},
     2326},
    {{{0, note::D3},    {255, REST},  {291, note::A2},  {418, REST},  {436, note::A2},   {563, REST},
      {581, note::E3},  {836, REST},  {872, note::A3},  {999, REST},  {1017, note::A3},  {1144, REST},
      {1162, note::Fs3}, {1417, REST}, {1453, note::Fs3}, {1580, REST}, {1598, note::G3}, {1725, REST},
      {1743, note::A3}, {2253, REST}},
     2325},
    {{{0, note::A2},    {255, REST},  {291, note::A3},  {418, REST},  {436, note::A3},   {563, REST},
      {581, note::C3},  {836, REST},  {872, note::Cs3}, {1127, REST}, {1163, note::D3},  {2183, REST}},
     2328},
}};

// The demo tune at tempo 120.
inline const Tune DEMO_TUNE_HEARD{{{0, note::D3},    {255, REST},  {291, note::Cs3}, {418, REST},  {436, note::B2},
                                   {563, REST},      {581, note::A2}, {708, REST},   {726, note::B2},  {853, REST},
                                   {871, note::A2},  {998, REST},  {1016, note::Fs2}, {1143, REST}, {1161, note::E2},
                                   {1671, REST},     {1743, note::A2}, {2253, REST}},
                                  2325};

// The finale at tempo 90.
inline const Tune FINALE_TUNE_HEARD{{{0, note::C2},     {679, REST},  {776, note::G2},  {1116, REST}, {1164, note::G2},
                                     {1334, REST},      {1358, note::G2}, {1528, REST}, {1552, note::F2}, {1892, REST},
                                     {1940, note::Bb2}, {2280, REST}, {2328, note::G2}, {3007, REST}},
                                    3104};

// The tone output's changes as the player makes them: an idle player takes its first entry at
// the first fast tick after the entry was queued; entries follow one another without a pause.
class Timeline {
 public:
  explicit Timeline(std::uint64_t start) : t_(start) {}
  Timeline& start_player() {
    t_ += 1;
    return *this;
  }
  // The tune from now on; returns where it began.
  Timeline& play(const Tune& tune, std::uint64_t* began = nullptr) {
    if (began) *began = t_;
    for (const test::ToneChange& c : tune.changes) change(t_ + c.fast_tick, c.divisor);
    t_ += tune.length;
    return *this;
  }
  // One stretch of a single divisor.
  Timeline& tone(std::uint16_t divisor, std::uint64_t ticks) {
    change(t_, divisor);
    t_ += ticks;
    return *this;
  }
  Timeline& off() {
    change(t_, OFF);
    return *this;
  }
  std::uint64_t now() const { return t_; }
  const std::vector<test::ToneChange>& changes() const { return changes_; }

 private:
  // A gap's rest followed by a pause is one stretch of the rest pitch: no change between.
  void change(std::uint64_t tick, std::uint16_t divisor) {
    if (!changes_.empty() && changes_.back().divisor == divisor) return;
    changes_.push_back({tick, divisor});
  }
  std::uint64_t t_;
  std::vector<test::ToneChange> changes_;
};

inline std::string describe(const std::vector<test::ToneChange>& tones) { return test::to_string(tones); }

// Output blocks as the real outputs render them at 48000 Hz: the sound device's, the silent
// clock's, and uneven ones; with the most fast ticks one block of each can hold.
struct OutputBlocks {
  const char* name;
  std::vector<std::uint32_t> frames;
  std::uint64_t most_ticks = 0;
};
inline std::vector<OutputBlocks> output_blocks() {
  std::vector<OutputBlocks> all = {{"512 samples", {512}}, {"1024 samples", {1024}}, {"uneven", {300, 1024, 7, 519, 1, 1000}}};
  for (OutputBlocks& b : all) b.most_ticks = test::most_ticks_in_block(*std::max_element(b.frames.begin(), b.frames.end()), 48000);
  return all;
}

// The snapshots of one kind of wait, in order.
inline std::vector<test::Snapshot> waits_for(const test::SimPlatform& sim, WaitFor kind) {
  std::vector<test::Snapshot> found;
  for (const auto& s : sim.snapshots()) {
    if (s.kind == kind) found.push_back(s);
  }
  return found;
}

}  // namespace intervals::lesson_test
