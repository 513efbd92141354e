// Tiny evaluators for testing searches without a problem file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Eval.h"
#include "core/Solution.h"

// Gives the k-th solution it scores the k-th fitness of its script (0.0 once
// the script is used up), records every solution it was given, and then
// grows solutionSize by sizeStep.
class ScriptedEval : public Eval {
 public:
  ScriptedEval(std::int32_t size, std::vector<double> script)
      : script(std::move(script)) {
    solutionSize = size;
  }

  void operator()(Solution& solution) override {
    const std::size_t k = seen.size();
    solution.fitness = k < script.size() ? script[k] : 0.0;
    seen.push_back(solution.bits);
    solutionSize += sizeStep;
  }

  std::vector<double> script;
  std::vector<std::vector<bool>> seen;
  std::int32_t sizeStep = 0;
};
