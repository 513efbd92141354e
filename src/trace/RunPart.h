// One part of a run cut into N parts for separate jobs: part K scans the
// evaluations from floor((K-1)B/N) + 1 to floor(KB/N) of the run of budget B
// alone (none when N > B leaves it empty), starting there through the
// jump-ahead, and keeps their running maxima and the best one's items, all
// that joining the parts into the run's trace needs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Knapsack.h"
#include "core/Solution.h"
#include "engine/FastRandomSearch.h"
#include "engine/FastRandomTrace.h"
#include "ioh/IohDataSet.h"
#include "trace/PartError.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

struct RunPart {
  // What the run is. The budget and seed are the run's own: a budget of 0
  // is the run of one evaluation, and glibc's seed 0 is its seed 1, so both
  // are recorded as 1.
  std::string instanceDigest;  // instanceDigest() of the instance
  std::uint32_t itemCount = 0;
  std::uint32_t evaluations = 1;
  std::uint32_t seed = 1;
  std::uint32_t part = 1;   // K, 1 .. parts
  std::uint32_t parts = 1;  // N
  // The draws' running maxima, in drawing order, each numbered as an
  // evaluation of the whole run; the first is at the part's first
  // evaluation, none when the part is empty.
  std::vector<TraceRow> rows;
  // The last row's items (no bits when there is no row).
  Solution best;

  // The part's evaluations, first to last; first > last when it is empty.
  std::uint64_t firstEvaluation() const {
    return std::uint64_t{part - 1} * evaluations / parts + 1;
  }
  std::uint64_t lastEvaluation() const {
    return std::uint64_t{part} * evaluations / parts;
  }
};

// The budget and seed of the run that knapsack-rs makes of these arguments.
inline std::uint32_t runEvaluations(std::uint32_t budget) {
  return std::max<std::uint32_t>(budget, 1);
}
inline std::uint32_t runSeed(std::uint32_t seed) {
  return seed == 0 ? 1 : seed;
}

// Part `part` of `parts` of the run of knapsack-rs with these arguments.
// Throws TraceInterrupted (with the rows so far) when stopped through
// options.stop.
// REQUIRES: 1 <= part <= parts; canRunFast(engine.knapsack(), seed).
inline RunPart runPart(const FastEngine& engine, std::uint32_t budget,
                       std::uint32_t seed, std::uint32_t part,
                       std::uint32_t parts,
                       const FastSearchOptions& options = {}) {
  const Knapsack& knapsack = engine.knapsack();
  RunPart result;
  result.instanceDigest = instanceDigest(knapsack);
  result.itemCount = knapsack.itemCount;
  result.evaluations = runEvaluations(budget);
  result.seed = runSeed(seed);
  result.part = part;
  result.parts = parts;
  const std::uint64_t first = result.firstEvaluation();
  const std::uint64_t last = result.lastEvaluation();
  if (first > last) return result;
  const auto count = static_cast<std::uint32_t>(last - first + 1);
  try {
    RunTrace found = trace_detail::rowsOf(
        knapsack, seed,
        fastRangeTrace(engine, first - 1, count, seed, options));
    result.rows = std::move(found.rows);
    result.best = std::move(found.best);
  } catch (const FastTraceInterrupted& stopped) {
    throw TraceInterrupted{trace_detail::rowsOf(knapsack, seed, stopped.done)};
  }
  return result;
}

// The same on an engine prepared for this call alone.
// REQUIRES: 1 <= part <= parts; canRunFast(knapsack, seed).
inline RunPart runPart(const Knapsack& knapsack, std::uint32_t budget,
                       std::uint32_t seed, std::uint32_t part,
                       std::uint32_t parts,
                       const FastSearchOptions& options = {}) {
  EngineSettings settings;
  settings.kernel = options.kernel;
  return runPart(FastEngine(knapsack, settings), budget, seed, part, parts,
                 options);
}
