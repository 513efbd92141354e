// The plain search's draws, one random() call per bit from srandom(seed):
// what the engine's answers are checked against.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "core/Solution.h"

// The fitness of each of the first `draws` draws of the plain search.
inline std::vector<double> plainFitness(Knapsack& knapsack, std::uint32_t seed,
                                        std::uint64_t draws) {
  std::vector<double> fitness;
  srandom(seed);
  Solution solution;
  for (std::uint64_t draw = 0; draw < draws; ++draw) {
    randomSolution(static_cast<int>(knapsack.itemCount), solution);
    knapsack(solution);
    fitness.push_back(solution.fitness);
  }
  return fitness;
}
