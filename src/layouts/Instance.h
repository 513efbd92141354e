// An instance as knapsack-rs reads it: item i has profits[i] and weights[i];
// both vectors have the same length.
#pragma once

#include <cstdint>
#include <vector>

struct Instance {
  std::vector<std::int32_t> profits;
  std::vector<std::int32_t> weights;
  std::int32_t capacity = 0;
};
