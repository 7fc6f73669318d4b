#pragma once
// The system's time zone (TZ, or /etc/localtime), for local days in the statistics and local
// times in the practice's messages.
#include <cstdint>
#include <limits>

#include "practice/calendar.hpp"

namespace intervals::practice::store {

class SystemZone final : public LocalZone {
 public:
  SystemZone();  // reads TZ as it is now
  // localtime_r's offset; the last hour asked is remembered, since the lines of an answers file
  // come in order and a zone's offset changes only on the hour or half hour.
  std::int64_t utc_offset(std::int64_t unix_seconds) override;

 private:
  static constexpr std::int64_t SPAN_SECONDS = 1800;
  std::int64_t span_ = std::numeric_limits<std::int64_t>::min();  // unix_seconds / SPAN_SECONDS of the remembered offset
  std::int64_t offset_ = 0;
};

}  // namespace intervals::practice::store
