// An evaluator that scores through a Knapsack and records every strict
// improvement in the order of evaluation, and the best solution: a trace of
// any search run over it, the search itself unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Eval.h"
#include "core/Knapsack.h"
#include "core/Solution.h"
#include "trace/TraceRow.h"

class TracingEval : public Eval {
 public:
  explicit TracingEval(Knapsack& knapsack) : knapsack(knapsack) {
    solutionSize = knapsack.solutionSize;
  }

  void operator()(Solution& solution) override {
    knapsack(solution);
    ++evalCount;
    // Strictly greater, as a search keeps the first of equal bests.
    if (rows.empty() || solution.fitness > rows.back().fitness) {
      rows.push_back(traceRow(knapsack, evalCount, solution));
      // Improvements are rare (about ln of the draws), so copying each one
      // costs little, and a search stopped part-way still has its best.
      best = solution;
    }
  }

  Knapsack& knapsack;
  std::uint64_t evalCount = 0;
  std::vector<TraceRow> rows;
  // The last row's solution.
  Solution best;
};
