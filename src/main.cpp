// knapsack-rs INSTANCE EVALUATIONS SEED: random search for the 0/1 knapsack
// problem. Prints "<evaluations> <best fitness>" on stdout; any failure is
// one line on stderr and exit status 1. A long run on a terminal also shows
// its progress on stderr, erased before the result. Ctrl-C or SIGTERM stops
// the search: no result line, one line on stderr saying how far it got, and
// the program ends by that signal.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

#include "base/SystemReason.h"
#include "cli/Arguments.h"
#include "cli/ProgressLine.h"
#include "cli/StopOnSignal.h"
#include "cli/StoppedLine.h"
#include "core/Knapsack.h"
#include "engine/ParallelScan.h"
#include "run/ReadyInstance.h"
#include "run/Run.h"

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

// Says how far a stopped search got, then ends by the signal that stopped
// it: a result line would pass for that of the whole budget.
[[noreturn]] void endStopped(StopOnSignal& signals, std::uint64_t evalCount,
                             std::uint32_t evalBudget, double bestFitness) {
  std::cerr << kProgramName << ": "
            << stoppedLine(evalCount, evalBudget, bestFitness) << '\n';
  signals.endBySignal();
}

void run(const char* fileName, const char* budgetText, const char* seedText) {
  warnAboutArguments(kProgramName, budgetText, seedText);
  const std::uint32_t budget = argumentValue(budgetText);
  const std::uint32_t seed = argumentValue(seedText);
  Knapsack knapsack(fileName);
  const ReadyInstance instance(knapsack);
  const std::uint32_t evalBudget = std::max<std::uint32_t>(budget, 1);
  StopOnSignal signals;
  // A long run on a terminal shows how far it has gone, on stderr, so that
  // pipes and scripts see only the result line.
  ProgressLine progress(STDERR_FILENO);
  RunOptions options;
  if (progress.enabled()) {
    options.onProgress = [&progress](const ScanProgress& done) {
      progress.update(done);
    };
  }
  options.stop = &StopOnSignal::requested();
  const SearchRun result = runSearch(instance, budget, seed, options);
  progress.erase();
  if (!result.complete) {
    endStopped(signals, result.drawsScanned, evalBudget, result.bestScanned);
  }
  // A signal that came as the search ended stops the run all the same.
  if (signals.release()) {
    endStopped(signals, result.evalCount, evalBudget, result.best.fitness);
  }
  printResult(result.evalCount, result.best.fitness);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    // Usage goes to stdout with status 0: scripts rely on both. A stdout
    // that cannot take it (full, closed) fails, lest nothing be said.
    errno = 0;
    std::cout << "3 arguments attendus : " << std::endl;
    std::cout << "nom du fichier de l'instance de problème de sac à dos, "
                 "nombre d'évaluation et la graine du générateur de nombres "
                 "pseudo-aléatoires"
              << std::endl;
    if (!std::cout) {
      return fail(
          ("impossible d'écrire l'usage : " + systemReason(errno)).c_str());
    }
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
