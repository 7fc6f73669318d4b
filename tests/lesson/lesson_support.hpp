#pragma once
// What the lesson tests share: expected screens built from the texts cell by cell (independent of
// the console's own code), the answer table as the learner sees it, scripts that answer the
// drill, and tone timelines built from the tick arithmetic.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lesson/catalogue.hpp"
#include "music/constants.hpp"
#include "support/sim_platform.hpp"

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

inline const lesson::ExampleSpec& example(int number) {
  return lesson::EXAMPLE_CATALOGUE.at(static_cast<std::size_t>(number - 2));
}

// Scripts the right reply to examples `first`..`last`, each followed by "y" except at the last
// example of the catalogue; `stop_at` answers "n" there instead (0: never).
inline void script_right_answers(test::SimPlatform& sim, int first, int last, int stop_at = 0) {
  for (int n = first; n <= last; ++n) {
    sim.on_line(std::string(example(n).answer) + "\r");
    if (n == stop_at) {
      sim.on_line("n\r");
      return;
    }
    if (n != 30) sim.on_line("y\r");
  }
}

// Tick arithmetic of the player: whole_note_ticks = 139825 div tempo; a note of length L lasts
// whole_note_ticks div L, of which the last eighth (shifted right by 3) is the gap (Normal).
struct NoteTicks {
  std::uint32_t sound;
  std::uint32_t gap;
  std::uint32_t total() const { return sound + gap; }
};
constexpr NoteTicks note_ticks(int tempo, int length) {
  const std::uint32_t whole = music::WHOLE_NOTE_TEMPO_TICKS / static_cast<std::uint32_t>(tempo);
  const std::uint32_t d = whole / static_cast<std::uint32_t>(length);
  return {d - (d >> 3), d >> 3};
}
inline constexpr NoteTicks WHOLE_AT_120 = note_ticks(120, 1);
// The silent pause: 40 clock ticks of 32 fast ticks.
inline constexpr std::uint32_t PAUSE_FAST_TICKS = 40 * music::FAST_TICKS_PER_CLOCK_TICK;

constexpr std::uint16_t divisor(int octave, int semitone) {
  return static_cast<std::uint16_t>(music::NOTE_DIVISORS.at(static_cast<std::size_t>(semitone)) >> octave);
}

// The tone output's changes as the player makes them: an idle player takes its first entry at
// the first fast tick after the entry was queued; each entry sounds, then rests its gap.
class Timeline {
 public:
  explicit Timeline(std::uint64_t start) : t_(start) {}
  Timeline& start_player() {
    t_ += 1;
    return *this;
  }
  Timeline& tone(std::uint16_t divisor, std::uint32_t sound, std::uint32_t gap = 0) {
    change(divisor);
    t_ += sound;
    if (gap > 0) {
      change(music::REST_DIVISOR);
      t_ += gap;
    }
    return *this;
  }
  Timeline& pause() { return tone(music::REST_DIVISOR, PAUSE_FAST_TICKS); }
  Timeline& whole(std::uint16_t divisor) { return tone(divisor, WHOLE_AT_120.sound, WHOLE_AT_120.gap); }
  Timeline& off() {
    change(music::TONE_OFF);
    return *this;
  }
  std::uint64_t now() const { return t_; }
  const std::vector<test::ToneChange>& changes() const { return changes_; }

 private:
  void change(std::uint16_t divisor) {
    if (!changes_.empty() && changes_.back().divisor == divisor) return;
    changes_.push_back({t_, divisor});
  }
  std::uint64_t t_;
  std::vector<test::ToneChange> changes_;
};

inline std::string describe(const std::vector<test::ToneChange>& tones) { return test::to_string(tones); }

// The snapshots of one kind of wait, in order.
inline std::vector<test::Snapshot> waits_for(const test::SimPlatform& sim, WaitFor kind) {
  std::vector<test::Snapshot> found;
  for (const auto& s : sim.snapshots()) {
    if (s.kind == kind) found.push_back(s);
  }
  return found;
}

}  // namespace intervals::lesson_test
