// Every strict improvement of the random search of RandomSearch.h over a
// Knapsack, computed by the fast engine: the draws whose fitness is greater
// than that of every earlier draw, in drawing order, exactly those at which
// the plain search replaces its best. The last one is fastRandomSearch()'s
// best. Each block of draws is scanned for its own running maxima, on as
// many threads as fastRandomSearch() would use, and the blocks' lists are
// merged in drawing order; the result is the same for any number of threads.
// Use it only when canRunFast() says so.
//
// Compiled once, in the library (FastRandomTrace.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Knapsack.h"
#include "engine/DrawBest.h"
#include "engine/FastRandomSearch.h"

struct FastTraceResult {
  std::uint32_t evalCount = 0;
  // Draw indices count from 0: draw d is evaluation d + 1. Never empty: the
  // first draw is always an improvement.
  std::vector<DrawBest> improvements;
};

// Thrown by fastRandomTrace() when it was asked to stop: `done` is the trace
// of the longest prefix of draws scanned to the end, evalCount of them (0 and
// no improvement when none was), exactly the trace of a run of that budget.
struct FastTraceInterrupted {
  FastTraceResult done;
};

// The strict running maxima of draws firstDraw .. firstDraw + drawCount - 1
// of the run after srandom(seed), as if the run began at firstDraw: its
// first draw is always one. fastRandomTrace() is the range of a whole run;
// a shorter range is a part of one, scanned on its own from the jump-ahead
// and planned as a run of drawCount draws. Stops soon after *options.stop
// becomes true, when given, and throws FastTraceInterrupted (its evalCount
// counting the range's draws scanned).
// REQUIRES: drawCount > 0.
FastTraceResult fastRangeTrace(const FastEngine& engine,
                               std::uint64_t firstDraw, std::uint32_t drawCount,
                               std::uint32_t seed,
                               const FastSearchOptions& options = {});

// The improvements of RandomSearch over this knapsack with this budget,
// after srandom(seed). Stops soon after *options.stop becomes true, when
// given, and throws FastTraceInterrupted.
FastTraceResult fastRandomTrace(const FastEngine& engine, std::uint32_t budget,
                                std::uint32_t seed,
                                const FastSearchOptions& options = {});

// The same on an engine prepared for this call alone.
FastTraceResult fastRangeTrace(const Knapsack& knapsack,
                               std::uint64_t firstDraw, std::uint32_t drawCount,
                               std::uint32_t seed,
                               const FastSearchOptions& options = {});
FastTraceResult fastRandomTrace(const Knapsack& knapsack, std::uint32_t budget,
                                std::uint32_t seed,
                                const FastSearchOptions& options = {});
