// The trace of the run knapsack-rs makes with the same arguments: every
// strict improvement of its random search, and the best solution. The fast
// engine computes it whenever it can serve, the plain search, watched
// through a TracingEval, otherwise; both give the same rows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Knapsack.h"
#include "RandomSearch.h"
#include "Solution.h"
#include "engine/DrawBest.h"
#include "engine/FastRandomSearch.h"
#include "engine/FastRandomTrace.h"
#include "trace/TraceRow.h"
#include "trace/TracingEval.h"

struct RunTrace {
  std::uint32_t evalCount = 0;
  // In order of evaluation; never empty, the first evaluation being the
  // first best. The last row is the best of the run.
  std::vector<TraceRow> rows;
  // The last row's solution.
  Solution best;
};

// The plain search from srandom(seed), watched.
inline RunTrace plainRunTrace(Knapsack& knapsack, std::uint32_t budget,
                              std::uint32_t seed) {
  srandom(seed);
  TracingEval eval(knapsack);
  RandomSearch search(eval, budget);
  search();
  return {search.evalCount, std::move(eval.rows), std::move(search.solution)};
}

// The engine's improvements, each one's solution regenerated for its sums.
// REQUIRES: canRunFast(knapsack, seed).
inline RunTrace fastRunTrace(const Knapsack& knapsack, std::uint32_t budget,
                             std::uint32_t seed,
                             const FastSearchOptions& options = {}) {
  const FastTraceResult trace =
      fastRandomTrace(knapsack, budget, seed, options);
  RunTrace result;
  result.evalCount = trace.evalCount;
  for (const DrawBest& found : trace.improvements) {
    fast_search::drawSolution(seed, found.draw, knapsack.itemCount,
                              result.best);
    result.best.fitness = found.fitness;
    const TraceRow row = traceRow(knapsack, found.draw + 1, result.best);
    // The engine's sums and these must agree; a row that did not would be
    // a wrong answer printed as a right one.
    if (knapsack.fitnessOf(row.profit, row.weight) != found.fitness) {
      throw std::logic_error("le moteur et l'évaluation diffèrent au tirage " +
                             std::to_string(row.evaluation));
    }
    result.rows.push_back(row);
  }
  return result;
}

// What knapsack-rs INSTANCE budget seed would run, traced.
// REQUIRES: no other thread calls random() meanwhile.
inline RunTrace runTrace(Knapsack& knapsack, std::uint32_t budget,
                         std::uint32_t seed,
                         const FastSearchOptions& options = {}) {
  if (canRunFast(knapsack, seed)) {
    return fastRunTrace(knapsack, budget, seed, options);
  }
  return plainRunTrace(knapsack, budget, seed);
}
