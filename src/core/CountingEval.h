// An evaluator that scores with another one and counts what it scored, so
// that a search stopped part-way can say how far it got: the solutions scored
// and the best score among them. Once `stop` is true, the next evaluation
// throws EvalStopped instead of scoring, which ends the search.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "core/Eval.h"
#include "core/Solution.h"

struct EvalStopped {
  std::uint64_t evalCount;
  double bestFitness;
};

class CountingEval : public Eval {
 public:
  CountingEval(Eval& inner, const std::atomic<bool>& stop)
      : inner(inner), stop(stop) {
    solutionSize = inner.solutionSize;
  }

  void operator()(Solution& solution) override {
    if (stop.load(std::memory_order_relaxed)) {
      throw EvalStopped{evalCount, bestFitness};
    }
    inner(solution);
    ++evalCount;
    if (solution.fitness > bestFitness) bestFitness = solution.fitness;
  }

  Eval& inner;
  const std::atomic<bool>& stop;
  std::uint64_t evalCount = 0;
  double bestFitness = -std::numeric_limits<double>::infinity();
};
