// An evaluator scores a Solution: eval(solution) writes the score into
// solution.fitness and changes nothing else. solutionSize is how many bits a
// solution of the problem has; searches read it before every draw.
#pragma once

#include <cstdint>

#include "core/Solution.h"

class Eval {
 public:
  virtual void operator()(Solution& solution) = 0;

  // 0 until the derived class knows its problem.
  std::int32_t solutionSize = 0;

 protected:
  // Not virtual: evaluators are never destroyed through an Eval. Protected,
  // so that the compiler rejects any attempt to.
  ~Eval() = default;
};
