// intervals-play's command line: usage, help and version, the file's two spellings, the render's
// limit, and a string in error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "audio_common.hpp"
#include "wav_analysis.hpp"

namespace intervals::audio_test {

using test::Outcome;
using test::TempDir;
using test::run_to_end;
using test::exited;
namespace {

using namespace std::chrono_literals;

// The first `n` bytes of a file.
std::string file_start(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::size_t count_lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Usage errors exit 2 with the GNU messages on stderr, before anything plays or a file is made.
TEST(IntervalsPlayCommandLine, UsageHelpAndVersion) {
  TempDir dir;
  const std::string wav = dir.path() + "/out.wav";
  const std::string try_help = "Try 'intervals-play --help' for more information.\n";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> in_out;
    std::string err;  // the whole of stderr
  };
  const std::vector<Row> rows = {
      {"no arguments", {}, 2, {}, "intervals-play: no music string\n" + try_help},
      {"--wav without a file", {"--wav"}, 2, {},
       "intervals-play: option '--wav' requires an argument\n" + try_help},
      {"--wav with an empty file name", {"--wav", "", "c"}, 2, {},
       "intervals-play: option '--wav' needs a file name\n" + try_help},
      {"--wav= with an empty file name", {"--wav=", "c"}, 2, {},
       "intervals-play: option '--wav' needs a file name\n" + try_help},
      {"--wav without music", {"--wav", wav}, 2, {}, "intervals-play: no music string\n" + try_help},
      {"an unknown option", {"--loud", "c"}, 2, {},
       "intervals-play: unrecognized option '--loud'\n" + try_help},
      {"an unknown letter", {"-q", "c"}, 2, {}, "intervals-play: invalid option -- 'q'\n" + try_help},
      {"an unknown option after the music", {"c", "--loud"}, 2, {},
       "intervals-play: unrecognized option '--loud'\n" + try_help},
      {"--max-seconds of zero", {"--max-seconds", "0", "--wav", wav, "c"}, 2, {},
       "intervals-play: invalid value '0' for --max-seconds (a whole number from 1 to 1000000)\n" +
           try_help},
      {"--max-seconds not a number", {"--max-seconds=1h", "--wav", wav, "c"}, 2, {},
       "intervals-play: invalid value '1h' for --max-seconds (a whole number from 1 to 1000000)\n" +
           try_help},
      {"--max-seconds too large", {"--max-seconds=1000001", "--wav", wav, "c"}, 2, {},
       "intervals-play: invalid value '1000001' for --max-seconds (a whole number from 1 to 1000000)\n" +
           try_help},
      {"--max-seconds with a sign", {"--max-seconds=+5", "--wav", wav, "c"}, 2, {},
       "intervals-play: invalid value '+5' for --max-seconds (a whole number from 1 to 1000000)\n" +
           try_help},
      {"--max-seconds beyond 64 bits", {"--max-seconds=18446744073709551617", "--wav", wav, "c"}, 2, {},
       "intervals-play: invalid value '18446744073709551617' for --max-seconds (a whole number from 1 to "
       "1000000)\n" +
           try_help},
      {"help before a value refused", {"--help", "--max-seconds=0"}, 0, {"Usage: intervals-play"}, ""},
      {"help", {"--help"}, 0,
       {"Usage: intervals-play [OPTION]... MUSIC...\n", "\n  -w, --wav=FILE ", "\n      --max-seconds=N ",
        "\n  -h, --help ", "\n  -V, --version ", "A-G", "# or +", "P[n]", "Nn", "Ln", "On", "< >", "Tn",
        "MF MB", "MN ML MS", "dot", "commas and semicolons", "X and =", "man intervals-play"},
       ""},
      {"help by its letter", {"-h"}, 0, {"Usage: intervals-play"}, ""},
      {"version", {"--version"}, 0,
       {"intervals-play " + std::string(INTERVALS_VERSION_TEXT) + "\n", "the intervals authors",
        "License: MIT", "\nsound: "},
       ""},
      {"version by its letter", {"-V"}, 0, {"intervals-play " + std::string(INTERVALS_VERSION_TEXT)}, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    Outcome o = run_to_end(argv, {}, 20s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, exited(r.status));
    for (const auto& text : r.in_out) EXPECT_NE(o.out.find(text), std::string::npos) << text;
    if (r.in_out.empty()) {
      EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(o.err, r.err);
    EXPECT_FALSE(std::filesystem::exists(wav)) << "no file for a usage error";
  }
}

// --wav FILE and --wav=FILE are the same; `--` lets a music string start like an option.
TEST(IntervalsPlayCommandLine, TheFileCanBeNamedEitherWay) {
  TempDir dir;
  const std::string wav = dir.path() + "/out.wav";
  const std::vector<std::vector<std::string>> spellings = {
      {"--wav", wav, "l8c"}, {"--wav=" + wav, "l8c"}, {"-w", wav, "l8c"}, {"l8c", "--wav", wav},
      {"--wav", wav, "--", "l8c"}, {"--wa", wav, "l8c"}};
  for (const auto& args : spellings) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    std::filesystem::remove(wav);
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o = run_to_end(argv, {}, 20s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, exited(0)) << o.err;
    EXPECT_EQ(sound_segments(read_sound_file(wav).samples, 0.0f, 48).size(), 1u);
  }
}

// A long render stops at --max-seconds with a complete file of exactly that length; a limit
// that lets the file pass the RIFF form's 4 GiB makes it RF64, with the same samples.
TEST(IntervalsPlayCommandLine, TheRenderStopsAtItsLimitAndLongLimitsWriteRf64) {
  TempDir dir;
  const std::string wav = dir.path() + "/out.wav";
  // Tempo 32: each whole note takes 7.5 s, far past the limit of 2 s.
  Outcome o = run_to_end({INTERVALS_PLAY_BINARY, "--max-seconds", "2", "--wav", wav, "t32 l1 c c c"}, {}, 20s);
  ASSERT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, exited(1));
  EXPECT_EQ(o.err, "intervals-play: " + wav +
                       ": stopped at the limit of 2 s (--max-seconds); the file holds the sound up to there\n");
  Recording stopped = read_sound_file(wav);
  EXPECT_EQ(stopped.samples.size(), 2u * RATE);
  EXPECT_EQ(file_start(wav, 4), "RIFF");

  struct Row {
    const char* limit;
    const char* container;
  };
  std::vector<float> first;
  for (const Row& r : {Row{"22369", "RIFF"}, Row{"22370", "RF64"}, Row{"1000000", "RF64"}}) {
    SCOPED_TRACE(r.limit);
    o = run_to_end({INTERVALS_PLAY_BINARY, "--max-seconds", r.limit, "--wav", wav, "l8 c d"}, {}, 20s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, exited(0)) << o.err;
    EXPECT_EQ(file_start(wav, 4), r.container);
    Recording rec = read_sound_file(wav);
    EXPECT_EQ(sound_segments(rec.samples, 0.0f, 48).size(), 2u);
    if (first.empty()) {
      first = rec.samples;
    } else {
      EXPECT_EQ(rec.samples, first);
    }
  }
}

TEST(IntervalsPlayCommandLine, AStringInErrorIsNamedAndWhatCameBeforeStillPlays) {
  struct Row {
    const char* name;
    std::vector<std::string> music;
    std::string where;        // in the one line on stderr
    std::size_t tones_heard;  // queued before the fault
  };
  const std::vector<Row> rows = {
      {"a bad octave in the second string", {"l8o3c", "o7"}, "string 2 (\"o7\"), character 2", 1},
      {"a sharp E after two notes", {"l8 c d e+"}, "string 1 (\"l8 c d e+\"), character 9", 2},
      {"a third string never read", {"mb l8 c", "h", "d"}, "string 2 (\"h\"), character 1", 1},
      {"control bytes shown as hex", {"l8 c", "d\x1b[2J\x7f\xe9"},
       "string 2 (\"d\\x1B[2J\\x7F\\xE9\"), character 2", 2},
  };
  TempDir dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string wav = dir.path() + "/out.wav";
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY, "--wav", wav};
    argv.insert(argv.end(), r.music.begin(), r.music.end());
    Outcome o = run_to_end(argv, {}, 20s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.status, exited(1));
    EXPECT_EQ(count_lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find(r.where), std::string::npos) << o.err;
    Recording rec = read_sound_file(wav);
    EXPECT_EQ(sound_segments(rec.samples, 0.0f, 48).size(), r.tones_heard);
  }
}

}  // namespace
}  // namespace intervals::audio_test
