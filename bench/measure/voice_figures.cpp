// The figures of each voice, from intervals-play's own files: for a held note (a whole note at
// tempo 120) of each of a few pitches, where its sound begins against the note's first sample,
// its fundamental against the divisor's frequency, and its RMS against the square wave's.
//
//   intervals_measure_voices [--play PATH]
//
// The instruments are the piano from each of Debian's two General MIDI SoundFonts, where
// installed.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/wav_analysis.hpp"
#include "support/child_process.hpp"
#include "support/tick_samples.hpp"

namespace {

using namespace intervals;
using namespace std::chrono_literals;

constexpr std::uint32_t RATE = 48000;

struct Voice {
  const char* name;
  std::vector<std::string> options;
};

struct Note {
  const char* music;
  std::uint16_t divisor;
};

}  // namespace

int main(int argc, char** argv) {
  std::string play = INTERVALS_PLAY_BINARY;
  if (argc == 3 && std::string(argv[1]) == "--play") play = argv[2];
  const std::vector<Voice> voices = {
      {"square", {}},
      {"sine", {"--voice", "sine"}},
      {"triangle", {"--voice", "triangle"}},
      {"piano TimGM6mb", {"--voice", "piano", "--soundfont", "/usr/share/sounds/sf2/TimGM6mb.sf2"}},
      {"piano FluidR3_GM", {"--voice", "piano", "--soundfont", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}},
  };
  const std::vector<Note> notes = {{"l1o1g", 6026}, {"l1o2e", 3615}, {"l1o2a", 2711}, {"l1o3c", 2259}, {"l1o4g", 753}};
  test::TempDir dir;
  const std::string wav = dir.path() + "/note.wav";
  std::printf("%-17s %-6s %9s %10s %10s %9s %8s %8s\n", "voice", "note", "onset", "want Hz", "found Hz", "error", "RMS",
              "vs sq");
  for (const Note& note : notes) {
    const std::size_t begin = test::sample_of_tick(1, RATE);
    const audio_test::Segment held{begin, test::sample_of_tick(1 + 1020, RATE)};
    double square_rms = 0.0;
    for (const Voice& v : voices) {
      std::vector<std::string> command = {play, "--wav", wav};
      command.insert(command.end(), v.options.begin(), v.options.end());
      command.push_back(note.music);
      const test::Outcome o = test::run_to_end(command, {}, 120s);
      if (o.status != test::exited(0)) {
        std::printf("%-17s %-6s not measured: %s", v.name, note.music, o.err.c_str());
        continue;
      }
      const audio_test::Recording r = audio_test::read_sound_file(wav);
      const std::size_t onset = audio_test::first_above(r.samples, 0.0f);
      const double want = test::hz_of_divisor(note.divisor);
      const double hz = audio_test::fundamental_hz(r.samples, {begin + RATE / 10, begin + RATE / 10 + RATE / 2}, RATE);
      const double level = audio_test::rms(r.samples, held);
      if (square_rms == 0.0) square_rms = level;
      std::printf("%-17s %-6s %+6lld sa %10.2f %10.2f %+8.3f%% %8.4f %+6.2fdB\n", v.name, note.music,
                  static_cast<long long>(onset) - static_cast<long long>(begin), want, hz, 100.0 * (hz - want) / want,
                  level, 20.0 * std::log10(level / square_rms));
    }
  }
  return 0;
}
