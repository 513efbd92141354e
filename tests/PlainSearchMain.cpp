// knapsack-plain-search INSTANCE EVALUATIONS SEED: the plain random search
// alone, without the fast engine or its check, so the line that the
// process's random() gives when the search calls it directly. The tests
// compare knapsack-rs with it under replacements of the generator.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "cli/Arguments.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::cerr << "usage: knapsack-plain-search INSTANCE EVALUATIONS SEED\n";
    return 2;
  }
  try {
    srandom(argumentValue(argv[3]));
    Knapsack knapsack(argv[1]);
    RandomSearch search(knapsack, argumentValue(argv[2]));
    search();
    std::cout << search.evalCount << ' ' << search.solution.fitness << '\n';
  } catch (const std::exception& e) {
    std::cerr << "knapsack-plain-search: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
