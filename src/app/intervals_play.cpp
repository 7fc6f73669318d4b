// intervals-play: plays music strings through the tutor's own player, on the sound output (or,
// with none, silently in real time) or, with --wav, rendered offline into a WAV file.
//
// One player for the whole run, as in a program: settings made by one string (octave, length,
// tempo, articulation, foreground or background) carry over to the next.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/command_opening.hpp"
#include "app/preferences_file.hpp"
#include "app/sound_options.hpp"
#include "app/standard_descriptors.hpp"
#include "control/run_time_error.hpp"
#include "control/shown_text.hpp"
#include "control/arithmetic_faults.hpp"
#include "control/decimal.hpp"
#include "control/timer_event.hpp"
#include "music/audio/audio_output.hpp"
#include "music/audio/offline.hpp"
#include "music/audio/wake_waiter.hpp"
#include "music/audio/wake_signal.hpp"
#include "music/audio/wav_writer.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"

namespace {

using namespace intervals;

// The longest --wav render unless asked for more: an hour (about 690 MB) is far beyond any tune,
// and a short string of long notes cannot fill the disk unasked.
constexpr std::uint64_t DEFAULT_MAX_SECONDS = 3600;
constexpr std::uint64_t LARGEST_MAX_SECONDS = 1000000;

constexpr std::size_t OFFLINE_FRAMES = 512;  // samples rendered at a time into the file

// The options of its own, before the sound settings in --help.
const std::string WAV_HELP = "write the sound into FILE (WAV, " + std::to_string(music::SAMPLE_RATE) + " Hz mono float; - for stdout)";
const std::string MAX_SECONDS_HELP =
    "with --wav, stop at N seconds of sound (default " + std::to_string(DEFAULT_MAX_SECONDS) + ")";
const std::vector<cli::Option> OWN_OPTIONS = {
    {"wav", 'w', "FILE", WAV_HELP.c_str()},
    {"max-seconds", 0, "N", MAX_SECONDS_HELP.c_str()},
    {"report", 0, nullptr, "at the end, say on stderr what the sound output did"},
};

std::string help_text(const std::string& option_lines) {
  return "Usage: intervals-play [OPTION]... MUSIC...\n"
         "Plays music strings in order through the tutor's player, on the sound output (or,\n"
         "with none, silently in real time) or into a WAV file; settings carry over from one\n"
         "string to the next. Ends when everything queued has sounded.\n"
         "\n" +
         option_lines +
         "\n"
         "Music language (letters in either case; blanks, commas and semicolons between\n"
         "commands are skipped):\n"
         "  A-G[#|+|-][n][.]  a note in the current octave; # or + sharp, - flat; n = length\n"
         "                    1..64 (1 whole, 2 half, 4 quarter, ...); each dot adds half again\n"
         "  P[n][.]           a rest of that length\n"
         "  Nn[.]             note number n, 1..84 (1 is C of octave 0), 0 a rest\n"
         "  Ln                default length 1..64 (start: 4)\n"
         "  On  < >           octave 0..6 (start: 4); one down, one up\n"
         "  Tn                tempo 32..255 quarter notes a minute (start: 120)\n"
         "  MF MB             foreground (wait for the music) / background (queue and go on)\n"
         "  MN ML MS          normal (7/8 of the length sounds), legato (all), staccato (1/2)\n"
         "  X and =           need a program's variables; this tool has none, so they cannot\n"
         "                    be used\n"
         "\n"
         "Pitches: the language's own table unless --tuning equal, just intonation on C as the\n"
         "tutor's lesson sounds it (C4 264 Hz, A4 440 Hz; fifths and thirds differ in size from\n"
         "note to note). --tuning equal sounds twelve-tone equal temperament from A4 = 440 Hz\n"
         "(or --a4), each note within a cent, as a piano is tuned.\n"
         "\n"
         "Example: intervals-play \"t120 l4 o3 c d e f g2\" \"mb o4 c2\"\n"
         "\n"
         "Exit status: 0 played, 1 a string in error (what came before it still plays), the\n"
         "--max-seconds limit reached, or nothing heard (no sound output: the time was kept\n"
         "silently), 2 a command line it cannot use.\n"
         "\n"
         "Full documentation: man intervals-play\n";
}

constexpr std::string_view PROGRAM = "intervals-play";

struct Arguments {
  std::string wav;  // empty: the sound device
  std::uint64_t max_seconds = DEFAULT_MAX_SECONDS;
  bool report = false;
  Preferences settings;  // the sound's, from the command line alone
  std::vector<char*> music;
};

// The command line read into `args`; the exit status when the run ends here.
std::optional<int> parse(int argc, char** argv, Arguments& args) {
  args.settings.practice.tuning = music::JUST_TUNING;  // the language's own table unless told
  const CommandForm form{std::string(PROGRAM), on::PLAY, false, OWN_OPTIONS, true, cli::Operands::Anywhere, {},
                         help_text};
  const auto take_own = [&](const cli::Option& o, const char* value) -> control::Result<> {
    const std::string_view name = o.name;
    if (name == "wav") {
      if (*value == '\0') return control::Refused{"option '--wav' needs a file name"};
      args.wav = value;
    } else if (name == "max-seconds") {
      const auto seconds = control::read_decimal<std::uint64_t>(value, 1, LARGEST_MAX_SECONDS);
      if (!seconds)
        return control::Refused{"invalid value '" + control::shown_text(value) +
                                "' for --max-seconds (a whole number from 1 to " +
                                std::to_string(LARGEST_MAX_SECONDS) + ")"};
      args.max_seconds = *seconds;
    } else if (name == "report") {
      args.report = true;
    }
    return control::Accepted{};
  };
  const Opening opening = open_command(form, argc, argv, args.settings, take_own);
  if (opening.exit) return opening.exit;
  if (const std::string refused = a4_refusal(args.settings); !refused.empty()) return refuse(PROGRAM, refused);
  if (opening.operands.empty()) {
    cli::report_usage_error(PROGRAM, "no music string");
    return cli::EXIT_USAGE;
  }
  args.music = opening.operands;
  return std::nullopt;
}

// The run's player and its time base, whether the sound goes into a file or to the output; the
// waiter says which.
struct Run {
  Run(Waiter& waiter, const music::Tuning& tuning)
      : player(waiter, faults), time_base(player, timer, music::SAMPLE_RATE) {
    player.set_long_numbers(music::LongNumbers::Refused);  // "c65536" is refused like "c65535"
    player.set_tuning(tuning);
  }
  TimerEvent timer;
  ArithmeticFaults faults;
  music::Music player;
  music::TimeBase time_base;
};

// Plays every string, then waits until the player is idle. A string in error ends the run after
// what was queued before it has sounded; the line naming it goes to `messages` at once.
// Returns the exit status.
int play_all(music::Music& player, const std::vector<char*>& strings, int messages) {
  for (std::size_t i = 0; i < strings.size(); ++i) {
    try {
      player.play_music(strings[i]);
    } catch (const RunTimeError& e) {
      const char* why = (e.reason != nullptr && *e.reason != '\0') ? e.reason : "not a music command";
      cli::complain(messages, PROGRAM,
                    "string " + std::to_string(i + 1) + " (\"" + control::shown_text(strings[i]) + "\"), character " +
                        std::to_string(e.position + 1) + ": " + why);
      player.music_shutdown();
      return 1;
    }
  }
  player.music_shutdown();
  return 0;
}

int play_offline(const Arguments& args, music::Voice* voice) {
  music::WavWriter wav(args.wav, music::SAMPLE_RATE, args.max_seconds * music::SAMPLE_RATE);
  music::OfflineWaiter waiter(wav, OFFLINE_FRAMES);
  Run run(waiter, args.settings.practice.tuning);
  run.time_base.set_voice(voice);
  waiter.attach(run.time_base);
  run.player.music_reset();
  try {
    int status = play_all(run.player, args.music, 2);
    wav.close();
    return status;
  } catch (const music::WavLimitReached&) {
    wav.close();
    cli::complain(PROGRAM, control::shown_text(args.wav) + ": stopped at the limit of " +
                               std::to_string(args.max_seconds) +
                               " s (--max-seconds); the file holds the sound up to there");
    return 1;
  }
}

// Says on stderr when time was kept without sound; nothing heard of music queued to be heard is
// a failure. (Nothing queued, a first string in error say, leaves nothing for an output to play.)
int play_live(const Arguments& args, music::Voice* voice) {
  music::AudioOutput output(PROGRAM.data());
  music::WakeSignal wake;
  music::WakeWaiter waiter(wake);
  Run run(waiter, args.settings.practice.tuning);
  run.time_base.set_voice(voice);
  run.time_base.set_lesson_wake_hook(&music::WakeSignal::hook, &wake);
  run.player.music_reset();
  output.start(run.time_base);
  // stderr itself is silenced while the output is open (sound libraries print on it).
  const int messages = output.stderr_fd();
  int status = play_all(run.player, args.music, messages);
  const bool heard = output.frames_heard() > 0 || run.player.entries_queued() == 0;
  const bool lost = output.losses() > 0;
  output.close();  // stderr is ours again
  if (args.report) {
    const std::string server_error = output.server_error();
    cli::complain(PROGRAM, "output " + output.backend_name() + "; " + std::to_string(output.frames_heard()) +
                               " samples heard; lost " + std::to_string(output.losses()) + " times; " +
                               std::to_string(output.underruns()) + " underruns; " +
                               std::to_string(output.frames_cut()) + " samples cut in " +
                               std::to_string(output.cuts()) + " places; rewritten " +
                               std::to_string(output.rewrites()) + " times" +
                               (server_error.empty() ? "" : "; the sound server: " + server_error));
  }
  if (!heard) {
    cli::complain(PROGRAM, "no sound output answered; the music kept its time silently");
    return 1;
  }
  if (lost) cli::complain(PROGRAM, "the sound output stopped for a while; the music kept its time silently meanwhile");
  return status;
}

}  // namespace

namespace {

int run(int argc, char** argv) {
  // A file size limit (ulimit -f) fails the WAV's write with EFBIG, reported and cleaned up,
  // rather than ending the program with a half-written file beside the target.
  std::signal(SIGXFSZ, SIG_IGN);
  Arguments args;
  if (const std::optional<int> exit = parse(argc, argv, args)) return *exit;
  try {
    // Before the output is opened: a voice that cannot be had is refused at once.
    music::InstrumentLoader instruments;  // outlives the voice, which may run in its module
    const MadeVoice voice = voice_for(args.settings, std::string(PROGRAM), instruments);
    if (!voice) return refuse(PROGRAM, voice.refusal());
    music::Voice* const chosen = voice.value().get();
    return args.wav.empty() ? play_live(args, chosen) : play_offline(args, chosen);
  } catch (const std::bad_alloc&) {
    std::fputs("intervals-play: memory exhausted\n", stderr);  // nothing that allocates
    return 1;
  } catch (const std::exception& e) {
    cli::complain(PROGRAM, e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  intervals::reopen_closed_standard_descriptors();
  return intervals::cli::finish_standard_output(run(argc, argv), "intervals-play");
}
