// The best draw of a range of draws: its fitness and its index in the whole
// run. Ranges combine in any order into the first best of their union.
#pragma once

#include <cstdint>
#include <limits>

struct DrawBest {
  double fitness = -std::numeric_limits<double>::infinity();
  std::uint64_t draw = 0;

  // Keeps the better of the two: the greater fitness, or on a tie the earlier
  // draw. Fitness is never NaN, so this order is total and the result does
  // not depend on the order in which ranges are combined.
  void keepBetter(const DrawBest& other) {
    if (other.fitness > fitness ||
        (other.fitness == fitness && other.draw < draw)) {
      *this = other;
    }
  }
};
