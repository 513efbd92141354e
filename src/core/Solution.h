// A candidate solution: one bit per item (set = the item is taken) and the
// score that an evaluator last wrote into it. A plain value type.
#pragma once

#include <vector>

struct Solution {
  // std::vector<bool> stores the bits packed, one bit per item, and its copy
  // assignment reuses the target's storage when the lengths are equal.
  std::vector<bool> bits;
  // Written by an evaluator; the initial 0.0 only keeps a copy of an unscored
  // solution well defined.
  double fitness = 0.0;
};
