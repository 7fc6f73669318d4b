#include "app/practice_commands.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/preferences_file.hpp"
#include "app/sound_options.hpp"
#include "control/shown_text.hpp"
#include "music/audio/instrument_loader.hpp"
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
    for (const cli::Option& o : {VOICE_OPTION, SOUNDFONT_OPTION, VOLUME_OPTION}) options.push_back(o);
    options.push_back({"no-color", 0, nullptr, "right and wrong in the text's own colour (as NO_COLOR=1)"});
    options.push_back({"no-save", 0, nullptr, "keep no answers in the answers file"});
    options.push_back({"help", 'h', nullptr, "display this help and exit", cli::Reading::Ends});
    return cli::Parser("intervals practice", std::move(options), cli::Operands::None);
  }();
  return parser;
}

// The options of `intervals config`: every key of the preferences file.
const cli::Parser& config_options() {
  static const cli::Parser parser = [] {
    std::vector<cli::Option> options;
    for (const PreferenceKey& k : preference_keys())
      options.push_back({k.key.data(), 0, "VALUE", "as the key of the same name in the file"});
    options.push_back({"help", 'h', nullptr, "display this help and exit", cli::Reading::Ends});
    return cli::Parser("intervals config", options, cli::Operands::None);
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

// Reads one option's value into `preferences`: a key of the preferences file from the command
// line, or one of the series' own (--count, --seed, --no-save); the refusal line, or "".
std::string take_practice_option(std::string_view name, const char* value, Preferences& preferences) {
  const Source typed{Origin::CommandLine, {}, 0};
  if (name == "no-save") preferences.practice.save = false;
  if (name == "no-color") return set_preference(*find_preference("colour"), "none", typed, preferences);
  if (const PreferenceKey* key = find_preference(name)) return set_preference(*key, value, typed, preferences);
  const practice::OptionReader* reader = practice::option_reader(name);
  if (reader == nullptr || reader->read(value, preferences.practice)) return {};
  return practice::refusal("--" + std::string(name), value, reader->accepted);
}

std::uint64_t fresh_seed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

}  // namespace

int run_practice_command(int argc, char** argv, Preferences& preferences) {
  const cli::Parser& parser = practice_options();
  bool help = false;
  // A bad value is one line naming the option and what it accepts (not the two-line form of an
  // unknown option); the first one found is the one reported.
  std::string refused;
  const auto operands = parser.parse(argc, argv, [&](const cli::Option& o, const char* value) {
    if (o.letter == 'h') help = true;
    else if (refused.empty()) refused = take_practice_option(o.name, value, preferences);
    return std::string();
  });
  if (!operands) return cli::EXIT_USAGE;
  if (help) {
    print(stdout, practice_help());
    return EXIT_STATUS_SUCCESS;
  }
  const PracticeOptions& options = preferences.practice;
  if (refused.empty()) refused = practice::check_combination(options).value_or("");
  if (!refused.empty()) {
    print(stderr, parser.program() + ": " + refused + "\n");
    return cli::EXIT_USAGE;
  }
  const MadeVoice voice = voice_for(preferences, parser.program());
  if (!voice.refusal.empty()) {
    print(stderr, parser.program() + ": " + voice.refusal + "\n");
    return cli::EXIT_USAGE;
  }

  const std::uint64_t seed = options.seed.value_or(fresh_seed());
  practice::store::SystemClock clock;
  practice::store::AnswersFile file(practice::store::answers_path_from_environment());
  practice::NoAnswerLog nothing;
  practice::AnswerLog& log = options.save ? static_cast<practice::AnswerLog&>(file) : nothing;
  return run_on_real_terminal(
      [&](System& system, Waiter&) { practice::Practice(system, options, seed, clock, log).run(); },
      console::StartAnswers::Awaited, voice.voice.get());
}

int run_config_command(int argc, char** argv, Preferences& preferences) {
  const cli::Parser& parser = config_options();
  bool help = false;
  std::string refused;
  const auto operands = parser.parse(argc, argv, [&](const cli::Option& o, const char* value) {
    if (o.letter == 'h') help = true;
    else if (refused.empty()) refused = set_preference(*find_preference(o.name), value, Source{Origin::CommandLine, {}, 0}, preferences);
    return std::string();
  });
  if (!operands) return cli::EXIT_USAGE;
  if (help) {
    print(stdout, "Usage: intervals config [OPTION]...\n"
                  "Prints the preferences in effect, each as a line of the preferences file, and where\n"
                  "each came from: its default, a line of the file, or the command line (the options\n"
                  "given here, or before the command's name). The file is\n"
                  "$XDG_CONFIG_HOME/intervals/config (by default ~/.config/intervals/config).\n"
                  "\n" + parser.option_lines() + "\nFull documentation: man intervals\n");
    return EXIT_STATUS_SUCCESS;
  }
  if (!refused.empty()) {
    print(stderr, parser.program() + ": " + refused + "\n");
    return cli::EXIT_USAGE;
  }
  std::string report = preferences_report(preferences);
  if (preferences.sound.soundfont.empty()) {
    const std::string found = music::default_soundfont(std::getenv("XDG_DATA_DIRS"));
    report += found.empty() ? "# no default General MIDI SoundFont is installed (fluid-soundfont-gm has one)\n"
                            : "# the default SoundFont: " + control::shown_text(found) + "\n";
  }
  print(stdout, report);
  return EXIT_STATUS_SUCCESS;
}

int run_stats_command(int argc, char** argv, Preferences&) {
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
