#pragma once
// The answers file and the clocks of a practice on the real system.
//
// The file is $XDG_STATE_HOME/intervals/answers.tsv, or ~/.local/state/intervals/answers.tsv
// when XDG_STATE_HOME is unset, empty or not an absolute path. Missing folders are created 0700
// and the file 0600 (less what the umask takes away); existing ones keep their modes. Each
// answer is one write(2) of one whole line to a descriptor opened with O_APPEND, so lines from
// practices running at once never interleave. The line format is in practice/answer_line.hpp.
#include <cstdint>
#include <string>

#include "practice/answer_log.hpp"
#include "practice/answer_line.hpp"

namespace intervals::practice::store {

// The file's path from the two variables' values (either may be null); "" when there is no
// absolute XDG_STATE_HOME and no HOME.
std::string answers_path(const char* xdg_state_home, const char* home);
// The same from this process's environment.
std::string answers_path_from_environment();

class AnswersFile final : public AnswerLog {
 public:
  explicit AnswersFile(std::string path) : path_(std::move(path)) {}
  // Creates what is missing and appends the line; the notice names the reason and the file.
  std::string append(std::string_view line) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class SystemClock final : public PracticeClock {
 public:
  std::uint64_t milliseconds() override;  // CLOCK_MONOTONIC
  std::int64_t unix_seconds() override;   // CLOCK_REALTIME
};

enum class ReadResult { Read, Missing, Failed };
struct ReadOutcome {
  ReadResult result = ReadResult::Read;
  std::string error;  // for Failed: why, as the system says it
};

// Feeds every line of the file to `lines`. A last line without its line feed was cut short
// and counts as unreadable.
ReadOutcome read_answers(const std::string& path, AnswerLines& lines);

}  // namespace intervals::practice::store
