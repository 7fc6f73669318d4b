// Measures, in the real binary in an 80x25 pseudo-terminal, the time from example 2's header
// appearing to its answer table and question appearing, and the same for replays after wrong
// replies (from the retry text to the table of the replay). The pause and the two notes take
// 1280 + 1165 + 1010 fast ticks of 2048/1193182 s: 5.930 s.
//
//   intervals_measure_example [--binary PATH] [--replays N] [--silent] [--answer-after MS]
//
// --silent points the sound server nowhere, so the program keeps time with its silent clock;
// otherwise the environment decides (PULSE_SERVER and the like, passed through).
// --answer-after: how long the learner takes to answer the key or reply that starts the next
// playing (default 400 ms). The pause follows the last note's gap (0.249 s), which runs while
// the lesson goes on, so a quicker answer adds what is left of that gap.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.hpp"

using namespace intervals::test;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr auto DEADLINE = 60s;

bool question(const ScreenShot& shot) {
  return shot.cursor_visible && shot.find("1 = half step") && shot.find("What was the interval between the two pitches?") &&
         !shot.find("Please try again.");
}

[[noreturn]] void give_up(PtySession& s, const char* what) {
  std::fprintf(stderr, "no %s on the screen:\n%s\n", what, s.screen().dump().c_str());
  std::exit(2);
}

void expect(PtySession& s, bool held, const char* what) {
  if (!held) give_up(s, what);
}

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = INTERVALS_BINARY;
  int replays = 3;
  int answer_after_ms = 400;
  PtyOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--binary" && i + 1 < argc) binary = argv[++i];
    else if (a == "--replays" && i + 1 < argc) replays = std::atoi(argv[++i]);
    else if (a == "--silent") options.environment.push_back("PULSE_SERVER=/nonexistent");
    else if (a == "--answer-after" && i + 1 < argc) answer_after_ms = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--binary PATH] [--replays N] [--silent] [--answer-after MS]\n", argv[0]);
      return 2;
    }
  }

  PtySession s(binary, {}, options);
  expect(s, s.wait_for_anywhere("Press any key to continue", DEADLINE), "welcome");
  s.send(" ");
  expect(s, s.wait_for_anywhere("The numbers correspond", DEADLINE), "instructions");
  s.send(" ");
  expect(s, s.wait_for_anywhere("Let's do an example together", DEADLINE), "table introduction");
  s.send(" ");
  expect(s, s.wait_for([](const ScreenShot& shot) { return shot.cursor_visible && shot.find("Try pushing 2 then enter."); },
                       DEADLINE),
         "guided example");
  s.send("2\r");
  expect(s, s.wait_for_anywhere("Press any key to continue to the next example", DEADLINE), "praise");
  const auto think = std::chrono::milliseconds(answer_after_ms);
  std::this_thread::sleep_for(think);
  s.send(" ");

  expect(s, s.wait_for_text(1, 30, "EXAMPLE #2", DEADLINE), "header");
  auto shown = clock_type::now();
  expect(s, s.wait_for(question, DEADLINE), "table");
  std::printf("header to table: %.3f s\n", seconds_since(shown));

  for (int r = 1; r <= replays; ++r) {
    std::this_thread::sleep_for(think);
    s.send("5\r");
    expect(s, s.wait_for_anywhere("Please try again.", DEADLINE), "retry text");
    shown = clock_type::now();
    expect(s, s.wait_for(question, DEADLINE), "table of the replay");
    std::printf("replay %d, retry text to table: %.3f s\n", r, seconds_since(shown));
  }
  return 0;
}
