#pragma once
// Program control's part of every lesson step: the step's place (the number a run-time error
// report names), then poll_events.
#include <cstdint>

#include "control/timer_event.hpp"

namespace intervals {

class Steps {
 public:
  explicit Steps(TimerEvent& timer) : timer_(timer) {}
  // `place` identifies the calling step in the lesson; the lesson numbers its places.
  void begin(std::uint32_t place) {
    location_ = place;
    timer_.poll_events();
  }
  // error_location: the place of the lesson step that was running.
  std::uint32_t location() const { return location_; }

 private:
  TimerEvent& timer_;
  std::uint32_t location_ = 0;
};

}  // namespace intervals
