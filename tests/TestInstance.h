// Knapsack instances written in code: the Knapsack they make, and their text
// in the instance format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "core/Knapsack.h"
#include "layouts/Instance.h"

inline Knapsack knapsackOf(const Instance& instance) {
  return {instance.profits, instance.weights, instance.capacity};
}

inline std::string instanceText(const Instance& instance) {
  std::ostringstream text;
  text << instance.profits.size();
  for (const std::int32_t p : instance.profits) text << ' ' << p;
  for (const std::int32_t w : instance.weights) text << ' ' << w;
  text << ' ' << instance.capacity << '\n';
  return text.str();
}

// n items of profits and weights drawn in 1..1000 (std::mt19937 from seed),
// and a capacity of that share of their total weight.
inline Instance uniformInstance(std::size_t n, unsigned seed,
                                double capacityShare = 0.5) {
  std::mt19937 rng(seed);
  Instance instance{{}, {}, 0};
  std::int64_t weights = 0;
  for (std::size_t i = 0; i < n; ++i) {
    instance.profits.push_back(static_cast<std::int32_t>(rng() % 1000 + 1));
    instance.weights.push_back(static_cast<std::int32_t>(rng() % 1000 + 1));
    weights += instance.weights.back();
  }
  instance.capacity =
      static_cast<std::int32_t>(static_cast<double>(weights) * capacityShare);
  return instance;
}
