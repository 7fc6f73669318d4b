#pragma once
// What a practice needs from outside besides the console and the player: the time, and a place
// that keeps its answers. The real platform gives the wall clock and the answers file; tests
// give the simulated time and files of their own.
#include <cstdint>
#include <string>
#include <string_view>

namespace intervals::practice {

class PracticeClock {
 public:
  virtual ~PracticeClock() = default;
  virtual std::uint64_t milliseconds() = 0;  // a monotonic count, for the time to answer
  virtual std::int64_t unix_seconds() = 0;   // the wall clock, for the answers file
};

class AnswerLog {
 public:
  virtual ~AnswerLog() = default;
  // Keeps one line (line feed included) whole: "" when kept, else a one-line notice saying why
  // not. Never throws for a failure to keep.
  virtual std::string append(std::string_view line) = 0;
};

// --no-save: keeps nothing and never fails.
class NoAnswerLog final : public AnswerLog {
 public:
  std::string append(std::string_view) override { return {}; }
};

}  // namespace intervals::practice
