// Pure random search: draws max(1, evalBudget) random solutions, scores each
// and keeps the first one that reached the highest fitness. Every bit comes
// from the parity of one random() call, so after srandom(seed) a run is fully
// determined by the evaluator, the budget and the seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/Eval.h"
#include "core/Search.h"
#include "core/Solution.h"

// Makes s a random solution of n bits: bit i is the parity of the i-th of n
// random() calls. Leaves s.fitness as it was.
// REQUIRES: n >= 0.
inline void randomSolution(int n, Solution& s) {
  s.bits.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    s.bits[static_cast<std::size_t>(i)] = random() % 2 == 1;
  }
}

// Makes s a solution of n bits, all false. Leaves s.fitness as it was.
// REQUIRES: n >= 0.
inline void zeroSolution(int n, Solution& s) {
  s.bits.assign(static_cast<std::size_t>(n), false);
}

class RandomSearch : public Search {
 public:
  RandomSearch(Eval& eval, std::uint32_t evalBudget)
      : Search(eval), evalBudget(evalBudget) {}

  void operator()() override {
    randomSolution(eval.solutionSize, solution);
    eval(solution);
    evalCount = 1;
    // Allocated once here; later copies between equal lengths reuse it.
    Solution best = solution;
    while (evalCount < evalBudget) {
      randomSolution(eval.solutionSize, solution);
      eval(solution);
      ++evalCount;
      // Strictly greater: on a tie the earlier draw stays the best.
      if (solution.fitness > best.fitness) {
        best = solution;
      }
    }
    solution = std::move(best);
  }

  std::uint32_t evalCount = 0;
  std::uint32_t evalBudget;
};
