#pragma once
// What every lesson step shares with program control: where the lesson is (the place a
// run-time error report names) and the first arithmetic fault of the current step.
#include <cstdint>
#include <version>
#ifdef __cpp_lib_source_location  // absent with clang 14 on libstdc++ 12 (the fuzz build)
#include <source_location>
#endif

#include "control/run_time_error.hpp"
#include "control/timer_event.hpp"

namespace intervals {

// Which kind of real-number operation a fault came from; decides the error number of an
// invalid operation (6 in a conversion to a 16- or 32-bit integer, 11 in a division, else 5).
enum class RealOperation { Conversion, Division, Other };

class ArithmeticFaults {
 public:
  // Records the faults the floating-point environment raised since the last call (overflow 6,
  // division by zero 11, invalid as `op` says; the first fault wins) and clears them.
  void record_from_environment(RealOperation op);
  // No fault recorded, and no stale flag left in the environment (program start).
  void reset();
  void record(std::uint16_t number) {
    if (fault_ == 0) fault_ = number;
  }
  std::uint16_t fault() const { return fault_; }
  std::uint16_t take() {
    auto n = fault_;
    fault_ = 0;
    return n;
  }
  // The end of a step that computed with real numbers: raises the recorded fault, if any.
  void check_arithmetic() const {
    if (fault_ != 0) fail(fault_);
  }

 private:
  std::uint16_t fault_ = 0;  // arithmetic_fault: 0, or the number of the step's first fault
};

// Program control's part of every lesson step: the step's place, then poll_events.
class Steps {
 public:
  explicit Steps(TimerEvent& timer) : timer_(timer) {}
#ifdef __cpp_lib_source_location
  void begin(std::source_location where = std::source_location::current()) { begin(where.line()); }
  void begin(std::uint32_t line) {
#else
  void begin(std::uint32_t line = __builtin_LINE()) {
#endif
    location_ = line;
    timer_.poll_events();
  }
  // error_location: the source line of the lesson step that was running.
  std::uint32_t location() const { return location_; }

 private:
  TimerEvent& timer_;
  std::uint32_t location_ = 0;
};

// Thrown by end_program and caught by the program's start, which carries out the end steps.
struct EndOfProgram {};
[[noreturn]] inline void end_program() { throw EndOfProgram{}; }

}  // namespace intervals
