#include "control/real/real_program.hpp"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "console/terminal/terminal.hpp"
#include "control/program/program.hpp"
#include "control/real/real_platform.hpp"
#include "lesson/lesson.hpp"
#include "music/audio/audio_output.hpp"

#ifndef INTERVALS_VERSION
#define INTERVALS_VERSION "unknown"
#endif

namespace intervals {

namespace {

constexpr const char* HELP_TEXT =
    "Usage: intervals [--help | --version]\n"
    "An ear-training tutor for melodic intervals, full-screen in an 80x25 text terminal.\n"
    "It plays two notes and asks how many half steps lie between them (1 to 12).\n"
    "Type \"stop\" on the farewell screen to end. Other arguments are ignored.\n";

void print(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

int run_on_real_terminal(const std::function<void(System&, Waiter&)>& run_lesson) {
  if (!console::is_terminal(STDIN_FILENO, STDOUT_FILENO)) {
    print(stderr, "intervals: standard input and output must be a terminal\n");
    return EXIT_STATUS_FAILURE;
  }
  try {
    RealPlatform platform(STDIN_FILENO, STDOUT_FILENO);
    return start_program(platform, run_lesson);
  } catch (const std::exception& e) {
    print(stderr, std::string("intervals: ") + e.what() + "\n");
    return EXIT_STATUS_FAILURE;
  }
}

int run_real_program(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      print(stdout, HELP_TEXT);
      return EXIT_STATUS_SUCCESS;
    }
    if (argument == "--version") {
      print(stdout, std::string("intervals ") + INTERVALS_VERSION + "\n" + music::audio_backend_description() + "\n");
      return EXIT_STATUS_SUCCESS;
    }
  }
  return run_on_real_terminal([](System& system, Waiter& waiter) { lesson::Lesson(system, waiter).run_lesson(); });
}

}  // namespace intervals
