// The trace of a run: every strict improvement of its random search, and the
// best solution, from the fast engine or from the plain search watched
// through a TracingEval; both give the same rows, and both stop on request
// with the trace of the draws made so far. Which one serves a run is the run
// layer's choice (run/Run.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/CountingEval.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "core/Solution.h"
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

// Thrown by the traces below when asked to stop. `done` is the trace of the
// first done.evalCount draws, the longest prefix of the run made in full:
// exactly the trace of a run of that budget, except that it has no row (and
// best no bits) when done.evalCount is 0.
struct TraceInterrupted {
  RunTrace done;
};

// The plain search from srandom(seed), watched; it stops before the next
// draw once *stop is true, when given.
inline RunTrace plainRunTrace(Knapsack& knapsack, std::uint32_t budget,
                              std::uint32_t seed,
                              const std::atomic<bool>* stop = nullptr) {
  srandom(seed);
  const std::atomic<bool> never{false};
  TracingEval eval(knapsack);
  CountingEval counted(eval, stop != nullptr ? *stop : never);
  RandomSearch search(counted, budget);
  try {
    search();
  } catch (const EvalStopped& stopped) {
    // The search's best is lost with its frame; the watcher kept its own.
    throw TraceInterrupted{{static_cast<std::uint32_t>(stopped.evalCount),
                            std::move(eval.rows), std::move(eval.best)}};
  }
  return {search.evalCount, std::move(eval.rows), std::move(search.solution)};
}

namespace trace_detail {

// The rows of the engine's improvements, each one's solution regenerated for
// its sums.
inline RunTrace rowsOf(const Knapsack& knapsack, std::uint32_t seed,
                       const FastTraceResult& trace) {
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

}  // namespace trace_detail

// The engine's improvements, as rows; stops once *options.stop is true,
// when given.
// REQUIRES: canRunFast(engine.knapsack(), seed).
inline RunTrace fastRunTrace(const FastEngine& engine, std::uint32_t budget,
                             std::uint32_t seed,
                             const FastSearchOptions& options = {}) {
  const Knapsack& knapsack = engine.knapsack();
  try {
    return trace_detail::rowsOf(knapsack, seed,
                                fastRandomTrace(engine, budget, seed, options));
  } catch (const FastTraceInterrupted& stopped) {
    throw TraceInterrupted{trace_detail::rowsOf(knapsack, seed, stopped.done)};
  }
}

// The same on an engine prepared for this call alone.
// REQUIRES: canRunFast(knapsack, seed).
inline RunTrace fastRunTrace(const Knapsack& knapsack, std::uint32_t budget,
                             std::uint32_t seed,
                             const FastSearchOptions& options = {}) {
  EngineSettings settings;
  settings.kernel = options.kernel;
  return fastRunTrace(FastEngine(knapsack, settings), budget, seed, options);
}
