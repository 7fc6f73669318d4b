// The program's start and end on the simulated platform, with small lesson scripts in place of
// the lesson.
#include "program/program.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/end_of_program.hpp"
#include "support/sim_platform.hpp"

namespace intervals {
namespace {

using test::SimPlatform;
using Lesson = std::function<void(System&, Waiter&)>;

// Volatile keeps the compiler from working the results out in advance, so the flags are raised
// while the lesson runs.
volatile double zero = 0.0, one = 1.0, huge = 1e308;

// Records the fault without throwing. It stays pending in system.faults until a check or an error
// report takes it up.
void divide_by_zero(System& system) {
  volatile double r = one / zero;
  (void)r;
  system.faults.record_from_environment(RealOperation::Division);
}

// 1e308 times 10 is beyond the range of a double, which raises the overflow flag and is recorded
// as error 6.
void overflow(System& system) {
  volatile double r = huge * 10.0;
  (void)r;
  system.faults.record_from_environment(RealOperation::Other);
}

// Fills the text up to a full screen row, so a comparison also proves that nothing else stands in
// the row. Text longer than a row would be cut.
std::string padded(std::string text) {
  text.resize(console::SCREEN_COLUMNS, ' ');
  return text;
}

// Row `row` of the screen as the end of the run drew it, all 80 columns.
std::string row_text(const SimPlatform& platform, int row) {
  // Screen rows count from 1 and the vector from 0. A row outside the screen throws from at().
  return platform.presented().rows.at(static_cast<std::size_t>(row - 1));
}

TEST(NumericPrintFormat, BlankOrMinusDigitsTrailingBlank) {
  struct Row {
    std::int64_t value;
    const char* text;
  };
  // A number that is not negative has a blank where the minus would stand. The smallest 64-bit
  // value is included because its positive counterpart does not fit the type, so a formatter that
  // negates first would fail.
  const std::vector<Row> rows = {
      {0, " 0 "}, {5, " 5 "}, {-5, "-5 "}, {65535, " 65535 "}, {687, " 687 "},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(numeric_print_text(row.value), row.text);
  }
}

TEST(ErrorReport, LineForErrorFiveAtSixEightySeven) {
  // Both numbers bring their own blanks: "Error", " 5 ", " at pgm-ctr:" and " 687 " are 5 + 3 + 12
  // + 5 = 25 characters, with two blanks after the 5.
  const std::string line = error_report_text(5, 687);
  EXPECT_EQ(line, "Error 5  at pgm-ctr: 687 ");
  EXPECT_EQ(line.size(), 25u);
}

// The cursor is placed by the lesson itself, just before it raises the error.
struct PositionRow {
  std::string name;
  std::function<void(console::Console&)> before;  // where the cursor stands when the error comes
  int report_row;
  std::vector<std::pair<int, std::string>> other_rows;  // rows whose text is checked too
};

TEST(ErrorReport, BeginsInColumnOneOfAFreshLine) {
  // A new line is started even when the cursor is already in column 1: after "abc" and a newline
  // it stands in row 2, yet the report goes to row 3 and row 2 stays empty. From row 24 the new
  // line scrolls the text area, so "bottom" moves to row 23, "second" to row 1, and the report
  // takes row 24.
  const std::vector<PositionRow> rows = {
      {"mid-line", [](console::Console& c) { c.print_text("abc"); }, 2, {{1, "abc"}}},
      {"already in column 1",
       [](console::Console& c) {
         c.print_text("abc");
         c.print_newline();
       },
       3,
       {{1, "abc"}, {2, ""}}},
      {"last row of the text area scrolls first",
       [](console::Console& c) {
         c.locate(2, 1);
         c.print_text("second");
         c.locate(24, 1);
         c.print_text("bottom");
       },
       24,
       {{1, "second"}, {23, "bottom"}, {25, ""}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SimPlatform platform;
    constexpr std::uint32_t PLACE = 687;
    int status = start_program(platform, [&](System& system, Waiter&) {
      row.before(system.console);
      // The number given to the step is the one the report prints after "pgm-ctr:".
      system.steps.begin(PLACE);
      raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    });
    EXPECT_EQ(status, EXIT_STATUS_FAILURE);
    // The rows read below exist only if the end was drawn, so the test stops here otherwise.
    ASSERT_TRUE(platform.at_present().has_value());
    const std::string report = "Error 5  at pgm-ctr: " + std::to_string(PLACE) + " ";
    EXPECT_EQ(row_text(platform, row.report_row), padded(report));
    for (const auto& [r, text] : row.other_rows) EXPECT_EQ(row_text(platform, r), padded(text)) << "row " << r;
    EXPECT_EQ(platform.presented().row, row.report_row);
    EXPECT_EQ(platform.presented().column, int(report.size()) + 1) << "nothing follows the report";
  }
}

struct PrecedenceRow {
  std::string name;
  Lesson lesson;
  std::uint16_t reported;
};

TEST(ErrorReport, ArithmeticFaultOfTheStepIsReportedFirst) {
  // A fault still pending when another error is raised came earlier in the step, so it is the one
  // reported: locate(30, 1) alone gives 5, but after a division by zero the report says 11. Of two
  // faults the first recorded counts, so overflow before division gives 6.
  const std::vector<PrecedenceRow> rows = {
      {"range error alone", [](System& s, Waiter&) { s.console.locate(30, 1); }, 5},
      {"fault, then a range error in the same step",
       [](System& s, Waiter&) {
         divide_by_zero(s);
         s.console.locate(30, 1);
       },
       11},
      {"two faults, the step's check",
       [](System& s, Waiter&) {
         overflow(s);
         divide_by_zero(s);
         s.faults.check_arithmetic();
       },
       6},
      {"timer interval out of range after a fault",
       [](System& s, Waiter&) {
         overflow(s);
         s.timer.on_timer(-1, [] {});
       },
       6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SimPlatform platform;
    EXPECT_EQ(start_program(platform, row.lesson), EXIT_STATUS_FAILURE);
    ASSERT_TRUE(platform.at_present().has_value());
    // Only the start of the row is compared, because these lessons begin no step of their own and
    // the place number is not what is tested. The lessons print nothing, so the report's new line
    // puts it in row 2.
    const std::string reported = "Error" + numeric_print_text(row.reported) + " at pgm-ctr:";
    EXPECT_EQ(row_text(platform, 2).substr(0, reported.size()), reported);
    EXPECT_EQ(platform.at_present()->arithmetic_fault, 0) << "cleared by the report";
  }
}

// A title-like idle loop: arms the timer with `handler` and polls until the program ends.
Lesson idle_with_handler(std::function<void(System&)> handler) {
  // The handler is captured by value because the returned lesson runs after this function has
  // ended. The System is captured by reference and lives as long as the run.
  return [handler](System& s, Waiter& waiter) {
    s.timer.on_timer(1, [&s, handler] { handler(s); });
    s.timer.timer_on();
    // The loop has no exit, so the run ends only when something throws out of it. That makes it a
    // test that an end or an error inside the handler gets through the lesson.
    for (;;) {
      s.steps.begin(1);
      waiter.wait_until([&s] { return s.timer.event_due(); }, WaitFor::Time);
    }
  };
}

struct StatusRow {
  std::string name;
  Lesson lesson;
  int status;
  bool report_shown;
};

TEST(ExitStatus, SuccessOnlyForAnOrderlyEnd) {
  // Returning and calling end_program count as the same orderly end, with status 0 and no report,
  // whether the call comes from the lesson or from the timer's handler. A run-time error gives 1
  // and a report in both places.
  const std::vector<StatusRow> rows = {
      {"return from the lesson", [](System& s, Waiter&) { s.console.print_text("bye"); }, 0, false},
      {"end_program", [](System&, Waiter&) { end_program(); }, 0, false},
      {"end_program inside the timer's handler", idle_with_handler([](System&) { end_program(); }), 0, false},
      {"run-time error", [](System&, Waiter&) { raise_error(ERROR_OVERFLOW); }, 1, true},
      {"run-time error inside the timer's handler",
       idle_with_handler([](System& s) { s.console.locate(0, 1); }), 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SimPlatform platform;
    EXPECT_EQ(start_program(platform, row.lesson), row.status);
    ASSERT_TRUE(platform.at_present().has_value());
    // Each case starts in row 1, so a report would stand in row 2. After an orderly end that row
    // must not begin with one.
    EXPECT_EQ(row_text(platform, 2).starts_with("Error"), row.report_shown);
    ASSERT_FALSE(platform.calls().empty());
    EXPECT_EQ(platform.calls().back(), "hand_back");
  }
}

TEST(StartUp, RefusalShowsOnlyItsMessageAndRunsNoStep) {
  SimPlatform platform;
  platform.set_can_allocate(false);
  bool ran = false;
  EXPECT_EQ(start_program(platform, [&](System&, Waiter&) { ran = true; }), EXIT_STATUS_FAILURE);
  EXPECT_FALSE(ran);
  EXPECT_EQ(platform.refusals(), std::vector<std::string>{"Program too big to fit in memory"});
  // The settings are read before memory is asked for. A refusal comes before take_over, so there
  // is nothing to draw or hand back, and neither call may appear.
  EXPECT_EQ(platform.calls(), (std::vector<std::string>{"environment 87", "environment CGASNOWCHK",
                                                    "can_allocate", "refusal"}))
      << "the platform is left as it was found";
  EXPECT_GE(platform.bytes_asked(), sizeof(System));
}

TEST(StartUp, EnvironmentSettingsFirstCharacterInEitherCase) {
  struct Row {
    const char* value;  // nullptr: not set
    SettingChoice choice;
  };
  // Only the first character counts, so "yes" and "true" work like "y" and "T". N is not the
  // opposite of Y here: it leaves the choice automatic, as do an empty value, a leading blank and
  // a variable that is not set.
  const std::vector<Row> rows = {
      {"T", SettingChoice::On},       {"yes", SettingChoice::On},    {"y", SettingChoice::On},
      {"true", SettingChoice::On},    {"F", SettingChoice::Off},     {"false", SettingChoice::Off},
      {"N", SettingChoice::Automatic}, {"", SettingChoice::Automatic}, {" T", SettingChoice::Automatic},
      {"1", SettingChoice::Automatic}, {nullptr, SettingChoice::Automatic},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "(not set)");
    EXPECT_EQ(read_setting(row.value), row.choice);
    SimPlatform platform;
    if (row.value) platform.set_environment("CGASNOWCHK", row.value);
    // Held at Off in every row, so a mix-up of the two variables would show whenever the other
    // choice differs.
    platform.set_environment("87", "f");
    auto settings = read_environment_settings(platform);
    EXPECT_EQ(settings.snow_check, row.choice);
    EXPECT_EQ(settings.coprocessor, SettingChoice::Off);
  }
}

TEST(StartUp, StaleFloatingPointFlagIsNotTheLessonsFault) {
  SimPlatform platform;
  // Floating-point flags belong to the thread and stay set, so this one would still be there when
  // the lesson samples them unless start_program clears it first.
  std::feraiseexcept(FE_DIVBYZERO);
  int status = start_program(platform, [](System& s, Waiter&) {
    s.faults.record_from_environment(RealOperation::Other);
    s.faults.check_arithmetic();
  });
  EXPECT_EQ(status, EXIT_STATUS_SUCCESS);
}

TEST(EndSteps, QueuedMusicPlaysToItsEndBeforeTimerAndConsoleLetGo) {
  SimPlatform platform;
  // The cursor starts out visible, so the check at the end can tell a restored cursor from one
  // left hidden.
  platform.set_terminal_start({5, 1, true});
  int status = start_program(platform, [](System& s, Waiter&) {
    s.timer.on_timer(1, [] {});
    s.timer.timer_on();
    // "mb" plays in the background: the call returns with notes still queued, and the lesson ends
    // while they sound. The end steps have to wait for them.
    s.music.play_music("mb l4 cde");
  });
  EXPECT_EQ(status, EXIT_STATUS_SUCCESS);
  ASSERT_FALSE(platform.waits().empty()) << "music_shutdown did not wait";
  // The last wait of the run is the one for the music. What was recorded as it began shows that
  // the timer hook and the console were still held then.
  const auto& music_wait = platform.waits().back();
  EXPECT_EQ(music_wait.what, WaitFor::Time);
  EXPECT_TRUE(music_wait.tick_hook_attached) << "the hook goes only after the music";
  EXPECT_FALSE(music_wait.cursor_visible) << "the console closes only after the music";
  ASSERT_TRUE(platform.at_present().has_value());
  EXPECT_GT(platform.at_present()->fast_tick, 0u);
  EXPECT_EQ(platform.at_present()->tone_divisor, 0) << "the tone output is off";
  EXPECT_FALSE(platform.at_present()->tick_hook_attached);
  EXPECT_TRUE(platform.presented().cursor_visible) << "closed: the cursor as it was at start";
  // The last three calls fix the order: music waited for, screen drawn, platform given back.
  const std::vector<std::string> tail(platform.calls().end() - 3, platform.calls().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"wait", "present", "hand_back"}));
}

TEST(EndSteps, LostTerminalEndsAtOnceWithoutWaitingOrDrawing) {
  SimPlatform platform;
  // Waits count from 0, so the lesson's first wait succeeds and its second loses the terminal.
  platform.lose_terminal_at_wait(1);
  platform.settle_at_hand_back();
  int status = start_program(platform, [](System& s, Waiter& waiter) {
    s.timer.on_timer(1, [] {});
    s.timer.timer_on();
    s.music.play_music("mb l1 cdef");
    // Waits until a note is really sounding; otherwise the silent tone output checked at the end
    // would prove nothing.
    waiter.wait_until([&s] { return s.music.tone_divisor() != 0; }, WaitFor::Time);  // sounding
    // The condition never holds, so only the loss of the terminal can end this wait.
    waiter.wait_until([] { return false; }, WaitFor::Key);
  });
  EXPECT_EQ(status, EXIT_STATUS_FAILURE);
  EXPECT_EQ(platform.waits().size(), 2u) << "nothing awaited after the loss";
  EXPECT_FALSE(platform.at_present().has_value()) << "nothing drawn";
  ASSERT_TRUE(platform.at_hand_back().has_value());
  EXPECT_FALSE(platform.at_hand_back()->tick_hook_attached);
  EXPECT_EQ(platform.at_hand_back()->tone_divisor, 0) << "the tone is cut off";
}

TEST(EndSteps, UnexpectedExceptionHandsThePlatformBackAndGoesOn) {
  SimPlatform platform;
  // An exception that is neither an orderly end nor a run-time error must reach the caller instead
  // of becoming an exit status, but only after the platform has been handed back.
  EXPECT_THROW(start_program(platform,
                             [](System& s, Waiter&) {
                               // The timer is switched on first, so a hook left attached after the
                               // exception would be noticed.
                               s.timer.timer_on();
                               throw std::logic_error("a fault in the lesson");
                             }),
               std::logic_error);
  ASSERT_TRUE(platform.at_hand_back().has_value());
  EXPECT_FALSE(platform.at_hand_back()->tick_hook_attached);
}

}  // namespace
}  // namespace intervals
