#pragma once
// The first arithmetic fault of the current step: recorded when a real-number operation raises
// it, raised as a run-time error at the end of the step.
#include <cstdint>

#include "control/run_time_error.hpp"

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

}  // namespace intervals
