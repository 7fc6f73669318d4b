#include "practice/answer_line.hpp"

#include <array>

namespace intervals::practice {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar (H. Hinnant's algorithm).
constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<std::int64_t>(y - era * 400);
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month, day;
};
constexpr Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);
static_assert(civil_from_days(11017).year == 2000 && civil_from_days(11017).month == 3);

std::string digits(std::int64_t value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<std::size_t>(width) > text.size() ? width - text.size() : 0, '0') + text;
}

// Exactly `width` decimal digits.
std::optional<int> fixed_digits(std::string_view text, std::size_t at, std::size_t width) {
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}


std::optional<std::uint32_t> milliseconds(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > MAX_ANSWER_MILLISECONDS) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string utc_time_text(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / SECONDS_PER_DAY;
  std::int64_t rest = unix_seconds % SECONDS_PER_DAY;
  if (rest < 0) {
    rest += SECONDS_PER_DAY;
    --days;
  }
  const Civil date = civil_from_days(days);
  return digits(date.year, 4) + "-" + digits(date.month, 2) + "-" + digits(date.day, 2) + "T" +
         digits(rest / 3600, 2) + ":" + digits(rest / 60 % 60, 2) + ":" + digits(rest % 60, 2) + "Z";
}

std::optional<std::int64_t> parse_utc_time(std::string_view text) {
  constexpr std::string_view SHAPE = "0000-00-00T00:00:00Z";
  if (text.size() != SHAPE.size()) return std::nullopt;
  for (std::size_t i = 0; i < SHAPE.size(); ++i)
    if (SHAPE[i] != '0' && text[i] != SHAPE[i]) return std::nullopt;
  const auto year = fixed_digits(text, 0, 4), month = fixed_digits(text, 5, 2), day = fixed_digits(text, 8, 2);
  const auto hour = fixed_digits(text, 11, 2), minute = fixed_digits(text, 14, 2), second = fixed_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const std::int64_t days = days_from_civil(*year, *month, *day);
  if (civil_from_days(days).day != *day) return std::nullopt;  // 31 April, 29 February 2025
  return days * SECONDS_PER_DAY + *hour * 3600 + *minute * 60 + *second;
}

std::string answer_line(const AnswerRecord& r) {
  return utc_time_text(r.unix_seconds) + "\t" + std::string(direction_word(r.motion)) + "\t" +
         std::to_string(r.interval) + "\t" + std::to_string(r.answer) + "\t" + (r.right() ? "right" : "wrong") +
         "\t" + std::to_string(r.milliseconds) + "\n";
}

std::optional<AnswerRecord> parse_answer_line(std::string_view line) {
  std::array<std::string_view, 6> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t tab = line.find('\t');
    if ((tab == std::string_view::npos) != (i + 1 == fields.size())) return std::nullopt;
    fields[i] = line.substr(0, tab);
    if (tab != std::string_view::npos) line.remove_prefix(tab + 1);
  }
  AnswerRecord r;
  const auto time = parse_utc_time(fields[0]);
  const auto motion = motion_from_word(fields[1]);
  const auto interval = interval_as_written(fields[2]);
  const auto answer = interval_as_written(fields[3]);
  const auto ms = milliseconds(fields[5]);
  if (!time || !motion || !interval || !answer || !ms) return std::nullopt;
  r = AnswerRecord{*time, *motion, *interval, *answer, *ms};
  if (fields[4] != (r.right() ? "right" : "wrong")) return std::nullopt;
  return r;
}

}  // namespace intervals::practice
