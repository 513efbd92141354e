// knapsack-rs INSTANCE EVALUATIONS SEED: random search for the 0/1 knapsack
// problem. Prints "<evaluations> <best fitness>" on stdout; any failure is
// one line on stderr and exit status 1. A long run on a terminal also shows
// its progress on stderr, erased before the result.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

#include "Knapsack.h"
#include "RandomSearch.h"
#include "cli/Arguments.h"
#include "cli/ProgressLine.h"
#include "cli/SystemReason.h"
#include "engine/FastRandomSearch.h"

namespace {

constexpr const char* kProgramName = "knapsack-rs";

int fail(const char* message) {
  std::cerr << kProgramName << ": " << message << '\n';
  return 1;
}

void printResult(std::uint32_t evalCount, double fitness) {
  errno = 0;
  std::cout << evalCount << ' ' << fitness << '\n' << std::flush;
  if (!std::cout) {
    throw std::runtime_error("impossible d'écrire le résultat : " +
                             systemReason(errno));
  }
}

void run(const char* fileName, const char* budgetText, const char* seedText) {
  const std::uint32_t budget = argumentValue(budgetText);
  const std::uint32_t seed = argumentValue(seedText);
  srandom(seed);
  Knapsack knapsack(fileName);
  // The fast engine computes exactly what the plain search would; it serves
  // whenever it can, and the plain search does the rest (another C library's
  // random(), or an instance too large for the engine's tables).
  if (canRunFast(knapsack, seed)) {
    // A long run on a terminal shows how far it has gone, on stderr, so that
    // pipes and scripts see only the result line.
    ProgressLine progress(STDERR_FILENO);
    FastSearchOptions options;
    if (progress.enabled()) {
      options.onProgress = [&progress](const ScanProgress& done) {
        progress.update(done);
      };
    }
    const FastSearchResult result =
        fastRandomSearch(knapsack, budget, seed, options);
    progress.erase();
    printResult(result.evalCount, result.solution.fitness);
    return;
  }
  RandomSearch search(knapsack, budget);
  search();
  printResult(search.evalCount, search.solution.fitness);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    // Usage goes to stdout with status 0: scripts rely on both.
    std::cout << "3 arguments attendus : " << std::endl;
    std::cout << "nom du fichier de l'instance de problème de sac à dos, "
                 "nombre d'évaluation et la graine du générateur de nombres "
                 "pseudo-aléatoires"
              << std::endl;
    return 0;
  }
  try {
    run(argv[1], argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    return fail("mémoire insuffisante");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
