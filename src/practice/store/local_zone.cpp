#include "practice/store/local_zone.hpp"

#include <ctime>

namespace intervals::practice::store {

SystemZone::SystemZone() { ::tzset(); }

std::int64_t SystemZone::utc_offset(std::int64_t unix_seconds) {
  std::int64_t span = unix_seconds / SPAN_SECONDS;
  if (unix_seconds < 0 && unix_seconds % SPAN_SECONDS != 0) --span;
  if (span == span_) return offset_;
  const std::time_t start = static_cast<std::time_t>(span * SPAN_SECONDS);
  std::tm local{};
  offset_ = ::localtime_r(&start, &local) == nullptr ? 0 : local.tm_gmtoff;
  span_ = span;
  return offset_;
}

}  // namespace intervals::practice::store
