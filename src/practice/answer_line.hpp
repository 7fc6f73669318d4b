#pragma once
// One line of the answers file per answered question, tab-separated, ending in a line feed:
//
//   time                  direction  interval  answer  result  milliseconds
//   2026-12-22T10:45:01Z  up         7         5       wrong   2345
//
// time: UTC, ISO 8601 to the second; direction: up, down or together; interval and answer:
// half steps 1..24; result: right or wrong (right exactly when answer = interval);
// milliseconds: from the first prompt of the question to the answer, replays included.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "practice/options.hpp"

namespace intervals::practice {

struct AnswerRecord {
  std::int64_t unix_seconds = 0;  // seconds since 1970-01-01 00:00 UTC
  Motion motion = Motion::Up;
  int interval = 0;
  int answer = 0;
  std::uint32_t milliseconds = 0;
  bool right() const { return interval == answer; }
  friend bool operator==(const AnswerRecord&, const AnswerRecord&) = default;
};

inline constexpr std::uint32_t MAX_ANSWER_MILLISECONDS = 4'000'000'000;  // a longer wait is kept as this

// The line with its line feed.
std::string answer_line(const AnswerRecord& record);
// A line without its line feed; nothing when any field is not as answer_line writes it.
std::optional<AnswerRecord> parse_answer_line(std::string_view line);

// "2026-12-22T10:45:01Z" for years 0..9999; the reverse, nothing for any other text.
std::string utc_time_text(std::int64_t unix_seconds);
std::optional<std::int64_t> parse_utc_time(std::string_view text);

}  // namespace intervals::practice
