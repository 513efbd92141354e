// First-improvement hill climbing: from a random solution, flips one bit at a
// time and keeps the first flip that strictly improves the fitness; stops at
// a local optimum (no single flip improves) or when evalBudget is spent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <utility>
#include <vector>

#include "core/Eval.h"
#include "core/RandomSearch.h"
#include "core/Search.h"

class HillClimberSearch : public Search {
 public:
  HillClimberSearch(Eval& eval, std::uint32_t evalBudget)
      : Search(eval), evalBudget(evalBudget) {}

  void operator()() override {
    // The start is the same draw as RandomSearch's first one, so a budget of
    // one evaluation gives knapsack-rs's result.
    randomSolution(eval.solutionSize, solution);
    eval(solution);
    evalCount = 1;
    std::vector<std::size_t> order(solution.bits.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    bool improved = true;
    while (improved) {
      improved = false;
      shuffle(order);
      for (const std::size_t i : order) {
        if (evalCount >= evalBudget) return;
        const double before = solution.fitness;
        solution.bits[i].flip();
        eval(solution);
        ++evalCount;
        if (solution.fitness > before) {
          improved = true;
          break;
        }
        // Undone without a new evaluation: the score before is known.
        solution.bits[i].flip();
        solution.fitness = before;
      }
    }
  }

  std::uint32_t evalCount = 0;
  std::uint32_t evalBudget;

 private:
  // Fisher-Yates over random(), so that the seed alone fixes the run. The
  // modulo favours some positions, by a relative i / 2^31 at most: nothing
  // at the sizes of real instances.
  static void shuffle(std::vector<std::size_t>& order) {
    for (std::size_t i = order.size(); i > 1; --i) {
      const auto j = static_cast<std::size_t>(random()) % i;
      std::swap(order[i - 1], order[j]);
    }
  }
};
