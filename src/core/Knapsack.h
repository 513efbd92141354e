// A 0/1 knapsack instance, loaded from a file or given as arrays, and its
// evaluator: a solution scores its total profit, less penaltyFactor per unit
// of weight above the capacity.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Eval.h"
#include "core/InstanceReader.h"
#include "core/PenaltyFactor.h"
#include "core/Solution.h"

// The total profit and weight of the items a solution selects.
struct SelectionSums {
  std::int64_t profit = 0;
  std::int64_t weight = 0;
};

class Knapsack : public Eval {
 public:
  // Loads the instance file: n, then n profits, then n weights, then the
  // capacity, all white-space-separated decimal integers; whatever follows
  // the capacity is not read. Throws InstanceError when the file cannot be
  // read or does not hold such an instance.
  explicit Knapsack(const char* fileName) {
    InstanceReader reader(fileName);
    itemCount = reader.readItemCount();
    // The arrays grow as numbers are actually read, so a file that claims
    // more items than it holds fails at its end instead of first allocating
    // memory for the claimed count.
    const std::size_t reserved = std::min<std::size_t>(itemCount, kReserve);
    profits.reserve(reserved);
    weights.reserve(reserved);
    for (std::uint32_t i = 0; i < itemCount; ++i) {
      profits.push_back(reader.readValue(InstanceReader::Field::kProfit, i));
    }
    for (std::uint32_t i = 0; i < itemCount; ++i) {
      weights.push_back(reader.readValue(InstanceReader::Field::kWeight, i));
    }
    penaltyFactor = factorOfItems();
    capacity = reader.readValue(InstanceReader::Field::kCapacity, 0);
    solutionSize = static_cast<std::int32_t>(itemCount);
  }

  // The instance of these items and capacity, its penalty factor computed as
  // loading computes it: the same numbers score the same whichever way they
  // came. Throws std::invalid_argument when the lengths differ or exceed
  // what a file may hold.
  Knapsack(std::vector<std::int32_t> itemProfits,
           std::vector<std::int32_t> itemWeights, std::int32_t itemCapacity)
      : profits(std::move(itemProfits)),
        weights(std::move(itemWeights)),
        capacity(itemCapacity) {
    if (profits.size() != weights.size()) {
      throw std::invalid_argument(
          "autant de profits que de poids sont attendus");
    }
    if (profits.size() >
        static_cast<std::size_t>(InstanceReader::kMaxItemCount)) {
      throw std::invalid_argument("trop d'objets");
    }
    itemCount = static_cast<std::uint32_t>(profits.size());
    penaltyFactor = factorOfItems();
    solutionSize = static_cast<std::int32_t>(itemCount);
  }

  void operator()(Solution& solution) override {
    const SelectionSums sums = sumsOf(solution);
    solution.fitness = fitnessOf(sums.profit, sums.weight);
  }

  // Sums are kept in 64 bits: n < 2^31 values of at most 2^31 in magnitude
  // cannot overflow them, while 32-bit sums wrap on real instances.
  // REQUIRES: solution has at most itemCount bits (bits beyond are ignored).
  SelectionSums sumsOf(const Solution& solution) const {
    SelectionSums sums;
    const std::size_t n = std::min(solution.bits.size(), profits.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (solution.bits[i]) {
        sums.profit += profits[i];
        sums.weight += weights[i];
      }
    }
    return sums;
  }

  // The score of a solution whose items sum to this profit and weight.
  double fitnessOf(std::int64_t profit, std::int64_t weight) const {
    // No branch: random draws exceed the capacity about half the time, so
    // one would often be mispredicted. Within the capacity this subtracts
    // 0.0 * penaltyFactor = +0.0, leaving the (integral, never -0.0) profit
    // exactly as it is.
    const std::int64_t excess = std::max<std::int64_t>(weight - capacity, 0);
    return static_cast<double>(profit) -
           static_cast<double>(excess) * penaltyFactor;
  }

  std::uint32_t itemCount = 0;
  std::vector<std::int32_t> profits;
  std::vector<std::int32_t> weights;
  std::int32_t capacity = 0;
  double penaltyFactor = 0.0;

 private:
  static constexpr std::size_t kReserve = std::size_t{1} << 16;

  double factorOfItems() const {
    PenaltyFactor factor;
    for (std::size_t i = 0; i < itemCount; ++i) {
      factor.add(profits[i], weights[i]);
    }
    return factor.value;
  }
};
