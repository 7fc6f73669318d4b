// intervals-play: plays music strings through the tutor's own player, on the sound device (or,
// with none, silently in real time) or, with --wav, rendered offline into a WAV file.
//
// One player for the whole run, as in a program: settings made by one string (octave, length,
// tempo, articulation, foreground or background) carry over to the next.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "control/run_time_error.hpp"
#include "control/arithmetic_faults.hpp"
#include "control/timer_event.hpp"
#include "music/audio/audio_output.hpp"
#include "music/audio/offline.hpp"
#include "music/audio/signal_waiter.hpp"
#include "music/audio/wake_signal.hpp"
#include "music/audio/wav_writer.hpp"
#include "music/music.hpp"
#include "music/time_base.hpp"

namespace {

using namespace intervals;

constexpr const char* USAGE = "usage: intervals-play [--wav FILE] MUSIC...\n";

constexpr const char* HELP =
    "Plays music strings in order through one player; settings carry over from one string to\n"
    "the next. Ends when everything queued has sounded.\n"
    "\n"
    "  --wav FILE   render into FILE (WAV, 48000 Hz mono float) instead of the sound device\n"
    "  --version    the sound library and device this tool would use\n"
    "  --help       this text\n"
    "\n"
    "Music language (letters in either case; blanks, commas and semicolons between commands are\n"
    "skipped):\n"
    "  A-G[#|+|-][n][.]  a note in the current octave; # or + sharp, - flat; n = length\n"
    "                    1..64 (1 whole, 2 half, 4 quarter, ...); each dot adds half again\n"
    "  P[n][.]           a rest of that length\n"
    "  Nn[.]             note number n, 1..84 (1 is C of octave 0), 0 a rest\n"
    "  Ln                default length 1..64 (start: 4)\n"
    "  On  < >           octave 0..6 (start: 4); one down, one up\n"
    "  Tn                tempo 32..255 quarter notes a minute (start: 120)\n"
    "  MF MB             foreground (wait for the music) / background (queue and go on)\n"
    "  MN ML MS          normal (7/8 of the length sounds), legato (all), staccato (1/2)\n"
    "  X and =           need a program's variables; this tool has none, so they cannot be used\n"
    "\n"
    "Example: intervals-play \"t120 l4 o3 c d e f g2\" \"mb o4 c2\"\n"
    "Exit status: 0 played, 1 a string in error (what came before it still plays), 2 usage.\n";

struct Arguments {
  std::string wav;  // empty: the sound device
  std::vector<const char*> music;
};

enum class Parse { Run, Help, Version, Usage };

Parse parse(int argc, char** argv, Arguments& args) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) return Parse::Help;
    if (std::strcmp(a, "--version") == 0) return Parse::Version;
    if (std::strcmp(a, "--wav") == 0) {
      if (i + 1 >= argc) return Parse::Usage;
      args.wav = argv[++i];
      continue;
    }
    if (std::strncmp(a, "--", 2) == 0) return Parse::Usage;
    break;  // the first music string
  }
  for (; i < argc; ++i) args.music.push_back(argv[i]);
  return args.music.empty() ? Parse::Usage : Parse::Run;
}

// Plays every string, then waits until the player is idle. A string in error ends the run after
// what was queued before it has sounded; the line naming it goes to `messages` at once.
// Returns the exit status.
int play_all(music::Music& player, const std::vector<const char*>& strings, int messages) {
  for (std::size_t i = 0; i < strings.size(); ++i) {
    try {
      player.play_music(strings[i]);
    } catch (const RunTimeError& e) {
      const char* why = (e.reason != nullptr && *e.reason != '\0') ? e.reason : "not a music command";
      ::dprintf(messages, "intervals-play: string %zu (\"%s\"), character %zu: %s\n", i + 1,
                   strings[i], e.position + 1, why);
      player.music_shutdown();
      return 1;
    }
  }
  player.music_shutdown();
  return 0;
}

int play_offline(const Arguments& args) {
  music::WavWriter wav(args.wav, music::PREFERRED_SAMPLE_RATE);
  music::OfflineWaiter waiter(wav, music::FRAMES_PER_BUFFER);
  TimerEvent timer;
  ArithmeticFaults faults;
  music::Music player(waiter, faults);
  music::TimeBase time_base(player, timer, music::PREFERRED_SAMPLE_RATE);
  waiter.attach(time_base);
  player.music_reset();
  int status = play_all(player, args.music, 2);
  wav.close();
  return status;
}

int play_live(const Arguments& args) {
  music::AudioOutput output;
  std::uint32_t rate = output.open();
  music::WakeSignal wake;
  music::SignalWaiter waiter(wake);
  TimerEvent timer;
  ArithmeticFaults faults;
  music::Music player(waiter, faults);
  music::TimeBase time_base(player, timer, rate);
  time_base.set_wake_hook(&music::WakeSignal::hook, &wake);
  player.music_reset();
  output.start(time_base);
  // stderr itself is silenced while the output is open (sound libraries print on it).
  if (!output.device_in_use())
    ::dprintf(output.stderr_fd(), "intervals-play: no sound device; keeping time silently\n");
  int status = play_all(player, args.music, output.stderr_fd());
  output.close();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  switch (parse(argc, argv, args)) {
    case Parse::Help:
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      return 0;
    case Parse::Version:
      std::printf("intervals-play; %s\n", music::audio_backend_description().c_str());
      return 0;
    case Parse::Usage:
      std::fputs(USAGE, stderr);
      std::fputs("Try 'intervals-play --help' for the music language.\n", stderr);
      return 2;
    case Parse::Run:
      break;
  }
  try {
    return args.wav.empty() ? play_live(args) : play_offline(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "intervals-play: %s\n", e.what());
    return 1;
  }
}
