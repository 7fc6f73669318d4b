// Arithmetic faults as the floating-point environment reports them.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "control/arithmetic_faults.hpp"

namespace intervals {
namespace {

// Operands through volatile so that the compiler computes at run time and raises the flags.
volatile double zero = 0.0, one = 1.0, three = 3.0, huge = 1e308, tiny = 1e-308, minus_one = -1.0;

// One computation, the kind of operation it is recorded as, and the error number that must follow.
struct FaultRow {
  std::string what;
  std::function<void()> compute;
  RealOperation op;
  std::uint16_t expected;  // 0: not a fault
};

TEST(ArithmeticFaults, EnvironmentFlagsMapToErrorNumbers) {
  // The kind of operation is needed because different faults raise the same flag: 0/0 and sqrt(-1)
  // both raise the invalid flag, yet give 11 as a Division and 5 as Other. Inexact results and
  // underflow raise flags too, but are no fault.
  const std::vector<FaultRow> rows = {
      {"1/0", [] { volatile double r = one / zero; (void)r; }, RealOperation::Division, 11},
      {"0/0", [] { volatile double r = zero / zero; (void)r; }, RealOperation::Division, 11},
      {"1e308*10", [] { volatile double r = huge * 10.0; (void)r; }, RealOperation::Other, 6},
      {"1e20 to 32 bits", [] { volatile long r = std::lrint(huge); (void)r; }, RealOperation::Conversion, 6},
      {"sqrt(-1)", [] { volatile double r = std::sqrt(minus_one); (void)r; }, RealOperation::Other, 5},
      {"1/3 inexact", [] { volatile double r = one / three; (void)r; }, RealOperation::Division, 0},
      {"underflow", [] { volatile double r = tiny * tiny; (void)r; }, RealOperation::Other, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The flags stay set until cleared, so one left by an earlier row would count as this row's
    // fault.
    std::feclearexcept(FE_ALL_EXCEPT);
    ArithmeticFaults faults;
    row.compute();
    faults.record_from_environment(row.op);
    EXPECT_EQ(faults.fault(), row.expected);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << "the environment is cleared";
  }
}

TEST(ArithmeticFaults, FirstFaultWinsAcrossSamples) {
  std::feclearexcept(FE_ALL_EXCEPT);
  ArithmeticFaults faults;
  volatile double r = huge * 10.0;
  // Sampled before the next computation, so the overflow is on record when the division by zero
  // arrives. The later fault must not replace it.
  faults.record_from_environment(RealOperation::Other);
  r = one / zero;
  faults.record_from_environment(RealOperation::Division);
  (void)r;
  EXPECT_EQ(faults.fault(), ERROR_OVERFLOW);
  // take() hands out the number and clears it, unlike fault(), so the next read gives 0.
  EXPECT_EQ(faults.take(), ERROR_OVERFLOW);
  EXPECT_EQ(faults.fault(), 0);
}

TEST(ArithmeticFaults, CheckArithmeticRaisesTheRecordedFault) {
  ArithmeticFaults faults;
  // With nothing recorded the check passes silently, so it can be called after steps that did no
  // faulty arithmetic.
  EXPECT_NO_THROW(faults.check_arithmetic());
  faults.record(ERROR_DIVISION_BY_ZERO);
  try {
    faults.check_arithmetic();
    ADD_FAILURE() << "no error raised";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, ERROR_DIVISION_BY_ZERO);
  }
}

}  // namespace
}  // namespace intervals
