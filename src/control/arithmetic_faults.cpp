#include "control/arithmetic_faults.hpp"

#include <cfenv>

namespace intervals {

namespace {

std::uint16_t invalid_number(RealOperation op) {
  switch (op) {
    case RealOperation::Conversion: return ERROR_OVERFLOW;  // the value does not fit
    case RealOperation::Division: return ERROR_DIVISION_BY_ZERO;  // 0 divided by 0
    case RealOperation::Other: break;
  }
  return ERROR_ILLEGAL_FUNCTION_CALL;
}

}  // namespace

// The environment does not say in which order several flags were raised since the last call;
// callers sample after each operation, so one call normally sees one fault. When it sees more,
// division by zero counts before overflow before invalid. Inexact and underflow are not faults
// but are cleared with the rest, so that the next sample starts clean.
void ArithmeticFaults::record_from_environment(RealOperation op) {
  int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
  if (raised & FE_DIVBYZERO) record(ERROR_DIVISION_BY_ZERO);
  if (raised & FE_OVERFLOW) record(ERROR_OVERFLOW);
  if (raised & FE_INVALID) record(invalid_number(op));
  std::feclearexcept(FE_ALL_EXCEPT);
}

void ArithmeticFaults::reset() {
  fault_ = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace intervals
