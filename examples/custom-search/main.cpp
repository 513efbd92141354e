// custom-search INSTANCE EVALUATIONS SEED: first-improvement hill climbing on
// a 0/1 knapsack instance, with knapsack-rs's arguments and result line.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

#include "HillClimberSearch.h"
#include "base/SystemReason.h"
#include "cli/Arguments.h"
#include "core/Knapsack.h"

namespace {

// Carries one search from the command line to a result line: main() checks the argument count,
// run() does the work, and a std::exception thrown there ends as a message on stderr and status 1.
constexpr const char* kProgramName = "custom-search";

int fail(const char* message) {
  std::cerr << kProgramName << ": " << message << '\n';
  return 1;
}

void run(const char* fileName, const char* budgetText, const char* seedText) {
  warnAboutArguments(kProgramName, budgetText, seedText);
  const std::uint32_t budget = argumentValue(budgetText);
  // Must come before search(), which draws its start and its flip orders from random().
  srandom(argumentValue(seedText));
  Knapsack knapsack(fileName);
  HillClimberSearch search(knapsack, budget);
  search();

  // Cleared so that a stale value isn't reported as the reason the write failed; the flush below
  // forces the write before the stream is tested.
  errno = 0;
  std::cout << search.evalCount << ' ' << search.solution.fitness << '\n'
            << std::flush;
  if (!std::cout) {
    throw std::runtime_error("impossible d'écrire le résultat : " +
                             systemReason(errno));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    return fail("usage : custom-search INSTANCE ÉVALUATIONS GRAINE");
  }
  try {
    run(argv[1], argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base, which would otherwise match first.
    return fail("mémoire insuffisante");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
