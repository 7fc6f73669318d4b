#include "app/practice_commands.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "control/shown_text.hpp"
#include "program/program.hpp"
#include "app/real_program.hpp"
#include "practice/practice.hpp"
#include "practice/store/answers_file.hpp"

namespace intervals {

namespace {

using practice::PracticeOptions;

// The options with values come from the practice's own table; the flags are the command's.
const cli::Parser& practice_options() {
  static const cli::Parser parser = [] {
    std::vector<cli::Option> options;
    for (const practice::OptionReader& o : practice::PRACTICE_OPTIONS)
      options.push_back({o.name.data(), 0, o.value_name.data(), o.help.data()});
    options.push_back({"no-color", 0, nullptr, "right and wrong in the text's own colour (as NO_COLOR=1)"});
    options.push_back({"no-save", 0, nullptr, "keep no answers in the answers file"});
    options.push_back({"help", 'h', nullptr, "display this help and exit", cli::Reading::Ends});
    return cli::Parser("intervals practice", std::move(options), cli::Operands::None);
  }();
  return parser;
}

const cli::Parser& stats_options() {
  static const cli::Parser parser("intervals stats",
                                  {{"help", 'h', nullptr, "display this help and exit", cli::Reading::Ends}},
                                  cli::Operands::None);
  return parser;
}

using cli::print;

std::string practice_help() {
  return "Usage: intervals practice [OPTION]...\n"
         "Random questions on melodic or harmonic intervals in the tutor's 80x25 screen:\n"
         "type the half steps (1 to 24) or a name (m3, P5), r to hear the notes again,\n"
         "q to stop. After a miss the right interval sounds again, then yours. A summary\n"
         "ends the series. Each answer is appended to the answers file,\n"
         "$XDG_STATE_HOME/intervals/answers.tsv (by default\n"
         "~/.local/state/intervals/answers.tsv); `intervals stats` shows what it holds.\n"
         "\n" +
         practice_options().option_lines() +
         "\n"
         "Exit status: 0 after the summary, 1 when the practice cannot start or ends on an\n"
         "error, 2 for a command line it cannot use.\n"
         "\n"
         "Full documentation: man intervals\n";
}

// Reads one option's value into `options`; the refusal line, or "".
std::string take_practice_option(std::string_view name, const char* value, PracticeOptions& options) {
  if (name == "no-save") options.save = false;
  if (name == "no-color") options.colour = practice::Colour::None;
  const practice::OptionReader* reader = practice::option_reader(name);
  if (reader == nullptr || reader->read(value, options)) return {};
  return practice::refusal("--" + std::string(name), value, reader->accepted);
}

// Colours unless NO_COLOR is set (to anything, empty too); bold alone on a terminal whose
// description has no colours (a VT100-like TERM, a "-m" monochrome entry, or none at all).
practice::Colour colour_from_environment() {
  if (std::getenv("NO_COLOR") != nullptr) return practice::Colour::None;
  const char* term = std::getenv("TERM");
  const std::string_view t = term == nullptr ? "" : term;
  const bool monochrome = t.empty() || t == "dumb" || t.starts_with("vt") || t.ends_with("-m") || t.ends_with("-mono");
  return monochrome ? practice::Colour::BoldOnly : practice::Colour::Colours;
}

std::uint64_t fresh_seed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

}  // namespace

int run_practice_command(int argc, char** argv) {
  const cli::Parser& parser = practice_options();
  PracticeOptions options;
  options.colour = colour_from_environment();
  bool help = false;
  // A bad value is one line naming the option and what it accepts (not the two-line form of an
  // unknown option); the first one found is the one reported.
  std::string refused;
  const auto operands = parser.parse(argc, argv, [&](const cli::Option& o, const char* value) {
    if (o.letter == 'h') help = true;
    else if (refused.empty()) refused = take_practice_option(o.name, value, options);
    return std::string();
  });
  if (!operands) return cli::EXIT_USAGE;
  if (help) {
    print(stdout, practice_help());
    return EXIT_STATUS_SUCCESS;
  }
  if (refused.empty()) refused = practice::check_combination(options).value_or("");
  if (!refused.empty()) {
    print(stderr, parser.program() + ": " + refused + "\n");
    return cli::EXIT_USAGE;
  }

  const std::uint64_t seed = options.seed.value_or(fresh_seed());
  practice::store::SystemClock clock;
  practice::store::AnswersFile file(practice::store::answers_path_from_environment());
  practice::NoAnswerLog nothing;
  practice::AnswerLog& log = options.save ? static_cast<practice::AnswerLog&>(file) : nothing;
  return run_on_real_terminal([&](System& system, Waiter&) {
    practice::Practice(system, options, seed, clock, log).run();
  });
}

int run_stats_command(int argc, char** argv) {
  const cli::Parser& parser = stats_options();
  bool help = false;
  const auto operands = parser.parse(argc, argv, [&](const cli::Option&, const char*) {
    help = true;
    return std::string();
  });
  if (!operands) return cli::EXIT_USAGE;
  if (help) {
    print(stdout, "Usage: intervals stats [OPTION]...\n"
                  "For each interval and direction practised: the answers and how many were right,\n"
                  "over all time and over the last 7 days, and the answer most often given instead.\n"
                  "\n" + parser.option_lines() + "\nFull documentation: man intervals\n");
    return EXIT_STATUS_SUCCESS;
  }
  const std::string path = practice::store::answers_path_from_environment();
  if (path.empty()) {
    print(stderr, parser.program() + ": neither XDG_STATE_HOME nor HOME is set: no answers file to read\n");
    return EXIT_STATUS_FAILURE;
  }
  practice::StatsCounter counter(practice::store::SystemClock().unix_seconds());
  const practice::store::ReadOutcome outcome = practice::store::read_answers(path, counter);
  switch (outcome.result) {
    case practice::store::ReadResult::Missing:
      print(stdout, "No answers yet: " + control::shown_text(path) + " does not exist. `intervals practice` keeps them there.\n");
      return EXIT_STATUS_SUCCESS;
    case practice::store::ReadResult::Refused:
      print(stderr, parser.program() + ": " + outcome.error + "\n");
      return EXIT_STATUS_FAILURE;
    case practice::store::ReadResult::Failed:
      print(stderr, parser.program() + ": cannot read " + control::shown_text(path) + ": " + outcome.error + "\n");
      return EXIT_STATUS_FAILURE;
    case practice::store::ReadResult::Read: break;
  }
  print(stdout, practice::stats_report(counter));
  return EXIT_STATUS_SUCCESS;
}

}  // namespace intervals
