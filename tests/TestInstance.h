// Knapsack instances written in code: the Knapsack they make, and their text
// in the instance format.
#pragma once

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
