// One row of a search's trace: a strict improvement, the evaluation that
// found it (counted from 1), its fitness, and the sums that scored it.
#pragma once

#include <cstdint>

#include "core/Knapsack.h"
#include "core/Solution.h"

struct TraceRow {
  std::uint64_t evaluation = 0;
  double fitness = 0.0;
  std::int64_t profit = 0;
  std::int64_t weight = 0;
  // Within the capacity, which is when the penalty does not apply.
  bool feasible = false;
};

// The row of a scored solution found at this evaluation, its profit and
// weight as the knapsack sums them.
inline TraceRow traceRow(const Knapsack& knapsack, std::uint64_t evaluation,
                         const Solution& solution) {
  TraceRow row;
  row.evaluation = evaluation;
  row.fitness = solution.fitness;
  const SelectionSums sums = knapsack.sumsOf(solution);
  row.profit = sums.profit;
  row.weight = sums.weight;
  row.feasible = row.weight <= knapsack.capacity;
  return row;
}
