#pragma once
// The series' generator: the same seed gives the same draws on every platform (the generator
// and every draw from it are defined here, not left to the standard library).
#include <cstdint>

namespace intervals::practice {

// splitmix64: a small generator with a full 2^64 period, the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in 0..bound - 1 (bound >= 1), without the bias of a plain modulo.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

}  // namespace intervals::practice
