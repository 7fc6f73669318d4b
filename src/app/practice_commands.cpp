#include "app/practice_commands.hpp"

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "app/command_line.hpp"
#include "control/shown_text.hpp"
#include "program/program.hpp"
#include "app/real_program.hpp"
#include "practice/practice.hpp"
#include "practice/store/answers_file.hpp"

namespace intervals {

namespace {

using practice::PracticeOptions;

const cli::Parser& practice_options() {
  static const cli::Parser parser(
      "intervals practice",
      {{"intervals", 0, "LIST", "intervals to ask: 1 to 12 or m2 ... P8, comma-separated"},
       {"direction", 0, "WAY", "up, down, both (default) or together (notes at once)"},
       {"count", 0, "N", "questions (default 20; 0: until you type q)"},
       {"seed", 0, "N", "the seed of a repeatable series (default: a new one)"},
       {"range", 0, "LOW-HIGH", "octaves of the notes, 0 to 6 (default 2-5)"},
       {"no-save", 0, nullptr, "keep no answers in the answers file"},
       {"help", 'h', nullptr, "display this help and exit", cli::Reading::Ends}},
      cli::Operands::None);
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
         "type the half steps (1 to 12), r to hear the notes again, q to stop. A summary\n"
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

// A value read by `parsed` goes into `into`; a value that was not read gives the refusal line.
template <typename T, typename Into>
std::string assign(const std::optional<T>& parsed, Into& into, const std::string& option, const char* value,
                   std::string_view accepted) {
  if (!parsed) return practice::refusal(option, value, accepted);
  into = *parsed;
  return {};
}

// Reads one option's value into `options`; the refusal line, or "".
std::string take_practice_option(std::string_view name, const char* value, PracticeOptions& options) {
  using namespace practice;
  const std::string option = "--" + std::string(name);
  if (name == "intervals") return assign(parse_intervals(value), options.intervals, option, value, ACCEPTED_INTERVALS);
  if (name == "direction") return assign(parse_direction(value), options.direction, option, value, ACCEPTED_DIRECTIONS);
  if (name == "count") return assign(parse_count(value), options.count, option, value, ACCEPTED_COUNTS);
  if (name == "seed") return assign(parse_seed(value), options.seed, option, value, ACCEPTED_SEEDS);
  if (name == "range") return assign(parse_range(value), options.range, option, value, ACCEPTED_RANGES);
  if (name == "no-save") options.save = false;
  return {};
}

std::uint64_t fresh_seed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

}  // namespace

int run_practice_command(int argc, char** argv) {
  const cli::Parser& parser = practice_options();
  PracticeOptions options;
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
  return run_on_real_terminal([&](System& system, Waiter& waiter) {
    practice::Practice(system, waiter, options, seed, clock, log).run();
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
