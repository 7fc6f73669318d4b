// intervals-play's command line: usage, help, and a string in error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.hpp"
#include "tick_samples.hpp"
#include "wav_analysis.hpp"

namespace intervals::audio_test {
namespace {

using namespace std::chrono_literals;

std::size_t count_lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(IntervalsPlayCommandLine, UsageHelpAndVersion) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> in_out, in_err;
  };
  const std::vector<Row> rows = {
      {"no arguments", {}, 2, {}, {"usage: intervals-play [--wav FILE] MUSIC..."}},
      {"--wav without a file", {"--wav"}, 2, {}, {"usage:"}},
      {"--wav without music", {"--wav", "x.wav"}, 2, {}, {"usage:"}},
      {"an unknown option", {"--loud", "c"}, 2, {}, {"usage:"}},
      {"help", {"--help"}, 0,
       {"A-G", "# or +", "P[n]", "Nn", "Ln", "On", "< >", "Tn", "MF MB", "MN ML MS", "dot",
        "commas and semicolons", "X and ="},
       {}},
      {"version", {"--version"}, 0, {"PortAudio", "silent timing when no device"}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    Outcome o = run_to_end(argv, {}, 20s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_status, r.status);
    for (const auto& text : r.in_out) EXPECT_NE(o.out.find(text), std::string::npos) << text;
    for (const auto& text : r.in_err) EXPECT_NE(o.err.find(text), std::string::npos) << text;
    if (r.in_out.empty()) {
      EXPECT_EQ(o.out, "");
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
  };
  TempDir dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string wav = dir.path() + "/out.wav";
    std::vector<std::string> argv = {INTERVALS_PLAY_BINARY, "--wav", wav};
    argv.insert(argv.end(), r.music.begin(), r.music.end());
    Outcome o = run_to_end(argv, {}, 20s);
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(count_lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find(r.where), std::string::npos) << o.err;
    Recording rec = read_sound_file(wav);
    EXPECT_EQ(sound_segments(rec.samples, 0.0f, 48).size(), r.tones_heard);
  }
}

}  // namespace
}  // namespace intervals::audio_test
