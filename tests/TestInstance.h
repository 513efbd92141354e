// Knapsack instances written in code, and their text in the instance format.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct Instance {
  std::vector<std::int32_t> profits;
  std::vector<std::int32_t> weights;
  std::int32_t capacity;

  std::string file() const {
    std::ostringstream text;
    text << profits.size();
    for (std::int32_t p : profits) text << ' ' << p;
    for (std::int32_t w : weights) text << ' ' << w;
    text << ' ' << capacity << '\n';
    return text.str();
  }
};
